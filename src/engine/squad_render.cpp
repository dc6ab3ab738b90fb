// The squad body renderers: the skinned one (poses sampled from the shared Granny mesh, shared by
// men in the same pose) and the rigid one (poses from a frame tree), the body batches' shadow
// redraw, and the device's call for one squad outside the scene's squad stage. The weapons and
// shields follow the bodies (squad_attachments.cpp).
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/index_buffer_store.h"
#include "engine/render_device.h"
#include "engine/squad.h"
#include "engine/squad_cull.h"
#include "engine/squad_culled_batch.h"
#include "engine/squad_draw.h"
#include "engine/squad_effect.h"
#include "engine/squad_poses.h"
#include "engine/squad_shadow_keeper.h"
#include "engine/texture.h"
#include "kernel/report.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using squad_cull::CCulledBatch;
using squad_draw::CSquadStreams;
using squad_draw::TIndexedDraw;
using squad_draw::TPlacement;

// One man's posed vertices, shared by both renderers (the largest layout for a whole batch).
float gSquadPoseBuffer[SQUAD_VOXTAR_BUFFER_VERTICES * SQUAD_NORMAL_MAPPED_FLOATS];

int CompareSquadKeys(const void* a, const void* b)
{
    const u32 left = *static_cast<const u32*>(a) & SQUAD_KEY_POSE_MASK;
    const u32 right = *static_cast<const u32*>(b) & SQUAD_KEY_POSE_MASK;
    return static_cast<int>(left) - static_cast<int>(right);
}

namespace
{
constexpr u32 KEY_MAN_SHIFT = 24;
constexpr u32 KEY_STATE_SHIFT = 16;
constexpr u32 BLEND_FRAME_MASK = 0xFFFF;
constexpr u32 BLEND_SLOT_SHIFT = 16;
constexpr u32 BLEND_WEIGHT_SHIFT = 24;
constexpr u32 BYTE_MASK = 0xFF;
constexpr float BLEND_WEIGHT_SCALE = 255.0f;
constexpr u32 NO_POSE = 0xFFFFFFFF;
constexpr u32 FIXED_FUNCTION_STRIDE = SQUAD_PLAIN_FLOATS * 4;
constexpr u32 PLAIN_DECLARATION = 0;
constexpr u32 NORMAL_MAPPED_DECLARATION = 2;

// How a squad's bodies are drawn: the technique and layout of the effect, or the
// fixed-function pipeline's plain layout.
struct TBodyLayout
{
    D3DXHANDLE technique;
    u32 declaration;
    u32 floats;
    bool effect;
};

TBodyLayout ChooseBodyLayout(const CVSquad& squad, bool rigid)
{
    const TSquadEffectHandles& h = gSquadEffectHandles;
    TBodyLayout layout{h.mDefaultTechnique, PLAIN_DECLARATION, SQUAD_PLAIN_FLOATS, false};
    if (rigid)
    {
        return layout;
    }
    if (squad.mNormalMapped)
    {
        layout = {h.mNormalMappedTechnique, NORMAL_MAPPED_DECLARATION, SQUAD_NORMAL_MAPPED_FLOATS,
                  false};
    }
    else if (squad.mShaderLevel == SQUAD_SHADER_LOW)
    {
        layout.technique = h.mLowTechnique;
    }
    layout.effect = SquadEffectDraws() && squad.mShaderLevel != SQUAD_SHADER_FIXED;
    if (!layout.effect)
    {
        // The fixed-function pipeline reads the plain layout whatever the mesh is.
        layout.declaration = PLAIN_DECLARATION;
        layout.floats = SQUAD_PLAIN_FLOATS;
    }
    return layout;
}

// The sort keys of the men drawn: those with a state of 1 to 64 (the slots of the tables).
u32 BuildKeys(const CVSquad& squad, u32* keys)
{
    u32 count = 0;
    for (u32 i = 0; i < squad.mNumMen; ++i)
    {
        const s32 state = squad.mStates[i];
        if (state > 0 && static_cast<u32>(state) <= SQUAD_ANIMATION_SLOTS)
        {
            keys[count++] =
                (((i << 8) | static_cast<u32>(state)) << KEY_STATE_SHIFT) | squad.mFrames[i];
        }
    }
    return count;
}

// Floats of a vertex of a prepared pose: four vectors.
constexpr u32 PREPARED_FLOATS = 16;
// Men of one pose from whom on the pose is prepared once and each man placed from it.
constexpr u32 PREPARED_POSE_MIN_MEN = 3;

// A plain pose laid out once for the men who share it, so that placing each of them takes no
// shuffle: per vertex (x, y, z, nx), (ny, nz, u, v), (z, z, x, nz) and (ny, nx, 1, 1), u and v
// the bind pose's texture coordinates: the first and third multiply the turn of the position,
// the second and fourth that of the normal, so that eight floats at a time take both halves
// of the written vertex. WritePreparedMan multiplies and adds them with a man's turn exactly as
// WritePlainMan does, so both write the same values.
alignas(CACHE_LINE_BYTES) float gSquadPreparedPose[SQUAD_VOXTAR_BUFFER_VERTICES * PREPARED_FLOATS];

// A man placed from his pose's layout: where his vertices go, his placement and variant.
struct TPreparedMan
{
    float* outA;
    float* outB; // null without a shadow copy
    TPlacement placement;
    float u;
    float v;
};

// Vertices of one block of a pose's layout (even, so that a block starts on a pair). The men of
// a pose are placed block by block, every man's copy of a block written while the block is in
// the nearest cache.
constexpr u32 PREPARED_BLOCK_VERTICES = 128;

// Writes one man's posed vertices (In floats each, position and normal first) into stream A in
// the layout of Out floats, turned and moved by his placement, with the bind-pose texture
// coordinates plus his variant offsets; stream B gets the shadow copy (world x and z, the pose's
// own height).
#if defined(__SSE2__)
// The plain layout four floats at a time: the turn about the vertical axis as two products
// added, in the same order as the general loop below, so both write the same values.
template <bool Shadow>
void WritePlainMan(const float* pose, const float* uvs, u32 vertices, const TPlacement& p, float u,
                   float v, float* outA, float* outB)
{
    const __m128 turn = _mm_setr_ps(p.c, 1.0f, p.c, p.c);
    const __m128 cross = _mm_setr_ps(p.s, 0.0f, -p.s, p.s);
    const __m128 place = _mm_setr_ps(p.x, p.y, p.z, 0.0f);
    const __m128 normalTurn = _mm_setr_ps(1.0f, p.c, 0.0f, 0.0f);
    const __m128 normalCross = _mm_setr_ps(0.0f, -p.s, 0.0f, 0.0f);
    const __m128 offset = _mm_setr_ps(u, v, 0.0f, 0.0f);
    for (u32 n = 0; n < vertices;
         ++n, pose += SQUAD_PLAIN_FLOATS, outA += SQUAD_PLAIN_FLOATS, uvs += 2)
    {
        const __m128 a = _mm_loadu_ps(pose);     // x, y, z, nx
        const __m128 b = _mm_loadu_ps(pose + 4); // ny, nz, u, v
        // (z, z, x, nz) against (s, 0, -s, s).
        const __m128 zxn = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 0, 2));
        const __m128 swapped = _mm_shuffle_ps(zxn, zxn, _MM_SHUFFLE(2, 1, 0, 0));
        const __m128 first =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, turn), _mm_mul_ps(swapped, cross)), place);
        // (ny, nz, nx, nx): ny kept, c nz - s nx.
        const __m128 normal = _mm_shuffle_ps(b, a, _MM_SHUFFLE(3, 3, 1, 0));
        const __m128 nx = _mm_shuffle_ps(normal, normal, _MM_SHUFFLE(0, 0, 2, 0));
        const __m128 turned =
            _mm_add_ps(_mm_mul_ps(normal, normalTurn), _mm_mul_ps(nx, normalCross));
        const __m128 uv =
            _mm_add_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(uvs))), offset);
        _mm_storeu_ps(outA, first);
        _mm_storeu_ps(outA + 4, _mm_movelh_ps(turned, uv));
        if constexpr (Shadow)
        {
            outB[0] = outA[0];
            outB[1] = pose[1];
            outB[2] = outA[2];
            outB += SQUAD_SHADOW_FLOATS;
        }
    }
}

