// The squad's weapons and shields, drawn after the bodies. Each man's attachment sits where the
// baked transform of his animation frame puts it (blended with a second animation's when his
// blend word asks), turned by his facing and moved to his position. Either up to 48 men's
// attachments are one draw of the attachment's tagged copies, placed by the effect with a
// matrix each, or each man's copy is transformed here into stream A and drawn in batches like
// the bodies (with the effect's body technique while the effect draws). Both hand each man's FX
// points, in world space, to the slot's callback on request, and feed the shadow hook.
#include "engine/addon_mesh.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/index_buffer_store.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "engine/squad_cull.h"
#include "engine/squad_culled_batch.h"
#include "engine/squad_draw.h"
#include "engine/squad_effect.h"
#include "engine/squad_shadow_keeper.h"
#include "engine/texture.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using squad_draw::CSquadStreams;
using squad_draw::TIndexedDraw;
using squad_draw::TPlacement;

namespace
{
constexpr u32 BLEND_FRAME_MASK = 0xFFFF;
constexpr u32 BLEND_SLOT_SHIFT = 16;
constexpr u32 BLEND_WEIGHT_SHIFT = 24;
constexpr u32 BYTE_MASK = 0xFF;
constexpr float BLEND_WEIGHT_SCALE = 255.0f;
constexpr u32 FLOATS_PER_MATRIX43 = 12;
// Declarations of the effect's attachment draws and of the fixed renderer's stream.
constexpr u32 PLAIN_DECLARATION = 0;
constexpr u32 ADDON_DECLARATION = 1;
constexpr u32 NORMAL_MAPPED_DECLARATION = 2;
constexpr u32 ADDON_NORMAL_DECLARATION = 3;
constexpr u32 ADDON_SHADOW_DECLARATION = 5;

// A frame of an animation of the count, wrapped round when beyond it (a man's frame is mostly
// within it, which takes no division).
inline u32 WrappedFrame(u32 frame, u32 frames)
{
    return frame < frames ? frame : frame % frames;
}

// Man's attachment transform for the slot in his own space: the baked transform of his frame,
// blended linearly (twelve floats, not renormalised) with the second animation's. False when
// his slot has no baked frames (a slot not in use places nothing); a frame beyond the slot's
// frame count wraps round.
bool AttachmentTransform(const CVSquad& squad, u32 man, u32 slot, CVMatrix43* out)
{
    const s32 state = squad.mStates[man];
    const u32 a = static_cast<u32>(state < 0 ? -state : state) - 1;
    if (a >= SQUAD_ANIMATION_SLOTS || squad.mAttachmentFrames[a][slot] == nullptr ||
        squad.mAnimFrames[a] == 0)
    {
        return false;
    }
    *out = squad.mAttachmentFrames[a][slot][WrappedFrame(squad.mFrames[man], squad.mAnimFrames[a])];
    const u32 blend = squad.mBlends[man];
    if (blend == 0)
    {
        return true;
    }
    const u32 a2 = (blend >> BLEND_SLOT_SHIFT) & BYTE_MASK;
    if (a2 >= SQUAD_ANIMATION_SLOTS || squad.mAttachmentFrames[a2][slot] == nullptr ||
        squad.mAnimFrames[a2] == 0)
    {
        return true;
    }
    const CVMatrix43& second =
        squad.mAttachmentFrames[a2][slot]
                               [WrappedFrame(blend & BLEND_FRAME_MASK, squad.mAnimFrames[a2])];
    const float w = static_cast<float>(blend >> BLEND_WEIGHT_SHIFT) / BLEND_WEIGHT_SCALE;
    float* m = &out->m[0][0];
    const float* m2 = &second.m[0][0];
    for (u32 i = 0; i < FLOATS_PER_MATRIX43; ++i)
    {
        m[i] = (1.0f - w) * m[i] + w * m2[i];
    }
    return true;
}

// The attachment's world transform: its transform in the man's space, then his placement.
CVMatrix43 WorldTransform(const CVMatrix43& m, const TPlacement& p)
{
    CVMatrix43 world;
    for (int row = 0; row < 4; ++row)
    {
        const float* r = m.m[row];
        world.m[row][0] = p.c * r[0] + p.s * r[2];
        world.m[row][1] = r[1];
        world.m[row][2] = p.c * r[2] - p.s * r[0];
    }
    world.m[3][0] += p.x;
    world.m[3][1] += p.y;
    world.m[3][2] += p.z;
    return world;
}

void TransformPoint(const CVMatrix43& m, const float* in, float* out)
{
    for (int j = 0; j < 3; ++j)
    {
        out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + m.m[3][j];
    }
}

void TransformVector(const CVMatrix43& m, const float* in, float* out)
{
    for (int j = 0; j < 3; ++j)
    {
        out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j];
    }
}

