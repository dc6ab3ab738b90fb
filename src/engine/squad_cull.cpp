// The back-face test of the squad bodies' triangles (squad_cull.h).
#include "engine/squad_cull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

u8 gSquadCullBackFaces = 1;
TSquadShadowView gSquadShadowView;

namespace squad_cull
{
namespace
{
// The clip columns the winding is taken from: X, Y and W.
constexpr u32 CLIP_COLUMNS[3] = {0, 1, 3};
// A man's triangles are all kept unless his nearest vertex lies this share of his reach in front
// of the camera's plane.
constexpr float NEAR_PLANE_SLACK = 1.001f;
constexpr u32 LANES = 4;

// The 3 x 3 determinant of the X, Y and W columns of M's rows other than row skip.
float Minor(const D3DXMATRIX& m, u32 skip)
{
    float r[3][3];
    for (u32 row = 0, k = 0; row < 4; ++row)
    {
        if (row == skip)
        {
            continue;
        }
        for (u32 c = 0; c < 3; ++c)
        {
            r[k][c] = m(row, CLIP_COLUMNS[c]);
        }
        ++k;
    }
    return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
           r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// Whether the triangle is kept: its culled side's value does not exceed its share of the bound.
inline bool Kept(const CPosePlanes& p, u32 t, const float g[3], float m, float bound)
{
    const float value =
        p.mNX[t] * g[0] + p.mNY[t] * g[1] + p.mNZ[t] * g[2] + p.mD[t] * m - p.mLength[t] * bound;
    return !(value > 0.0f);
}

// A triangle's indices plus base, stored as one word: the fourth index written is not one of
// the triangle's (the next triangle, or the slack, takes its place).
inline u16* WriteTriangle(u64 indices, u64 base, bool kept, u16* out)
{
    const u64 word = indices + base;
    memcpy(out, &word, sizeof(word));
    return out + (kept ? 3 : 0);
}

// The base added to each of a word's three indices.
inline u64 WordBase(u32 base)
{
    return static_cast<u64>(base) * (1u | 1ull << 16 | 1ull << 32);
}

#if defined(__x86_64__)
constexpr u32 WIDE_LANES = 16;
constexpr u32 HALF_LANES = 8;
// The 16-bit lanes of a half's kept triangles: three of every four (a word's fourth is not an
// index).
constexpr u32 TRIANGLE_LANES = 0x11111111u;
constexpr u32 INDEX_LANES = 7;

// Where the processor has AVX-512 with its 16-bit compress, sixteen triangles are tested at a
// time and the kept ones' indices stored packed, eight triangles a store.
bool CompressUnit()
{
    static const bool has = __builtin_cpu_supports("avx512vbmi2") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
    return has && squad_draw::VectorUnit() >= squad_draw::eVectorUnitAVX512;
}

__attribute__((target("avx512f"))) inline __m512 WideLoad(const std::vector<float>& v, u32 t,
                                                          __mmask16 valid)
{
    return _mm512_maskz_loadu_ps(valid, &v[t]);
}

// The triangles from t on, each lane the scalar test's products and sums in its order (a
// value that is not a number keeps its triangle, as there).
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt"))) u16*
WriteFacingWide(const CPosePlanes& planes, const u64* indices, const float g[3], float m,
                float bound, u64 words, u32 t, u16* out)
{
    const u32 triangles = planes.Triangles();
    const __m512 gx = _mm512_set1_ps(g[0]);
    const __m512 gy = _mm512_set1_ps(g[1]);
    const __m512 gz = _mm512_set1_ps(g[2]);
    const __m512 gm = _mm512_set1_ps(m);
    const __m512 gb = _mm512_set1_ps(bound);
    const __m512i base = _mm512_set1_epi64(static_cast<long long>(words));
    for (; t < triangles; t += WIDE_LANES)
    {
        const u32 left = triangles - t;
        const __mmask16 valid =
            left >= WIDE_LANES ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);

        const __m512 value = _mm512_sub_ps(
            _mm512_add_ps(
                _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(WideLoad(planes.mNX, t, valid), gx),
                                            _mm512_mul_ps(WideLoad(planes.mNY, t, valid), gy)),
                              _mm512_mul_ps(WideLoad(planes.mNZ, t, valid), gz)),
                _mm512_mul_ps(WideLoad(planes.mD, t, valid), gm)),
            _mm512_mul_ps(WideLoad(planes.mLength, t, valid), gb));
        const u32 kept = _mm512_cmp_ps_mask(value, _mm512_setzero_ps(), _CMP_NGT_UQ) & valid;
        for (u32 half = 0; half < WIDE_LANES / HALF_LANES; ++half)
        {
            const u32 bits = (kept >> (half * HALF_LANES)) & 0xFF;
            if (bits == 0)
            {
                continue;
            }
            const __m512i triangle = _mm512_add_epi64(
                _mm512_maskz_loadu_epi64(static_cast<__mmask8>(valid >> (half * HALF_LANES)),
                                         indices + t + half * HALF_LANES),
                base);
            _mm512_mask_compressstoreu_epi16(out, _pdep_u32(bits, TRIANGLE_LANES) * INDEX_LANES,
                                             triangle);
            out += 3 * _mm_popcnt_u32(bits);
        }
    }
    return out;
}
#endif
} // namespace