void PreparePlainPose(const float* pose, const float* uvs, u32 vertices, float* out)
{
    for (u32 n = 0; n < vertices; ++n, pose += SQUAD_PLAIN_FLOATS, uvs += 2, out += PREPARED_FLOATS)
    {
        const __m128 a = _mm_loadu_ps(pose);     // x, y, z, nx
        const __m128 b = _mm_loadu_ps(pose + 4); // ny, nz, u, v
        const __m128 zxn = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 0, 2));
        const __m128 uv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(uvs)));
        _mm_store_ps(out, a);
        _mm_store_ps(out + 4, _mm_movelh_ps(b, uv));
        _mm_store_ps(out + 8, _mm_shuffle_ps(zxn, zxn, _MM_SHUFFLE(2, 1, 0, 0)));
        _mm_store_ps(out + 12, _mm_setr_ps(pose[4], pose[3], 1.0f, 1.0f));
    }
}

#if defined(__x86_64__)
// Where the processor has AVX a pose is laid out in pairs of vertices, 24 floats a pair, so that
// a man's two vertices take five products and sums of eight floats, not eight: the turned
// values of both (x, z, nx, nz) in one vector and the moved or kept ones (y, ny, u, v) in
// another. Per pair, with the second vertex's values marked 1:
//   turned:  x  nz1 z  nx  x1 nz  z1 nx1   times c, plus
//   partner: z  -nx1 -x nz z1 -nx -x1 nz1  times s, plus the place (X, -0, Z, 0) twice;
//   kept:    ny1 y  u1 v1 ny y1 u  v       plus (-0, Y, du, dv) twice.
// The first vertex takes lanes 1, 4, 6 and 7 of the kept vector and the rest of the turned one;
// the second the other lanes, its halves swapped. Each lane adds and multiplies as WritePlainMan
// does, so both write the same values (where WritePlainMan adds a product by 0 to y, a zero
// may differ in sign). An odd last vertex is paired with itself and written once.
constexpr u32 PAIR_FLOATS = 24;
constexpr int PAIR_KEPT_LANES = 0xD2;

size_t PairedPoseFloats(u32 vertices)
{
    return static_cast<size_t>(vertices + 1) / 2 * PAIR_FLOATS;
}

// The turned values of the paired layout: one vector of eight floats a pair.
size_t PairedTurnedFloats(u32 vertices)
{
    return static_cast<size_t>(vertices + 1) / 2 * SQUAD_PLAIN_FLOATS;
}

void PreparePairedPose(const float* pose, const float* uvs, u32 vertices, float* out)
{
    for (u32 n = 0; n < vertices; n += 2, out += PAIR_FLOATS)
    {
        const float* a = pose + static_cast<size_t>(n) * SQUAD_PLAIN_FLOATS;
        const u32 second = n + 1 < vertices ? n + 1 : n;
        const float* b = pose + static_cast<size_t>(second) * SQUAD_PLAIN_FLOATS;
        const float* uvA = uvs + static_cast<size_t>(n) * 2;
        const float* uvB = uvs + static_cast<size_t>(second) * 2;
        const float pair[PAIR_FLOATS] = {
            a[0], b[5],  a[2],   a[3],   b[0], a[5],  b[2],   b[3],   // turned
            a[2], -b[3], -a[0],  a[5],   b[2], -a[3], -b[0],  b[5],   // partner
            b[4], a[1],  uvB[0], uvB[1], a[4], b[1],  uvA[0], uvA[1], // kept
        };
        memcpy(out, pair, sizeof(pair));
    }
}

// The shadow copies of a pair of vertices just written (the second only when whole): their world
// x and z with the pose's own heights.
inline void CopyPairShadow(const float* outA, float first, float second, bool whole, float* outB)
{
    outB[0] = outA[0];
    outB[1] = first;
    outB[2] = outA[2];
    if (whole)
    {
        outB[3] = outA[SQUAD_PLAIN_FLOATS];
        outB[4] = second;
        outB[5] = outA[SQUAD_PLAIN_FLOATS + 2];
    }
}

// Stores a pair of the paired layout (or its first vertex alone when it is the last) from its
// turned and kept values, and their shadow copies (the kept heights of prepared).
template <bool Shadow>
__attribute__((target("avx"))) inline void StorePairedPair(__m256 turned, __m256 kept, bool whole,
                                                           const float* prepared, float* outA,
                                                           float* outB)
{
    _mm256_storeu_ps(outA, _mm256_blend_ps(turned, kept, PAIR_KEPT_LANES));
    if (whole)
    {
        const __m256 second = _mm256_blend_ps(kept, turned, PAIR_KEPT_LANES);
        _mm256_storeu_ps(outA + SQUAD_PLAIN_FLOATS, _mm256_permute2f128_ps(second, second, 1));
    }
    if constexpr (Shadow)
    {
        CopyPairShadow(outA, prepared[17], prepared[21], whole, outB);
    }
}