// Whether the slot's callback asks for the man's FX points.
bool FxRequested(const CVSquad& squad, u32 man, u32 slot, const TAddonMesh* addon)
{
    return squad.mFxRequests[slot][man] != 0 && squad.mFxCallback[slot] != nullptr &&
           addon->mFxPointMask != 0;
}

void CallFxCallback(CVSquad* squad, u32 man, u32 slot, const TAddonMesh* addon,
                    const CVMatrix43& world)
{
    if (!FxRequested(*squad, man, slot, addon))
    {
        return;
    }
    float points[SQUAD_FX_POINTS][3] = {};
    for (u32 b = 0; b < SQUAD_FX_POINTS; ++b)
    {
        if (addon->mFxPointMask & (1u << b))
        {
            TransformPoint(world, addon->mFxPoints[b], points[b]);
        }
    }
    squad->mFxCallback[slot](points, squad, man);
}

// The man's texture offsets on the attachment: a quarter of the texture when it has variants,
// then the left or right half when it holds a bloodied half.
void AddonVariant(const CVSquad& squad, const TAddonMesh* addon, u32 man, u32 slot, float* u,
                  float* v)
{
    *u = 0.0f;
    *v = 0.0f;
    if (addon->mVariants)
    {
        const u32 h = squad_draw::VariantHash(squad.mSeed, man, slot);
        *u = 0.5f * static_cast<float>(h & 1);
        *v = 0.5f * static_cast<float>((h >> 3) & 1);
    }
    if (addon->mBloodHalves)
    {
        *u = *u * 0.5f + ((squad.mManFlags[man] & SQUAD_MAN_BLOOD_HALF) ? 0.5f : 0.0f);
    }
}

IDirect3DBaseTexture9* D3DTextureOf(const CVTexture* texture)
{
    return texture != nullptr ? texture->mTexture : nullptr;
}

// The effect's textures for the slot's attachment batches.
void SetAddonTextures(const CVSquad& squad, u32 slot, const TAddonMesh* addon)
{
    const TSquadEffectHandles& h = gSquadEffectHandles;
    gSquadEffect->SetTexture(h.mTexture0, D3DTextureOf(squad.mAttachmentTextures[slot]));
    gSquadEffect->SetTexture(h.mControlTexture, D3DTextureOf(addon->mFxTexture));
    if (addon->mNormalMap != nullptr)
    {
        gSquadEffect->SetTexture(h.mNormalMap, D3DTextureOf(addon->mNormalMap));
    }
}

bool Shown(const CVSquad& squad, u32 man, u32 slot)
{
    return squad.mStates[man] != 0 && (squad.mManFlags[man] & (1u << slot)) == 0;
}

// Men whose attachment of the slot is drawn.
u32 CountDrawn(const CVSquad& squad, u32 slot)
{
    u32 count = 0;
    for (u32 i = 0; i < squad.mNumMen; ++i)
    {
        count += squad.mStates[i] > 0 && Shown(squad, i, slot) ? 1 : 0;
    }
    return count;
}

// A vertex's shadow copy, on the ground under it, when there is a shadow stream; the next copy's
// place.
inline float* CopyShadow(const float* vertex, float groundY, float* shadow)
{
    if (shadow == nullptr)
    {
        return nullptr;
    }
    shadow[0] = vertex[0];
    shadow[1] = vertex[1] - groundY;
    shadow[2] = vertex[2];
    return shadow + SQUAD_SHADOW_FLOATS;
}