TCullView ViewOf(IDirect3DDevice9* d3d)
{
    DWORD cull = D3DCULL_NONE;
    d3d->GetRenderState(D3DRS_CULLMODE, &cull);
    if (cull != D3DCULL_CW && cull != D3DCULL_CCW)
    {
        return TCullView{};
    }
    return ViewOfMatrix(squad_draw::WorldViewProjection(d3d), cull);
}

TCullView ShadowViewOf(IDirect3DDevice9* d3d)
{
    if (!gSquadShadowView.valid)
    {
        return TCullView{};
    }
    DWORD cull = D3DCULL_NONE;
    d3d->GetRenderState(D3DRS_CULLMODE, &cull);
    return ViewOfMatrix(gSquadShadowView.transform, cull);
}

bool SameView(const TCullView& a, const TCullView& b)
{
    return a.active == b.active && a.sign == b.sign && a.m3 == b.m3 && a.wSlope == b.wSlope &&
           std::equal(a.g, a.g + 3, b.g) && std::equal(a.w, a.w + 4, b.w);
}

TCullView ViewOfMatrix(const D3DXMATRIX& m, DWORD cull)
{
    TCullView view;
    if (cull != D3DCULL_CW && cull != D3DCULL_CCW)
    {
        return view;
    }
    // Clockwise on screen, y up, is a negative determinant.
    view.sign = cull == D3DCULL_CW ? -1.0f : 1.0f;
    view.g[0] = Minor(m, 0);
    view.g[1] = -Minor(m, 1);
    view.g[2] = Minor(m, 2);
    view.m3 = Minor(m, 3);
    for (u32 row = 0; row < 4; ++row)
    {
        view.w[row] = m(row, 3);
    }
    view.wSlope = Length(view.w[0], view.w[1], view.w[2]);
    view.active = std::isfinite(view.g[0] + view.g[1] + view.g[2] + view.m3 + view.wSlope);
    return view;
}

void CPosePlanes::Build(const float* pose, u32 floats, const u16* indices, u32 triangles)
{
    // Whole vectors of four; the padding's zero planes are never read as triangles.
    const size_t padded = (static_cast<size_t>(triangles) + LANES - 1) / LANES * LANES;
    for (std::vector<float>* v : {&mNX, &mNY, &mNZ, &mD, &mLength})
    {
        v->assign(padded, 0.0f);
    }
    mIndices.resize(triangles);
    mCornerIndices.clear();
    mRadius = 0.0f;
    for (u32 j = 0; j < 3; ++j)
    {
        mLow[j] = triangles != 0 ? pose[static_cast<size_t>(indices[0]) * floats + j] : 0.0f;
        mHigh[j] = mLow[j];
    }
    for (u32 t = 0; t < triangles; ++t)
    {
        const float* a = pose + static_cast<size_t>(indices[3 * t]) * floats;
        const float* b = pose + static_cast<size_t>(indices[3 * t + 1]) * floats;
        const float* c = pose + static_cast<size_t>(indices[3 * t + 2]) * floats;
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
        mNX[t] = n[0];
        mNY[t] = n[1];
        mNZ[t] = n[2];
        mD[t] = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
        mLength[t] = Length(n[0], n[1], n[2]);
        mIndices[t] = static_cast<u64>(indices[3 * t]) |
                      static_cast<u64>(indices[3 * t + 1]) << 16 |
                      static_cast<u64>(indices[3 * t + 2]) << 32;
        for (const float* p : {a, b, c})
        {
            mRadius = std::max(mRadius, Length(p[0], p[1], p[2]));
            for (u32 j = 0; j < 3; ++j)
            {
                mLow[j] = std::min(mLow[j], p[j]);
                mHigh[j] = std::max(mHigh[j], p[j]);
            }
        }
    }
    mTriangles = triangles;
}

void CPosePlanes::ShareCorners(const float* pose, u32 floats, const u32* candidates)
{
    const auto corner = [&](u64 index)
    {
        const u64 first = candidates[index];
        const float* a = pose + index * floats;
        const float* b = pose + first * floats;
        return memcmp(a, b, 3 * sizeof(float)) == 0 ? first : index;
    };
    mCornerIndices.resize(mTriangles);
    for (u32 t = 0; t < mTriangles; ++t)
    {
        const u64 word = mIndices[t];
        mCornerIndices[t] = corner(word & 0xFFFF) | corner((word >> 16) & 0xFFFF) << 16 |
                            corner((word >> 32) & 0xFFFF) << 32;
    }
}