// One man from the paired layout; with KeepTurn the turned values of each pair (before the place
// is added) are also kept in turned, eight floats a pair, for the men beside him who face the
// same way.
template <bool Shadow, bool KeepTurn>
__attribute__((target("avx"))) void WritePairedManAVX(const float* prepared, u32 vertices,
                                                      const TPlacement& p, float u, float v,
                                                      float* outA, float* outB, float* turned)
{
    const __m256 c = _mm256_set1_ps(p.c);
    const __m256 s = _mm256_set1_ps(p.s);
    const __m256 turnedPlace = _mm256_setr_ps(p.x, -0.0f, p.z, 0.0f, p.x, -0.0f, p.z, 0.0f);
    const __m256 keptPlace = _mm256_setr_ps(-0.0f, p.y, u, v, -0.0f, p.y, u, v);
    for (u32 n = 0; n < vertices; n += 2, prepared += PAIR_FLOATS, outA += 2 * SQUAD_PLAIN_FLOATS,
             outB += Shadow ? 2 * SQUAD_SHADOW_FLOATS : 0)
    {
        const __m256 turnedPair = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(prepared), c),
                                                _mm256_mul_ps(_mm256_loadu_ps(prepared + 8), s));
        if constexpr (KeepTurn)
        {
            _mm256_store_ps(turned, turnedPair);
            turned += SQUAD_PLAIN_FLOATS;
        }
        StorePairedPair<Shadow>(_mm256_add_ps(turnedPair, turnedPlace),
                                _mm256_add_ps(_mm256_loadu_ps(prepared + 16), keptPlace),
                                n + 1 < vertices, prepared, outA, outB);
    }
}

// One man from the turned values kept for the men of his facing: his place added to them and
// to the kept values, the last sums WritePairedManAVX takes.
template <bool Shadow>
__attribute__((target("avx"))) void PlaceTurnedAVX(const float* turned, const float* prepared,
                                                   u32 vertices, const TPlacement& p, float u,
                                                   float v, float* outA, float* outB)
{
    const __m256 turnedPlace = _mm256_setr_ps(p.x, -0.0f, p.z, 0.0f, p.x, -0.0f, p.z, 0.0f);
    const __m256 keptPlace = _mm256_setr_ps(-0.0f, p.y, u, v, -0.0f, p.y, u, v);
    for (u32 n = 0; n < vertices; n += 2, prepared += PAIR_FLOATS, turned += SQUAD_PLAIN_FLOATS,
             outA += 2 * SQUAD_PLAIN_FLOATS, outB += Shadow ? 2 * SQUAD_SHADOW_FLOATS : 0)
    {
        StorePairedPair<Shadow>(_mm256_add_ps(_mm256_load_ps(turned), turnedPlace),
                                _mm256_add_ps(_mm256_loadu_ps(prepared + 16), keptPlace),
                                n + 1 < vertices, prepared, outA, outB);
    }
}

// Where the processor has AVX-512 a pose is laid out as (x, y, z, nx, ny, nz, u, v) a vertex,
// u and v the bind pose's, and a man's two vertices take one shuffle and two products and two
// sums of sixteen floats: the vertices times his turn (c, 1, c, c, 1, c, 1, 1), plus their
// cross factors (z, 0, x, nz, 0, nx, 0, 0) times his cross term (s, -0, -s, s, -0, -s, -0, -0),
// plus his place (X, Y, Z, -0, -0, -0, du, dv). Each lane multiplies and adds as WritePlainMan
// does (x times -s is -x times s): the lanes kept add a product of 0 and -0, which is -0 and
// leaves every value as it was. An odd last vertex is paired with zeros and written alone.
constexpr u32 WIDE_PAIR_FLOATS = 2 * SQUAD_PLAIN_FLOATS;
constexpr __mmask16 WIDE_FIRST_VERTEX = 0x00FF;
// The lanes of both vertices that the turn changes (x, z, nx and nz), those of them whose cross
// term is negative (z and nz), and where each lane's cross factor lies.
constexpr __mmask16 WIDE_TURNED_LANES = 0x2D2D;
constexpr __mmask16 WIDE_NEGATIVE_CROSS_LANES = 0x2424;

size_t WidePoseFloats(u32 vertices)
{
    return static_cast<size_t>(vertices + 1) / 2 * WIDE_PAIR_FLOATS;
}

void PrepareWidePose(const float* pose, const float* uvs, u32 vertices, float* out)
{
    if (vertices % 2 != 0)
    {
        memset(out + WidePoseFloats(vertices) - WIDE_PAIR_FLOATS, 0,
               WIDE_PAIR_FLOATS * sizeof(float));
    }
    for (u32 n = 0; n < vertices; ++n, pose += SQUAD_PLAIN_FLOATS, uvs += 2)
    {
        float* vertex = out + static_cast<size_t>(n) * SQUAD_PLAIN_FLOATS;
        memcpy(vertex, pose, 6 * sizeof(float));
        vertex[6] = uvs[0];
        vertex[7] = uvs[1];
    }
}

// Stores a placed pair of vertices (or its first alone when it is the last) and their shadow
// copies: world x and z and the pose's own height, lanes 1 and 9 of heights.
template <bool Shadow>
__attribute__((target("avx512f"))) inline void
StoreWidePair(__m512 placed, bool whole, const float* heights, float* outA, float* outB)
{
    if (whole)
    {
        _mm512_storeu_ps(outA, placed);
    }
    else
    {
        _mm512_mask_storeu_ps(outA, WIDE_FIRST_VERTEX, placed);
    }
    if constexpr (Shadow)
    {
        CopyPairShadow(outA, heights[1], heights[9], whole, outB);
    }
}

__attribute__((target("avx512f"))) inline __m512 WidePlace(const TPlacement& p, float u, float v)
{
    return _mm512_setr_ps(p.x, p.y, p.z, -0.0f, -0.0f, -0.0f, u, v, //
                          p.x, p.y, p.z, -0.0f, -0.0f, -0.0f, u, v);
}

// One man from the wide layout; with KeepTurn the turned pairs (before the place is added) are
// also kept in turned for the men beside him who face the same way.
template <bool Shadow, bool KeepTurn = false>
__attribute__((target("avx512f"))) void
WriteWideManAVX512(const float* prepared, u32 vertices, const TPlacement& p, float u, float v,
                   float* outA, float* outB, float* turned = nullptr)
{
    const __m512 turn =
        _mm512_mask_mov_ps(_mm512_set1_ps(1.0f), WIDE_TURNED_LANES, _mm512_set1_ps(p.c));
    const __m512 cross = _mm512_mask_mov_ps(
        _mm512_mask_mov_ps(_mm512_set1_ps(-0.0f), WIDE_TURNED_LANES, _mm512_set1_ps(p.s)),
        WIDE_NEGATIVE_CROSS_LANES, _mm512_set1_ps(-p.s));
    const __m512i crossFactors =
        _mm512_setr_epi32(2, 0, 0, 5, 0, 3, 0, 0, 10, 8, 8, 13, 8, 11, 8, 8);
    const __m512 place = WidePlace(p, u, v);
    for (u32 n = 0; n < vertices; n += 2, prepared += WIDE_PAIR_FLOATS,
             outA += 2 * SQUAD_PLAIN_FLOATS, outB += Shadow ? 2 * SQUAD_SHADOW_FLOATS : 0)
    {
        const __m512 pair = _mm512_loadu_ps(prepared);
        const __m512 turnedPair = _mm512_add_ps(
            _mm512_mul_ps(pair, turn),
            _mm512_mul_ps(_mm512_maskz_permutexvar_ps(WIDE_TURNED_LANES, crossFactors, pair),
                          cross));
        if constexpr (KeepTurn)
        {
            _mm512_store_ps(turned, turnedPair);
            turned += 2 * SQUAD_PLAIN_FLOATS;
        }
        StoreWidePair<Shadow>(_mm512_add_ps(turnedPair, place), n + 1 < vertices, prepared, outA,
                              outB);
    }
}