#if defined(__SSE2__)
// The plain layout four floats at a time: each product and sum in the order TransformPoint and
// TransformVector take them, so both write the same values.
void WritePlainAttachment(const float* in, u32 vertices, const CVMatrix43& world, float groundY,
                          float u, float v, float* outA, float* outB)
{
    const __m128 r0 = _mm_setr_ps(world.m[0][0], world.m[0][1], world.m[0][2], 0.0f);
    const __m128 r1 = _mm_setr_ps(world.m[1][0], world.m[1][1], world.m[1][2], 0.0f);
    const __m128 r2 = _mm_setr_ps(world.m[2][0], world.m[2][1], world.m[2][2], 0.0f);
    const __m128 r3 = _mm_setr_ps(world.m[3][0], world.m[3][1], world.m[3][2], 0.0f);
    const __m128 offset = _mm_setr_ps(u, v, 0.0f, 0.0f);
    for (u32 n = 0; n < vertices; ++n, in += SQUAD_PLAIN_FLOATS, outA += SQUAD_PLAIN_FLOATS)
    {
        const __m128 point = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(in[0]), r0),
                                                              _mm_mul_ps(_mm_set1_ps(in[1]), r1)),
                                                   _mm_mul_ps(_mm_set1_ps(in[2]), r2)),
                                        r3);
        const __m128 normal = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(in[3]), r0), _mm_mul_ps(_mm_set1_ps(in[4]), r1)),
            _mm_mul_ps(_mm_set1_ps(in[5]), r2));
        const __m128 uv =
            _mm_add_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 6))), offset);
        // (z, z, nx, nx), then (x, y, z, nx) and (ny, nz, u, v).
        const __m128 zn = _mm_shuffle_ps(point, normal, _MM_SHUFFLE(0, 0, 2, 2));
        _mm_storeu_ps(outA, _mm_shuffle_ps(point, zn, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(outA + 4, _mm_shuffle_ps(normal, uv, _MM_SHUFFLE(1, 0, 2, 1)));
        outB = CopyShadow(outA, groundY, outB);
    }
}
#endif

#if defined(__x86_64__)
// Where the processor has AVX the attachment's vertices are laid out once a batch so that each
// man's copy takes three products and sums of eight floats a vertex: per vertex the first,
// second and third factors (x x x nx nx nx u v), (y y y ny ny ny 0 0) and (z z z nz nz nz 0 0)
// against the rows of his world transform, each twice over, then (1 1) and (0 0) for the
// texture coordinates; the last sum adds the position row, -0 to the normal and the texture
// offsets. Products and sums go in the order TransformPoint and TransformVector take them.
constexpr u32 LAID_OUT_FLOATS = 24;

void LayOutAttachment(const float* in, u32 vertices, std::vector<float>* out)
{
    out->resize(static_cast<size_t>(vertices) * LAID_OUT_FLOATS);
    float* at = out->data();
    for (u32 n = 0; n < vertices; ++n, in += SQUAD_PLAIN_FLOATS, at += LAID_OUT_FLOATS)
    {
        const float vertex[LAID_OUT_FLOATS] = {
            in[0], in[0], in[0], in[3], in[3], in[3], in[6], in[7], //
            in[1], in[1], in[1], in[4], in[4], in[4], 0.0f,  0.0f,  //
            in[2], in[2], in[2], in[5], in[5], in[5], 0.0f,  0.0f,  //
        };
        memcpy(at, vertex, sizeof(vertex));
    }
}

__attribute__((target("avx"))) void WriteLaidOutAttachment(const float* laidOut, u32 vertices,
                                                           const CVMatrix43& world, float groundY,
                                                           float u, float v, float* outA,
                                                           float* outB)
{
    const CVMatrix43& w = world;
    const __m256 r0 = _mm256_setr_ps(w.m[0][0], w.m[0][1], w.m[0][2], w.m[0][0], w.m[0][1],
                                     w.m[0][2], 1.0f, 1.0f);
    const __m256 r1 = _mm256_setr_ps(w.m[1][0], w.m[1][1], w.m[1][2], w.m[1][0], w.m[1][1],
                                     w.m[1][2], 0.0f, 0.0f);
    const __m256 r2 = _mm256_setr_ps(w.m[2][0], w.m[2][1], w.m[2][2], w.m[2][0], w.m[2][1],
                                     w.m[2][2], 0.0f, 0.0f);
    const __m256 r3 = _mm256_setr_ps(w.m[3][0], w.m[3][1], w.m[3][2], -0.0f, -0.0f, -0.0f, u, v);
    for (u32 n = 0; n < vertices; ++n, laidOut += LAID_OUT_FLOATS, outA += SQUAD_PLAIN_FLOATS)
    {
        const __m256 vertex = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(laidOut), r0),
                                        _mm256_mul_ps(_mm256_loadu_ps(laidOut + 8), r1)),
                          _mm256_mul_ps(_mm256_loadu_ps(laidOut + 16), r2)),
            r3);
        _mm256_storeu_ps(outA, vertex);
        outB = CopyShadow(outA, groundY, outB);
    }
}