void FindSharedCorners(const float* pose, u32 floats, u32 vertices, std::vector<u32>* out)
{
    struct TPlace
    {
        u32 bits[3];
        u32 vertex;
        bool operator<(const TPlace& other) const
        {
            return std::lexicographical_compare(bits, bits + 3, other.bits, other.bits + 3) ||
                   (std::equal(bits, bits + 3, other.bits) && vertex < other.vertex);
        }
    };
    std::vector<TPlace> places(vertices);
    for (u32 v = 0; v < vertices; ++v)
    {
        memcpy(places[v].bits, pose + static_cast<size_t>(v) * floats, sizeof(places[v].bits));
        places[v].vertex = v;
    }
    std::sort(places.begin(), places.end());
    out->resize(vertices);
    u32 first = 0;
    for (u32 k = 0; k < vertices; ++k)
    {
        if (k == 0 || !std::equal(places[k].bits, places[k].bits + 3, places[k - 1].bits))
        {
            first = places[k].vertex;
        }
        (*out)[places[k].vertex] = first;
    }
}

namespace
{
// A man's factors of the test in the frame of the planes: value = n . g + d m, culled while it
// exceeds the triangle's share |n| bound.
struct TManFactors
{
    float g[3];
    float m;
    float bound;
};

// Every triangle, as none is culled.
u32 WriteAllTriangles(const CPosePlanes& planes, const u64* indices, u32 base, u16* out)
{
    const u64 words = WordBase(base);
    u16* cursor = out;
    for (u32 t = 0; t < planes.Triangles(); ++t)
    {
        cursor = WriteTriangle(indices[t], words, true, cursor);
    }
    return static_cast<u32>(cursor - out);
}

u32 WriteKeptTriangles(const CPosePlanes& planes, const u64* indices, const TManFactors& f,
                       u32 base, u16* out)
{
    const u32 triangles = planes.Triangles();
    const u64 words = WordBase(base);
    u16* cursor = out;
    const float* g = f.g;
    const float m = f.m;
    const float bound = f.bound;
    u32 t = 0;
#if defined(__x86_64__)
    if (CompressUnit())
    {
        return static_cast<u32>(WriteFacingWide(planes, indices, g, m, bound, words, t, cursor) -
                                out);
    }
#endif
#if defined(__SSE2__)
    const __m128 gx = _mm_set1_ps(g[0]);
    const __m128 gy = _mm_set1_ps(g[1]);
    const __m128 gz = _mm_set1_ps(g[2]);
    const __m128 gm = _mm_set1_ps(m);
    const __m128 gb = _mm_set1_ps(bound);
    for (; t + LANES <= triangles; t += LANES)
    {
        // The scalar test's products and sums in its order.
        const __m128 value = _mm_sub_ps(
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&planes.mNX[t]), gx),
                                             _mm_mul_ps(_mm_loadu_ps(&planes.mNY[t]), gy)),
                                  _mm_mul_ps(_mm_loadu_ps(&planes.mNZ[t]), gz)),
                       _mm_mul_ps(_mm_loadu_ps(&planes.mD[t]), gm)),
            _mm_mul_ps(_mm_loadu_ps(&planes.mLength[t]), gb));
        const int culled = _mm_movemask_ps(_mm_cmpgt_ps(value, _mm_setzero_ps()));
        for (u32 lane = 0; lane < LANES; ++lane)
        {
            cursor = WriteTriangle(indices[t + lane], words, (culled & (1 << lane)) == 0, cursor);
        }
    }
#endif
    for (; t < triangles; ++t)
    {
        cursor = WriteTriangle(indices[t], words, Kept(planes, t, g, m, bound), cursor);
    }
    return static_cast<u32>(cursor - out);
}

// Whether every vertex within reach of the place lies well in front of the camera's plane.
bool InFront(const TCullView& view, const float* place, float reach)
{
    const float nearest = view.w[0] * place[0] + view.w[1] * place[1] + view.w[2] * place[2] +
                          view.w[3] - view.wSlope * reach * NEAR_PLANE_SLACK;
    return view.active && nearest > 0.0f;
}

// The same for a rigid part: clip W is linear in the part's own coordinates, so its least over
// the box round the part's vertices is at a corner, the one on the low side of each coordinate
// whose factor is positive.
bool PartInFront(const TCullView& view, const CPosePlanes& planes, const CVMatrix43& world)
{
    const float(*m)[3] = world.m;
    float least = view.w[0] * m[3][0] + view.w[1] * m[3][1] + view.w[2] * m[3][2] + view.w[3];
    float reach = 0.0f;
    for (u32 i = 0; i < 3; ++i)
    {
        const float factor = m[i][0] * view.w[0] + m[i][1] * view.w[1] + m[i][2] * view.w[2];
        least += factor * (factor > 0.0f ? planes.mLow[i] : planes.mHigh[i]);
        reach += std::fabs(factor);
    }
    // Room for the rounding of the placed vertices.
    return view.active && least - (NEAR_PLANE_SLACK - 1.0f) * reach * planes.mRadius > 0.0f;
}