// One man from the turned pairs kept for the men of his facing: only his place is added, the
// last sum WriteWideManAVX512 takes. A turned height is the pose's (y plus a product of -0).
template <bool Shadow>
__attribute__((target("avx512f"))) void
PlaceTurnedAVX512(const float* turned, const float*, u32 vertices, const TPlacement& p, float u,
                  float v, float* outA, float* outB)
{
    const __m512 place = WidePlace(p, u, v);
    for (u32 n = 0; n < vertices; n += 2, turned += 2 * SQUAD_PLAIN_FLOATS,
             outA += 2 * SQUAD_PLAIN_FLOATS, outB += Shadow ? 2 * SQUAD_SHADOW_FLOATS : 0)
    {
        StoreWidePair<Shadow>(_mm512_add_ps(_mm512_load_ps(turned), place), n + 1 < vertices,
                              turned, outA, outB);
    }
}
#endif

bool WideUnit()
{
    return squad_draw::VectorUnit() >= squad_draw::eVectorUnitAVX512;
}

bool AVXUnit()
{
    return squad_draw::VectorUnit() >= squad_draw::eVectorUnitAVX;
}

template <bool Shadow>
void WritePreparedMan(const float* prepared, u32 vertices, const TPlacement& p, float u, float v,
                      float* outA, float* outB)
{
    const __m128 turn = _mm_setr_ps(p.c, 1.0f, p.c, p.c);
    const __m128 cross = _mm_setr_ps(p.s, 0.0f, -p.s, p.s);
    const __m128 place = _mm_setr_ps(p.x, p.y, p.z, 0.0f);
    const __m128 normalTurn = _mm_setr_ps(1.0f, p.c, 1.0f, 1.0f);
    const __m128 normalCross = _mm_setr_ps(0.0f, -p.s, u, v);
    for (u32 n = 0; n < vertices; ++n, prepared += PREPARED_FLOATS, outA += SQUAD_PLAIN_FLOATS)
    {
        const __m128 first = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(prepared), turn),
                                                   _mm_mul_ps(_mm_load_ps(prepared + 8), cross)),
                                        place);
        const __m128 second = _mm_add_ps(_mm_mul_ps(_mm_load_ps(prepared + 4), normalTurn),
                                         _mm_mul_ps(_mm_load_ps(prepared + 12), normalCross));
        _mm_storeu_ps(outA, first);
        _mm_storeu_ps(outA + 4, second);
        if constexpr (Shadow)
        {
            outB[0] = outA[0];
            outB[1] = prepared[1];
            outB[2] = outA[2];
            outB += SQUAD_SHADOW_FLOATS;
        }
    }
}

// Floats of the layout before a vertex, without AVX.
size_t PreparedFloatsBefore(u32 vertex)
{
    return static_cast<size_t>(vertex) * PREPARED_FLOATS;
}

// The men of one pose placed block by block with the writer of one man and its layout.
template <bool Shadow,
          void (*WriteOne)(const float*, u32, const TPlacement&, float, float, float*, float*),
          size_t (*FloatsBefore)(u32)>
void WriteMenInBlocks(const float* prepared, u32 vertices, const TPreparedMan* men, u32 count)
{
    for (u32 first = 0; first < vertices; first += PREPARED_BLOCK_VERTICES)
    {
        const u32 block = std::min(PREPARED_BLOCK_VERTICES, vertices - first);
        const float* in = prepared + FloatsBefore(first);
        for (u32 k = 0; k < count; ++k)
        {
            const TPreparedMan& man = men[k];
            WriteOne(in, block, man.placement, man.u, man.v,
                     man.outA + static_cast<size_t>(first) * SQUAD_PLAIN_FLOATS,
                     Shadow ? man.outB + static_cast<size_t>(first) * SQUAD_SHADOW_FLOATS
                            : nullptr);
        }
    }
}

#if defined(__x86_64__)
// Whether two men face exactly the same way.
bool SameTurn(const TPlacement& a, const TPlacement& b)
{
    return std::bit_cast<u32>(a.c) == std::bit_cast<u32>(b.c) &&
           std::bit_cast<u32>(a.s) == std::bit_cast<u32>(b.s);
}

// Vertices of a block of the wide or paired layout: it and its turned values stay in the
// nearest cache.
constexpr u32 TURNED_BLOCK_VERTICES = 256;
// The turned values of a block for the men who share a facing.
alignas(CACHE_LINE_BYTES) float gSquadTurnedBlock[TURNED_BLOCK_VERTICES * SQUAD_PLAIN_FLOATS];

// A facing as one word: its cosine's bits above its sine's.
u64 TurnKey(const TPlacement& p)
{
    return static_cast<u64>(std::bit_cast<u32>(p.c)) << 32 | std::bit_cast<u32>(p.s);
}

// Where the turned values of a pose's men go: the kept pose's own (the whole layout's, kept for
// the later men of its facing, in this pass's later squads too), else the block buffer.
struct TTurnedStore
{
    TSquadPose* kept;
    float* Block(size_t floatsBefore) const
    {
        return kept != nullptr ? kept->turned.data() + floatsBefore : gSquadTurnedBlock;
    }
};

// The men of one pose placed block by block from a layout whose writer can keep the turned
// values; men next to each other who face the same way (the ranks of a formation) take them
// from the first of them, each adding only his place. Men who face the way a kept pose's
// turned values were made for take them as they are, the first of them too.
template <bool Shadow,
          void (*WriteOne)(const float*, u32, const TPlacement&, float, float, float*, float*,
                           float*),
          void (*WriteKeeping)(const float*, u32, const TPlacement&, float, float, float*, float*,
                               float*),
          void (*PlaceTurned)(const float*, const float*, u32, const TPlacement&, float, float,
                              float*, float*),
          size_t (*FloatsBefore)(u32), size_t (*TurnedFloatsBefore)(u32)>