#endif

// One man's copy of the attachment into stream A (and its shadow copy into B): each bind-pose
// vertex through his world transform, with his texture offsets.
void WriteAttachment(const TAddonMesh* addon, const float* laidOut, const CVMatrix43& world,
                     float groundY, float u, float v, u32 outFloats, float* outA, float* outB)
{
    const u32 inFloats = addon->mMesh->mVertexDwords;
    const u32 vertices = AddonVertexCount(addon);
    const float* in = addon->mVertices;
#if defined(__x86_64__)
    if (laidOut != nullptr)
    {
        WriteLaidOutAttachment(laidOut, vertices, world, groundY, u, v, outA, outB);
        return;
    }
#endif
    (void)laidOut;
#if defined(__SSE2__)
    if (inFloats == SQUAD_PLAIN_FLOATS && outFloats == SQUAD_PLAIN_FLOATS)
    {
        WritePlainAttachment(in, vertices, world, groundY, u, v, outA, outB);
        return;
    }
#endif
    for (u32 n = 0; n < vertices; ++n, in += inFloats, outA += outFloats)
    {
        TransformPoint(world, in, outA);
        TransformVector(world, in + 3, outA + 3);
        for (u32 f = 6; f + 2 < outFloats; ++f)
        {
            outA[f] = 0.0f; // tangent and binormal
        }
        outA[outFloats - 2] = in[inFloats - 2] + u;
        outA[outFloats - 1] = in[inFloats - 1] + v;
        outB = CopyShadow(outA, groundY, outB);
    }
}

TIndexedDraw AddonDraw(const TAddonMesh* addon, u32 baseVertex, u32 copies)
{
    return squad_draw::ManBatchDraw(baseVertex, AddonVertexCount(addon), addon->mIndexRange->mStart,
                                    AddonTriangleCount(addon), copies);
}

// The planes of an attachment's triangles in its own frame, for the back-face test of the men's
// copies placed on the processor, with the corners its faces share (each man's copy places the
// vertices at one corner alike): they depend on the bind pose alone, so the first squad's slot
// that asks makes them for all.
const squad_cull::CPosePlanes* AttachmentPlanes(const TAddonMesh* addon)
{
    if (!addon->mPlanesBuilt)
    {
        std::vector<u32> corners;
        const u32 floats = addon->mMesh->mVertexDwords;
        addon->mPlanes.Build(addon->mVertices, floats, addon->mMesh->GetIndices16(),
                             AddonTriangleCount(addon));
        squad_cull::FindSharedCorners(addon->mVertices, floats, AddonVertexCount(addon), &corners);
        addon->mPlanes.ShareCorners(addon->mVertices, floats, corners.data());
        addon->mPlanesBuilt = 1;
    }
    return &addon->mPlanes;
}

// The attachment laid out for the batches of its drawn men, when they are placed that way (plain
// layouts with AVX); else null. Made once from the bind pose, by the first squad's slot that
// asks.
const float* LaidOut(const TAddonMesh* addon, u32 outFloats, u32 drawn)
{
#if defined(__x86_64__)
    if (drawn > 0 && squad_draw::VectorUnit() >= squad_draw::eVectorUnitAVX &&
        outFloats == SQUAD_PLAIN_FLOATS && addon->mMesh->mVertexDwords == SQUAD_PLAIN_FLOATS)
    {
        if (addon->mLaidOut.empty())
        {
            LayOutAttachment(addon->mVertices, AddonVertexCount(addon), &addon->mLaidOut);
        }
        return addon->mLaidOut.data();
    }
#endif
    (void)addon;
    (void)outFloats;
    (void)drawn;
    return nullptr;
}