// The planes' corner indices where they have them, else their own.
const u64* CornerIndices(const CPosePlanes& planes)
{
    const bool shared = planes.mCornerIndices.size() == planes.Triangles();
    return shared ? planes.mCornerIndices.data() : planes.mIndices.data();
}

// A man's triangles that the view keeps, written with the indices given.
u32 WriteFacing(const TCullView& view, const CPosePlanes& planes, const u64* indices,
                const squad_draw::TPlacement& p, u32 base, u16* out)
{
    const float place[3] = {p.x, p.y, p.z};
    if (!InFront(view, place, planes.mRadius))
    {
        return WriteAllTriangles(planes, indices, base, out);
    }
    // The determinant's factors in the pose's frame: q = g + m3 t turned back by the man's
    // facing, both with the culled side's sign.
    const float q[3] = {view.g[0] + view.m3 * p.x, view.g[1] + view.m3 * p.y,
                        view.g[2] + view.m3 * p.z};
    const TManFactors f = {{view.sign * (p.c * q[0] - p.s * q[2]), view.sign * q[1],
                            view.sign * (p.s * q[0] + p.c * q[2])},
                           view.sign * view.m3,
                           CULL_MARGIN *
                               (Length(q[0], q[1], q[2]) + std::fabs(view.m3) * planes.mRadius)};
    return WriteKeptTriangles(planes, indices, f, base, out);
}
} // namespace

u32 WriteFacingTriangles(const TCullView& view, const CPosePlanes& planes,
                         const squad_draw::TPlacement& p, u32 base, u16* out)
{
    return WriteFacing(view, planes, planes.mIndices.data(), p, base, out);
}

u32 WriteFacingCorners(const TCullView& view, const CPosePlanes& planes,
                       const squad_draw::TPlacement& p, u32 base, u16* out)
{
    return WriteFacing(view, planes, CornerIndices(planes), p, base, out);
}

namespace
{
// A rigid part's triangles that the view keeps, written with the indices given.
u32 WriteFacingOf(const TCullView& view, const CPosePlanes& planes, const u64* indices,
                  const CVMatrix43& world, u32 base, u16* out)
{
    const float(*m)[3] = world.m;
    const float* place = m[3];
    if (!PartInFront(view, planes, world))
    {
        return WriteAllTriangles(planes, indices, base, out);
    }
    // A point p of the part goes to p M + t, and a triangle's normal n to the normal of the
    // placed triangle, adj(M) n (adj(M) = det(M) M^-1 as it acts on column vectors), so that its
    // determinant n' . g + (n' . a') m3 is n . (C q) + d det(M) m3, with q = g + m3 t and C the
    // cofactor matrix of M (the transpose of adj(M)).
    float cofactor[3][3];
    for (u32 i = 0; i < 3; ++i)
    {
        const u32 i1 = (i + 1) % 3;
        const u32 i2 = (i + 2) % 3;
        for (u32 j = 0; j < 3; ++j)
        {
            const u32 j1 = (j + 1) % 3;
            const u32 j2 = (j + 2) % 3;
            cofactor[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    }
    const float det =
        m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
    const float q[3] = {view.g[0] + view.m3 * place[0], view.g[1] + view.m3 * place[1],
                        view.g[2] + view.m3 * place[2]};
    TManFactors f;
    for (u32 i = 0; i < 3; ++i)
    {
        f.g[i] =
            view.sign * (cofactor[i][0] * q[0] + cofactor[i][1] * q[1] + cofactor[i][2] * q[2]);
    }
    f.m = view.sign * det * view.m3;
    f.bound =
        CULL_MARGIN * (Length(f.g[0], f.g[1], f.g[2]) + std::fabs(det * view.m3) * planes.mRadius);
    return WriteKeptTriangles(planes, indices, f, base, out);
}
} // namespace

u32 WriteFacingTrianglesOf(const TCullView& view, const CPosePlanes& planes,
                           const CVMatrix43& world, u32 base, u16* out)
{
    return WriteFacingOf(view, planes, planes.mIndices.data(), world, base, out);
}

u32 WriteFacingCornersOf(const TCullView& view, const CPosePlanes& planes, const CVMatrix43& world,
                         u32 base, u16* out)
{
    return WriteFacingOf(view, planes, CornerIndices(planes), world, base, out);
}
} // namespace squad_cull