void WriteRanksInBlocks(const float* prepared, u32 vertices, const TPreparedMan* men, u32 count,
                        const TTurnedStore& store)
{
    // Each block goes through the same runs of men, so what the turned values hold after each
    // run is the same in every block.
    const bool keptBefore = store.kept != nullptr && store.kept->turnedKept;
    const u64 facingBefore = keptBefore ? store.kept->turnedFacing : 0;
    bool held = keptBefore;
    u64 facing = facingBefore;
    for (u32 first = 0; first < vertices; first += TURNED_BLOCK_VERTICES)
    {
        const u32 block = std::min(TURNED_BLOCK_VERTICES, vertices - first);
        const float* in = prepared + FloatsBefore(first);
        float* turned = store.Block(TurnedFloatsBefore(first));
        const size_t outFloats = static_cast<size_t>(first) * SQUAD_PLAIN_FLOATS;
        const size_t shadowFloats = static_cast<size_t>(first) * SQUAD_SHADOW_FLOATS;
        auto outA = [&](const TPreparedMan& man) { return man.outA + outFloats; };
        auto outB = [&](const TPreparedMan& man)
        { return Shadow ? man.outB + shadowFloats : nullptr; };
        held = keptBefore;
        facing = facingBefore;
        for (u32 k = 0; k < count;)
        {
            u32 end = k + 1;
            while (end < count && SameTurn(men[end].placement, men[k].placement))
            {
                ++end;
            }
            const TPreparedMan& leader = men[k];
            const u64 turn = TurnKey(leader.placement);
            if (!held || facing != turn)
            {
                if (end - k == 1)
                {
                    WriteOne(in, block, leader.placement, leader.u, leader.v, outA(leader),
                             outB(leader), nullptr);
                    ++k;
                    continue;
                }
                WriteKeeping(in, block, leader.placement, leader.u, leader.v, outA(leader),
                             outB(leader), turned);
                held = store.kept != nullptr;
                facing = turn;
                ++k;
            }
            for (; k < end; ++k)
            {
                const TPreparedMan& man = men[k];
                PlaceTurned(turned, in, block, man.placement, man.u, man.v, outA(man), outB(man));
            }
        }
    }
    if (store.kept != nullptr)
    {
        store.kept->turnedKept = held;
        store.kept->turnedFacing = facing;
    }
}
#endif

template <bool Shadow>
void WriteMen(const float* prepared, u32 vertices, const TPreparedMan* men, u32 count,
              TSquadPose* kept)
{
#if defined(__x86_64__)
    const TTurnedStore store{kept};
    if (WideUnit())
    {
        WriteRanksInBlocks<Shadow, WriteWideManAVX512<Shadow, false>,
                           WriteWideManAVX512<Shadow, true>, PlaceTurnedAVX512<Shadow>,
                           WidePoseFloats, WidePoseFloats>(prepared, vertices, men, count, store);
        return;
    }
    if (AVXUnit())
    {
        WriteRanksInBlocks<Shadow, WritePairedManAVX<Shadow, false>,
                           WritePairedManAVX<Shadow, true>, PlaceTurnedAVX<Shadow>,
                           PairedPoseFloats, PairedTurnedFloats>(prepared, vertices, men, count,
                                                                 store);
        return;
    }
#else
    (void)kept;
#endif
    WriteMenInBlocks<Shadow, WritePreparedMan<Shadow>, PreparedFloatsBefore>(prepared, vertices,
                                                                             men, count);
}

// The men of one pose (all with a shadow copy or none) placed from its layout; a kept pose
// keeps their turned values for the later men of its facing.
void WritePreparedMen(const float* prepared, u32 vertices, const TPreparedMan* men, u32 count,
                      TSquadPose* kept)
{
    if (count == 0)
    {
        return;
    }
    if (men[0].outB != nullptr)
    {
        WriteMen<true>(prepared, vertices, men, count, kept);
    }
    else
    {
        WriteMen<false>(prepared, vertices, men, count, kept);
    }
}

// The floats of a pose's placement layout, and the layout made, for the way it is placed.
size_t PreparedPoseFloats(u32 vertices)
{
#if defined(__x86_64__)
    if (WideUnit())
    {
        return WidePoseFloats(vertices);
    }
    if (AVXUnit())
    {
        return PairedPoseFloats(vertices);
    }
#endif
    return static_cast<size_t>(vertices) * PREPARED_FLOATS;
}

// The floats of a pose's turned values, for the way it is placed (none without AVX).
size_t TurnedPoseFloats(u32 vertices)
{
#if defined(__x86_64__)
    if (WideUnit())
    {
        return WidePoseFloats(vertices);
    }
    if (AVXUnit())
    {
        return PairedTurnedFloats(vertices);
    }
#endif
    (void)vertices;
    return 0;
}

void PreparePose(const float* pose, const float* uvs, u32 vertices, float* out)
{
#if defined(__x86_64__)
    if (WideUnit())
    {
        PrepareWidePose(pose, uvs, vertices, out);
        return;
    }
    if (AVXUnit())
    {
        PreparePairedPose(pose, uvs, vertices, out);
        return;
    }
#endif
    PreparePlainPose(pose, uvs, vertices, out);
}
#endif

template <u32 In, u32 Out, bool Shadow>
void WriteMan(const float* pose, const float* uvs, u32 vertices, const TPlacement& p, float u,
              float v, float* outA, float* outB)
{
#if defined(__SSE2__)
    if constexpr (In == SQUAD_PLAIN_FLOATS && Out == SQUAD_PLAIN_FLOATS)
    {
        WritePlainMan<Shadow>(pose, uvs, vertices, p, u, v, outA, outB);
        return;
    }
#endif
    const float c = p.c;
    const float s = p.s;
    for (u32 n = 0; n < vertices; ++n, pose += In, outA += Out, uvs += 2)
    {
        const float x = pose[0];
        const float y = pose[1];
        const float z = pose[2];
        outA[0] = c * x + s * z + p.x;
        outA[1] = y + p.y;
        outA[2] = c * z - s * x + p.z;
        for (u32 axis = 3; axis + 2 < Out - 2; axis += 3)
        {
            outA[axis] = c * pose[axis] + s * pose[axis + 2];
            outA[axis + 1] = pose[axis + 1];
            outA[axis + 2] = c * pose[axis + 2] - s * pose[axis];
        }
        outA[Out - 2] = uvs[0] + u;
        outA[Out - 1] = uvs[1] + v;
        if constexpr (Shadow)
        {
            outB[0] = outA[0];
            outB[1] = y;
            outB[2] = outA[2];
            outB += SQUAD_SHADOW_FLOATS;
        }
    }
}

template <u32 In, u32 Out>
void WriteManLayout(const float* pose, const float* uvs, u32 vertices, const TPlacement& p, float u,
                    float v, float* outA, float* outB)
{
    if (outB != nullptr)
    {
        WriteMan<In, Out, true>(pose, uvs, vertices, p, u, v, outA, outB);
    }
    else
    {
        WriteMan<In, Out, false>(pose, uvs, vertices, p, u, v, outA, outB);
    }
}