// The effect's matrix of an attachment transform in the man's space turned by his facing (c,
// s), before his place is added: the rows of WorldTransform's result, each closed by 0, the
// last by 1.
void TurnedSkinMatrix(const CVMatrix43& m, float c, float s, D3DMATRIX* out)
{
#if defined(__SSE2__)
    // Each row (a, b, c) becomes (c a + s c, b, c c - s a): the same products and sums as
    // WorldTransform's, four floats at a time; the row's fourth lane is overwritten.
    const __m128 turn = _mm_set1_ps(c);
    const __m128 cross = _mm_setr_ps(s, s, -s, s);
    const float* rows = &m.m[0][0];
    __m128 row[4] = {_mm_loadu_ps(rows), _mm_loadu_ps(rows + 3), _mm_loadu_ps(rows + 6),
                     _mm_loadu_ps(rows + 8)};
    // The last row read from one float before it: (m22, a, b, c) to (a, b, c, m22).
    row[3] = _mm_shuffle_ps(row[3], row[3], _MM_SHUFFLE(0, 3, 2, 1));
    for (int r = 0; r < 4; ++r)
    {
        const __m128 a = row[r];
        const __m128 swapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 1, 2));
        const __m128 turned = _mm_add_ps(_mm_mul_ps(a, turn), _mm_mul_ps(swapped, cross));
        // (t0, t2, b, b), then (t0, b, t2, b).
        const __m128 mixed = _mm_shuffle_ps(turned, a, _MM_SHUFFLE(1, 1, 2, 0));
        _mm_storeu_ps(out->m[r], _mm_shuffle_ps(mixed, mixed, _MM_SHUFFLE(3, 1, 2, 0)));
        out->m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
#else
    for (int row = 0; row < 4; ++row)
    {
        const float* r = m.m[row];
        out->m[row][0] = c * r[0] + s * r[2];
        out->m[row][1] = r[1];
        out->m[row][2] = c * r[2] - s * r[0];
        out->m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
#endif
}

// The turned matrix moved to the man's place, as WorldTransform adds it.
void PlaceSkinMatrix(const D3DMATRIX& turned, const TPlacement& p, D3DMATRIX* out)
{
    *out = turned;
    out->m[3][0] += p.x;
    out->m[3][1] += p.y;
    out->m[3][2] += p.z;
}

// The turned matrix of the last man placed with the effect, kept for the men after him in the
// same frame of the same animations who face the same way (the ranks of a formation).
class CSkinRun
{
public:
    // The man's turned matrix, or null when his slot places nothing.
    const D3DMATRIX* Turned(const CVSquad& squad, u32 man, u32 slot, const TPlacement& p)
    {
        const TKey key{squad.mStates[man], squad.mFrames[man], squad.mBlends[man],
                       std::bit_cast<u32>(p.c), std::bit_cast<u32>(p.s)};
        if (!mValid || !(key == mKey))
        {
            CVMatrix43 m;
            mValid = true;
            mKey = key;
            mPlaces = AttachmentTransform(squad, man, slot, &m);
            if (mPlaces)
            {
                TurnedSkinMatrix(m, p.c, p.s, &mTurned);
            }
        }
        return mPlaces ? &mTurned : nullptr;
    }

private:
    struct TKey
    {
        s32 state;
        u32 frame;
        u32 blend;
        u32 c;
        u32 s;
        bool operator==(const TKey&) const = default;
    };
    bool mValid = false;
    bool mPlaces = false;
    TKey mKey{};
    D3DMATRIX mTurned{};
};

// The hook's draw of a batch of the effect's copies just drawn, or the batch kept for the shadow
// keeper's visit when kept (with no copies of its own: the keeper holds its skin matrices).
void CallShadowHook(CVSquad* squad, u32 men, u32 slot, bool kept)
{
    if (gSquadShadowHook == nullptr)
    {
        return;
    }
    ++gRenderStats[eRenderStatShadowBatches];
    if (kept)
    {
        squad_shadow::KeepBatch(squad, men, static_cast<s32>(slot), false, nullptr);
        return;
    }
    gSquadShadowHook(squad, nullptr, men, static_cast<s32>(slot));
}
} // namespace

bool CVSquad::PlacesAttachment(u32 slot) const
{
    const TAddonMesh* addon = mAttachments[slot];
    return !SquadEffectDraws() ||
           (addon != nullptr && mShaderLevel != SQUAD_SHADER_FIXED && !addon->mMesh->mNormalMapped);
}