void WritePosedMan(u32 in, u32 out, const float* pose, const float* uvs, u32 vertices,
                   const TPlacement& p, float u, float v, float* outA, float* outB)
{
    if (in == SQUAD_NORMAL_MAPPED_FLOATS && out == SQUAD_NORMAL_MAPPED_FLOATS)
    {
        WriteManLayout<SQUAD_NORMAL_MAPPED_FLOATS, SQUAD_NORMAL_MAPPED_FLOATS>(pose, uvs, vertices,
                                                                               p, u, v, outA, outB);
    }
    else if (in == SQUAD_NORMAL_MAPPED_FLOATS)
    {
        WriteManLayout<SQUAD_NORMAL_MAPPED_FLOATS, SQUAD_PLAIN_FLOATS>(pose, uvs, vertices, p, u, v,
                                                                       outA, outB);
    }
    else if (in == SQUAD_RIGID_POSE_FLOATS)
    {
        WriteManLayout<SQUAD_RIGID_POSE_FLOATS, SQUAD_PLAIN_FLOATS>(pose, uvs, vertices, p, u, v,
                                                                    outA, outB);
    }
    else
    {
        WriteManLayout<SQUAD_PLAIN_FLOATS, SQUAD_PLAIN_FLOATS>(pose, uvs, vertices, p, u, v, outA,
                                                               outB);
    }
}

// A body man's texture variant.
void BodyVariant(const CVSquad& squad, u32 man, float* u, float* v)
{
    const u32 h = squad_draw::VariantHash(squad.mSeed, man, 0);
    *u = (squad.mVariantFlags & SQUAD_VARIANT_NO_U) ? 0.0f : 0.5f * static_cast<float>(h & 1);
    *v = squad.mVariantFlags == 0 ? 0.5f * static_cast<float>((h >> 3) & 1) : 0.0f;
}

// Per vertex of the squad's mesh the first vertex that stood at its place in the first pose
// of the mesh sampled, found once for each mesh (a pose checks them, CPosePlanes::ShareCorners).
const u32* SharedCorners(const CVSquad& squad, const float* pose, u32 floats)
{
    static std::unordered_map<const GrannyMesh*, std::vector<u32>> found;
    const GrannyMesh* mesh = squad.mGrannyData->mMesh;
    std::vector<u32>& corners = found[mesh];
    if (corners.size() != squad.mNumVertices)
    {
        squad_cull::FindSharedCorners(pose, floats, squad.mNumVertices, &corners);
    }
    return corners.data();
}

// A skinned man's pose: kept for the pass when there is room (sampled by the first man who
// stands in it), else sampled into the pose buffer unless the previous man's was the same.
class CSkinnedPoses
{
public:
    explicit CSkinnedPoses(CVSquad* squad) : mSquad(squad) {}

    // The posed vertices of the man of key playing slot with the blend word.
    const float* Pose(u32 key, u32 slot, u32 blend)
    {
        TSquadGrannyData* mGrannyData = mSquad->mGrannyData;
        VASSERT(mGrannyData);
        const u32 pose = key & SQUAD_KEY_POSE_MASK;
        if (pose == mPose && blend == mBlend)
        {
            return mVertices;
        }
        mPose = pose;
        mBlend = blend;
        GrannyMesh* mesh = mGrannyData->mMesh;
        const u32 man = key >> KEY_MAN_SHIFT;
        u32 frame = mSquad->mFrames[man];
        if (mesh->mAnimationCount <= 1)
        {
            frame += mSquad->mAnimBaseFrame[slot];
        }
        float secondTime = 0.0f;
        float weight = 0.0f;
        u32 secondSlot = 0;
        if (blend != 0)
        {
            secondTime = static_cast<float>(blend & BLEND_FRAME_MASK) / SQUAD_FRAMES_PER_SECOND;
            weight = static_cast<float>(blend >> BLEND_WEIGHT_SHIFT) / BLEND_WEIGHT_SCALE;
            secondSlot = (blend >> BLEND_SLOT_SHIFT) & BYTE_MASK;
            // A slot beyond the tables blends with the first animation.
            secondSlot = secondSlot < SQUAD_ANIMATION_SLOTS ? secondSlot : 0;
        }
        const float time = static_cast<float>(frame) / SQUAD_FRAMES_PER_SECOND;
        const u32 animation = mSquad->mAnimIndex[slot];
        const u32 secondAnimation = weight != 0.0f ? mSquad->mAnimIndex[secondSlot] : 0;
        const TSquadPoseKey poseKey{mesh,
                                    animation,
                                    std::bit_cast<u32>(time),
                                    std::bit_cast<u32>(weight),
                                    weight != 0.0f ? std::bit_cast<u32>(secondTime) : 0,
                                    secondAnimation,
                                    std::bit_cast<u32>(gAnimationLODError)};
        bool sample = true;
        mKept = gSquadPoses.Find(poseKey, mesh->mDrawVertexCount * mesh->mVertexDwords, &sample);
        mVertices = mKept != nullptr ? mKept->vertices.data() : gSquadPoseBuffer;
        if (sample)
        {
            mesh->DeformToBuffer(time, mVertices, animation, weight, secondTime,
                                 mSquad->mAnimIndex[secondSlot]);
            ++gRenderStats[eRenderStatPoses];
        }
        return mVertices;
    }

    // The triangle planes of the last pose: made once into the kept pose, else afresh.
    const squad_cull::CPosePlanes* Planes(const CVSquad& squad, u32 floats)
    {
        squad_cull::CPosePlanes* planes = mKept != nullptr ? &mKept->planes : &mPlanes;
        if (mKept == nullptr || !mKept->planesBuilt)
        {
            planes->Build(mVertices, floats, squad.mIndices, squad.mNumTriangles);
            planes->ShareCorners(mVertices, floats, SharedCorners(squad, mVertices, floats));
        }
        if (mKept != nullptr)
        {
            mKept->planesBuilt = true;
        }
        return planes;
    }

    // Whether the last pose is kept for the pass (and its placement layout with it).
    bool Kept() const { return mKept != nullptr; }
    TSquadPose* KeptPose() const { return mKept; }

    // The placement layout of the last pose (plain, with the vector unit only), made into the
    // kept pose once, or into the shared layout when it is not kept.
    const float* Prepared(const float* uvs, u32 vertices)
    {
#if defined(__SSE2__)
        if (mKept == nullptr)
        {
            PreparePose(mVertices, uvs, vertices, gSquadPreparedPose);
            return gSquadPreparedPose;
        }
        const u32 unit = squad_draw::VectorUnit();
        if (mKept->preparedUVs != uvs || mKept->preparedUnit != unit)
        {
            mKept->prepared.resize(PreparedPoseFloats(vertices));
            PreparePose(mVertices, uvs, vertices, mKept->prepared.data());
            mKept->preparedUVs = uvs;
            mKept->preparedUnit = unit;
            mKept->turned.resize(TurnedPoseFloats(vertices));
            mKept->turnedKept = false;
        }
        return mKept->prepared.data();
#else
        (void)uvs;
        (void)vertices;
        return nullptr;
#endif
    }

private:
    CVSquad* mSquad;
    u32 mPose = NO_POSE;
    u32 mBlend = NO_POSE;
    float* mVertices = gSquadPoseBuffer;
    TSquadPose* mKept = nullptr;
    squad_cull::CPosePlanes mPlanes;
};

// A rigid man's pose, taken afresh from the frame tree for every man.
class CRigidPoses
{
public:
    explicit CRigidPoses(CVSquad* squad) : mSquad(squad) {}

    const float* Pose(u32 key, u32 slot, u32)
    {
        float* cursor = gSquadPoseBuffer;
        const u32 frame = mSquad->mAnimBaseFrame[slot] + mSquad->mFrames[key >> KEY_MAN_SHIFT];
        mSquad->mFrame->GetVertexData(static_cast<float>(frame), &cursor);
        return gSquadPoseBuffer;
    }
    bool Kept() const { return false; }
    TSquadPose* KeptPose() const { return nullptr; }
    const float* Prepared(const float*, u32) { return nullptr; }
    const squad_cull::CPosePlanes* Planes(const CVSquad&, u32) { return nullptr; }

private:
    CVSquad* mSquad;
};

// A body batch of men drawn whole from the squad's index range, its first vertex at cursor.
TIndexedDraw WholeBatch(const CVSquad& squad, u32 cursor, u32 men)
{
    return squad_draw::ManBatchDraw(cursor, squad.mNumVertices, squad.mIndexRange->mStart,
                                    squad.mNumTriangles, men);
}

// Draws a batch of m men just written (and unlocked): first into the shadow texture through the
// hook (or its shadow copy kept for the keeper's visit when keptCopies), then with the squad's
// colour texture, only the triangles of culled that are left when it is active.
void DrawBodyBatch(CVSquad* squad, const TBodyLayout& layout, IDirect3DVertexBuffer9* streamA,
                   IDirect3DVertexBuffer9* streamB, u32 men, CCulledBatch* culled, bool keptCopies)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    const TIndexedDraw whole = WholeBatch(*squad, device->mSquadStreamCursor, men);
    culled->DrawShadow(squad, streamB, men, -1, whole, keptCopies);
    TIndexedDraw draw = whole;
    const bool culledDraw = culled->TakeDraw(device, &draw);
    if (culledDraw)
    {
        gRenderStats[eRenderStatCulledTriangles] += whole.triangles - draw.triangles;
    }
    if (culledDraw && draw.triangles == 0)
    {
        squad_draw::SetIndicesOf(device->mD3DDevice, squad->mIndexRange);
        return;
    }
    device->SetMaterial(squad->mTexture, false);
    ++gRenderStats[eRenderStatDraws];
    if (layout.effect)
    {
        squad_draw::DrawWithEffect(device->mD3DDevice, layout.technique, layout.declaration,
                                   streamA, layout.floats * 4, draw);
    }
    else
    {
        squad_draw::DrawFixedFunction(device->mD3DDevice, streamA, FIXED_FUNCTION_STRIDE, draw);
    }
    if (culledDraw)
    {
        // The next batch's shadow copy draws from the whole range.
        squad_draw::SetIndicesOf(device->mD3DDevice, squad->mIndexRange);
    }
}

IDirect3DBaseTexture9* D3DTextureOf(const CVTexture* texture)
{
    return texture != nullptr ? texture->mTexture : nullptr;
}

// The men from key n on who share its pose and blend word.
u32 MenInPose(const CVSquad& squad, const u32* keys, u32 n, u32 count)
{
    const u32 pose = keys[n] & SQUAD_KEY_POSE_MASK;
    const u32 blend = squad.mBlends[keys[n] >> KEY_MAN_SHIFT];
    u32 end = n + 1;
    while (end < count && (keys[end] & SQUAD_KEY_POSE_MASK) == pose &&
           squad.mBlends[keys[end] >> KEY_MAN_SHIFT] == blend)
    {
        ++end;
    }
    return end - n;
}

// The men of one pose in one batch, written together.
class CPreparedMen
{
public:
    void Add(float* outA, float* outB, const TPlacement& placement, float u, float v)
    {
        mMen[mCount++] = {outA, outB, placement, u, v};
    }

    // Writes the men added since the last call (the kept pose of the layout, or null).
    void Write(const float* prepared, u32 vertices, TSquadPose* kept)
    {
#if defined(__SSE2__)
        WritePreparedMen(prepared, vertices, mMen, mCount, kept);
#else
        (void)prepared;
        (void)vertices;
        (void)kept;
#endif
        mCount = 0;
    }

private:
    TPreparedMan mMen[SQUAD_MAX_MEN];
    u32 mCount = 0;
};

// The sort keys in the order of their poses, men of one pose in the order of their index (the
// man's index moved below the pose for the sort).
void SortKeys(u32* keys, u32 count)
{
    constexpr u32 MAN_BITS = 32 - KEY_MAN_SHIFT;
    for (u32 n = 0; n < count; ++n)
    {
        keys[n] = std::rotl(keys[n], MAN_BITS);
    }
    std::sort(keys, keys + count);
    for (u32 n = 0; n < count; ++n)
    {
        keys[n] = std::rotr(keys[n], MAN_BITS);
    }
}

// The bodies of the men of the sorted keys, in batches; poses gives a man's posed vertices
// (poseFloats each). With shared poses, the men of one pose are placed from its placement layout
// (plain layouts with the vector unit only), made once for a kept pose or for three men or more.
template <typename TPoses>
void DrawBodies(CVSquad* squad, const TBodyLayout& layout, IDirect3DVertexBuffer9* streamA,
                IDirect3DVertexBuffer9* streamB, u32* keys, u32 count, u32 poseFloats,
                bool sharedPoses, TPoses& poses, const squad_draw::CPlacementScope& placements,
                const squad_cull::TCullView* view, const squad_cull::TCullView* shadowView)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    squad_draw::SetIndicesOf(d3d, squad->mIndexRange);
    SortKeys(keys, count);
    if (layout.effect)
    {
        const TSquadEffectHandles& h = gSquadEffectHandles;
        gSquadEffect->SetTexture(h.mTexture0, D3DTextureOf(squad->mTexture));
        gSquadEffect->SetTexture(h.mControlTexture, D3DTextureOf(squad->mFxTexture));
        if (squad->mNormalMap != nullptr)
        {
            gSquadEffect->SetTexture(h.mNormalMap, D3DTextureOf(squad->mNormalMap));
        }
    }
    const u32 vertices = squad->mNumVertices;
    const u32 batch = vertices != 0 ? SQUAD_VOXTAR_BUFFER_VERTICES / vertices : 0;
    VASSERT(batch > 0);
    ++gRenderStats[eRenderStatBatches];
    CSquadStreams streams(device, streamA, streamB, layout.floats, vertices,
                          gSquadShadowHook != nullptr);
    if (!streams.Start(count))
    {
        return;
    }