void CVSquad::RenderAttachmentsShader(u32 slots)
{
    if (gSquadEffect == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    const TSquadEffectHandles& h = gSquadEffectHandles;
    const squad_draw::CPlacementScope placements(*this);
    for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
    {
        const TAddonMesh* addon = mAttachments[k];
        if (addon == nullptr || (slots & (1u << k)) == 0)
        {
            continue;
        }
        mAttachmentPlaced[k] = 0;
        squad_draw::SetIndicesOf(d3d, addon->mIndexRange);
        const bool normalMapped = addon->mMesh->mNormalMapped;
        if (mShaderLevel != SQUAD_SHADER_FIXED || normalMapped)
        {
            SetAddonTextures(*this, k, addon);
        }
        const D3DXHANDLE technique =
            normalMapped ? h.mAddonNormalTechniques : h.mAddonDefaultTechniques;
        const u32 declaration = normalMapped ? ADDON_NORMAL_DECLARATION : ADDON_DECLARATION;
        const u32 stride = (addon->mMesh->mVertexDwords + 1) * 4;
        const u32 triangles = AddonTriangleCount(addon);
        const u32 vertices = AddonVertexCount(addon);
        u32 n = 0;
        CSkinRun run;
        for (u32 i = 0; i < mNumMen; ++i)
        {
            const TPlacement& placement = placements[i];
            const D3DMATRIX* turned =
                Shown(*this, i, k) ? run.Turned(*this, i, k, placement) : nullptr;
            if (turned != nullptr)
            {
                if (FxRequested(*this, i, k, addon))
                {
                    CVMatrix43 m;
                    AttachmentTransform(*this, i, k, &m);
                    CallFxCallback(this, i, k, addon, WorldTransform(m, placement));
                }
                if (mStates[i] > 0)
                {
                    PlaceSkinMatrix(*turned, placement, &gSkinMatrices[n]);
                    AddonVariant(*this, addon, i, k, &gTweakVectors[n].x, &gTweakVectors[n].y);
                    gTweakVectors[n].z = placement.y;
                    gRenderStats[eRenderStatTriangles] += triangles;
                    gRenderStats[eRenderStatVertices] += vertices;
                    ++n;
                }
            }
            if ((n == SQUAD_ADDON_COPIES || i + 1 == mNumMen) && n != 0)
            {
                gSquadEffect->SetMatrixArray(h.mSkinMatrix, gSkinMatrices, n);
                gSquadEffect->SetVectorArray(h.mTweakArray, gTweakVectors, n);
                ++gRenderStats[eRenderStatDraws];
                squad_draw::DrawWithEffect(d3d, technique, declaration, addon->mVertexBuffer,
                                           stride, AddonDraw(addon, 0, n));
                const bool kept = squad_shadow::Keeping();
                if (kept && gSquadShadowHook != nullptr)
                {
                    squad_shadow::KeepSkins(gSkinMatrices, gTweakVectors, n);
                }
                CallShadowHook(this, n, k, kept);
                n = 0;
            }
        }
    }
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
}

void CVSquad::RenderAttachmentsFixed(IDirect3DVertexBuffer9* streamA,
                                     IDirect3DVertexBuffer9* streamB, float scale, u32 slots)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    const TSquadEffectHandles& h = gSquadEffectHandles;
    const squad_draw::CPlacementScope placements(*this);
    const squad_cull::TCullView view = squad_cull::ViewOf(d3d);
    const squad_cull::TCullView shadowView = squad_cull::ShadowViewOf(d3d);
    for (u32 k = 0; k < SQUAD_ATTACHMENT_SLOTS; ++k)
    {
        const TAddonMesh* addon = mAttachments[k];
        if (addon == nullptr || (slots & (1u << k)) == 0)
        {
            continue;
        }
        mAttachmentPlaced[k] = 1;
        squad_draw::SetIndicesOf(d3d, addon->mIndexRange);
        const bool normalMapped = addon->mMesh->mNormalMapped;
        const bool effect =
            SquadEffectDraws() && (mShaderLevel != SQUAD_SHADER_FIXED || normalMapped);
        if (effect)
        {
            SetAddonTextures(*this, k, addon);
        }
        const D3DXHANDLE technique = normalMapped ? h.mNormalMappedTechnique : h.mDefaultTechnique;
        const u32 declaration =
            effect && normalMapped ? NORMAL_MAPPED_DECLARATION : PLAIN_DECLARATION;
        // The fixed-function pipeline reads the plain layout whatever the mesh is.
        const u32 floats = effect && normalMapped ? SQUAD_NORMAL_MAPPED_FLOATS : SQUAD_PLAIN_FLOATS;
        const u32 vertices = AddonVertexCount(addon);
        squad_cull::CCulledBatch culled(&view, &shadowView, addon->mIndexRange, vertices);
        culled.SetPlanes(culled.Active() ? AttachmentPlanes(addon) : nullptr);
        // The batch's shadow copy first, then the batch with its back faces left out.
        auto drawBatch = [&](u32 men, bool kept)
        {
            const TIndexedDraw whole = AddonDraw(addon, device->mSquadStreamCursor, men);
            culled.DrawShadow(this, streamB, men, static_cast<s32>(k), whole, kept);
            TIndexedDraw draw = whole;
            const bool culledDraw = culled.TakeDraw(device, &draw);
            if (!culledDraw || draw.triangles != 0)
            {
                ++gRenderStats[eRenderStatDraws];
                if (effect)
                {
                    squad_draw::DrawWithEffect(d3d, technique, declaration, streamA, floats * 4,
                                               draw);
                }
                else
                {
                    device->SetMaterial(mAttachmentTextures[k], false);
                    squad_draw::DrawFixedFunction(d3d, streamA, floats * 4, draw);
                }
            }
            if (culledDraw)
            {
                squad_draw::SetIndicesOf(d3d, addon->mIndexRange);
            }
        };

        device->mSquadBatchNormalMapped = normalMapped ? 1 : 0;
        // A batch draws through the attachment's replicated indices, so it holds at most as
        // many men as they have copies.
        CSquadStreams streams(device, streamA, streamB, floats, vertices,
                              gSquadShadowHook != nullptr, addon->mCopies);
        const u32 drawn = CountDrawn(*this, k);
        const float* laidOut = LaidOut(addon, floats, drawn);
        u32 written = 0;
        u32 m = 0;
        bool locked = streams.Start(drawn);
        for (u32 i = 0; locked && i < mNumMen; ++i)
        {
            if (!Shown(*this, i, k))
            {
                continue;
            }
            if (m == streams.Capacity())
            {
                streams.Unlock();
                drawBatch(m, streams.KeptCopies());
                locked = streams.Next(m, drawn - written);
                m = 0;
            }
            CVMatrix43 placed;
            if (!locked || !AttachmentTransform(*this, i, k, &placed))
            {
                continue;
            }
            for (int row = 0; row < 3; ++row)
            {
                for (float& value : placed.m[row])
                {
                    value *= scale;
                }
            }
            const TPlacement& placement = placements[i];
            const CVMatrix43 world = WorldTransform(placed, placement);
            CallFxCallback(this, i, k, addon, world);
            if (mStates[i] > 0)
            {
                float u = 0.0f;
                float v = 0.0f;
                AddonVariant(*this, addon, i, k, &u, &v);
                float* outA = streams.VerticesA(m);
                WriteAttachment(addon, laidOut, world, placement.y, u, v, floats, outA,
                                streams.VerticesB(m));
                culled.AddPart(world, placement.y, m);
                streams.CheckEnd(outA + static_cast<size_t>(vertices) * floats);
                gRenderStats[eRenderStatTriangles] += AddonTriangleCount(addon);
                gRenderStats[eRenderStatVertices] += vertices;
                ++m;
                ++written;
            }
        }
        streams.Unlock();
        if (locked && m != 0)
        {
            drawBatch(m, streams.KeptCopies());
            device->mSquadStreamCursor += vertices * m;
        }
    }
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
}

void CVSquad::DrawShadowBatch(s32 slot, u32 men)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    if (slot < 0)
    {
        DrawBodyShadowBatch(men);
        return;
    }
    const TAddonMesh* addon = mAttachments[slot];
    if (addon == nullptr)
    {
        return;
    }
    if (!SquadEffectDraws() || mAttachmentPlaced[slot])
    {
        squad_cull::DrawShadowCopy(d3d, addon->mIndexRange,
                                   AddonDraw(addon, device->mSquadStreamCursor, men));
        return;
    }
    // The effect places the copies by the batch's skin matrices and projects them by the
    // transforms the hook has set for its shadow texture.
    const D3DXMATRIX shadow = squad_draw::WorldViewProjection(d3d);
    gSquadEffect->SetMatrix(gSquadEffectHandles.mShadowMatrix, &shadow);
    squad_draw::DrawWithEffect(d3d, gSquadEffectHandles.mAddonShadowTechniques,
                               ADDON_SHADOW_DECLARATION, addon->mVertexBuffer,
                               (addon->mMesh->mVertexDwords + 1) * 4, AddonDraw(addon, 0, men));
}