#if defined(__SSE2__)
    const bool preparable =
        sharedPoses && poseFloats == SQUAD_PLAIN_FLOATS && layout.floats == SQUAD_PLAIN_FLOATS;
#else
    const bool preparable = false;
#endif
    const float* prepared = nullptr;
    TSquadPose* kept = nullptr;
    CPreparedMen preparedMen;
    CCulledBatch culled(view, shadowView, squad->mIndexRange, vertices);
    bool preparePending = false;
    bool planesPending = false;
    u32 groupMen = 0;
    u32 poseEnd = 0;
    u32 m = 0;
    for (u32 n = 0; n < count; ++n)
    {
        if (n >= poseEnd)
        {
            groupMen = MenInPose(*squad, keys, n, count);
            poseEnd = n + groupMen;
            preparePending = preparable;
            planesPending = culled.Active();
            prepared = nullptr;
            kept = nullptr;
        }
        gRenderStats[eRenderStatTriangles] += squad->mNumTriangles;
        gRenderStats[eRenderStatVertices] += vertices;
        const u32 man = keys[n] >> KEY_MAN_SHIFT;
        const s32 state = squad->mStates[man];
        if (state <= 0)
        {
            continue;
        }
        if (m == streams.Capacity())
        {
            preparedMen.Write(prepared, vertices, kept);
            streams.Unlock();
            DrawBodyBatch(squad, layout, streamA, streamB, m, &culled, streams.KeptCopies());
            ++gRenderStats[eRenderStatBatches];
            if (!streams.Next(m, count - n))
            {
                return;
            }
            m = 0;
        }
        float* outA = streams.VerticesA(m);
        const TPlacement& placement = placements[man];
        float u = 0.0f;
        float v = 0.0f;
        BodyVariant(*squad, man, &u, &v);
        const float* pose = poses.Pose(keys[n], static_cast<u32>(state) - 1, squad->mBlends[man]);
        if (planesPending)
        {
            planesPending = false;
            culled.SetPlanes(poses.Planes(*squad, poseFloats));
        }
        culled.AddMan(placement, m);
        if (preparePending)
        {
            preparePending = false;
            if (poses.Kept() || groupMen >= PREPARED_POSE_MIN_MEN)
            {
                prepared = poses.Prepared(squad->mUVs, vertices);
                kept = poses.KeptPose();
            }
        }
        if (prepared != nullptr)
        {
            preparedMen.Add(outA, streams.VerticesB(m), placement, u, v);
        }
        else
        {
            WritePosedMan(poseFloats, layout.floats, pose, squad->mUVs, vertices, placement, u, v,
                          outA, streams.VerticesB(m));
        }
        streams.CheckEnd(outA + static_cast<size_t>(vertices) * layout.floats);
        ++m;
        if (n + 1 == poseEnd)
        {
            preparedMen.Write(prepared, vertices, kept);
        }
    }
    preparedMen.Write(prepared, vertices, kept);
    streams.Unlock();
    if (m > 0)
    {
        DrawBodyBatch(squad, layout, streamA, streamB, m, &culled, streams.KeptCopies());
        device->mSquadStreamCursor += vertices * m;
    }
}

// After the bodies: the weapons and shields, slot by slot. The processor places an attachment
// where it can (CVSquad::PlacesAttachment): the effect's copies pick each vertex's matrix by an
// index into a uniform array, which the software rasteriser gathers lane by lane, and that
// costs more than writing the few vertices of a man's weapon and shield here.
void RenderAttachments(CVSquad* squad, IDirect3DVertexBuffer9* streamA,
                       IDirect3DVertexBuffer9* streamB)
{
    for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
    {
        if (squad->PlacesAttachment(k))
        {
            squad->RenderAttachmentsFixed(streamA, streamB, 1.0f, 1u << k);
        }
        else
        {
            squad->RenderAttachmentsShader(1u << k);
        }
    }
}
} // namespace

void CVSquad::RenderSkinned(IDirect3DVertexBuffer9* streamA, IDirect3DVertexBuffer9* streamB)
{
    const TBodyLayout layout = ChooseBodyLayout(*this, false);
    const squad_draw::CPlacementScope placements(*this);
    u32 keys[SQUAD_MAX_MEN];
    const u32 count = mIndices != nullptr ? BuildKeys(*this, keys) : 0;
    if (count > 0)
    {
        CVDevice::GetSystemDevice()->mSquadBatchNormalMapped = mNormalMapped;
        if (!gSquadPoses.InPass())
        {
            gSquadPoses.Clear();
        }
        CSkinnedPoses poses(this);
        const u32 poseFloats = mGrannyData != nullptr ? mGrannyData->mMesh->mVertexDwords : 0;
        IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
        const squad_cull::TCullView view = squad_cull::ViewOf(d3d);
        const squad_cull::TCullView shadowView = squad_cull::ShadowViewOf(d3d);
        DrawBodies(this, layout, streamA, streamB, keys, count, poseFloats, true, poses, placements,
                   &view, &shadowView);
    }
    RenderAttachments(this, streamA, streamB);
}

void CVSquad::RenderRigid(IDirect3DVertexBuffer9* streamA, IDirect3DVertexBuffer9* streamB)
{
    const TBodyLayout layout = ChooseBodyLayout(*this, true);
    const squad_draw::CPlacementScope placements(*this);
    u32 keys[SQUAD_MAX_MEN];
    const u32 count = mIndices != nullptr && mFrame != nullptr ? BuildKeys(*this, keys) : 0;
    if (count > 0)
    {
        CVDevice::GetSystemDevice()->mSquadBatchNormalMapped = 0;
        CRigidPoses poses(this);
        DrawBodies(this, layout, streamA, streamB, keys, count, SQUAD_RIGID_POSE_FLOATS, false,
                   poses, placements, nullptr, nullptr);
    }
    RenderAttachments(this, streamA, streamB);
}

void CVSquad::DrawBodyShadowBatch(u32 men)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    squad_cull::DrawShadowCopy(device->mD3DDevice, mIndexRange,
                               WholeBatch(*this, device->mSquadStreamCursor, men));
}

void CVDevice::RenderSquad(CVSquad* squad)
{
    if (squad->mSkinned)
    {
        squad->RenderSkinned(mSquadStreamA, mSquadStreamB);
    }
    else if (squad->mVertexBuffer != nullptr)
    {
        mSquadStreamCursor = 0;
        squad->RenderRigid(squad->mVertexBuffer, squad->mShadowVertexBuffer);
    }
    else
    {
        squad->RenderRigid(mSquadStreamA, mSquadStreamB);
    }
}
