// The squad renderers' shared pieces: placements, the batch streams and the draws.
#include "engine/squad_draw.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/squad_effect.h"
#include "engine/squad_shadow_keeper.h"
#include "engine/vertex_decs.h"
#include "kernel/report.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace squad_draw
{
namespace
{
// Places the men of a squad, hands out room in the vertex streams for a batch of them, and issues
// the indexed draws over what was written. A stream pass needs Start, writing, Unlock and the draw
// in that order, then Next for a further batch; the device's squad stream cursor marks where the
// current batch begins. Start puts that cursor back to 0, so two passes on one device must not be
// interleaved. Placements are shared through a chain of scopes headed by a global pointer, and
// scopes must close in the reverse order of opening.
constexpr DWORD FIXED_FUNCTION_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Locks bytes of a buffer for writing, once more after a logged failure; the start of the
// buffer, or null when both tries failed.
u8* LockBytes(IDirect3DVertexBuffer9* buffer, u32 offset, u32 size, DWORD flags)
{
    // The offset is taken off the locked address, so callers can index from vertex 0 though only
    // part of the buffer is locked. With a cursor of 100 and a 32-byte stride the lock starts at
    // byte 3200, and VerticesA adds the same 3200 to reach the first locked byte.
    void* data = nullptr;
    HRESULT result = buffer->Lock(offset, size, &data, flags);
    if (result != D3D_OK)
    {
        DebugPrint("FAILED LOCK....");
        result = buffer->Lock(offset, size, &data, flags);
    }
    return result == D3D_OK && data != nullptr ? static_cast<u8*>(data) - offset : nullptr;
}

eVectorUnit ProcessorVectorUnit()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
    {
        return eVectorUnitAVX512;
    }
    if (__builtin_cpu_supports("avx"))
    {
        return eVectorUnitAVX;
    }
#endif
    return eVectorUnitSSE2;
}

eVectorUnit gVectorUnitLimit = eVectorUnitAVX512;
} // namespace

D3DXMATRIX WorldViewProjection(IDirect3DDevice9* d3d)
{
    D3DXMATRIX world;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    d3d->GetTransform(D3DTS_WORLD, &world);
    d3d->GetTransform(D3DTS_VIEW, &view);
    d3d->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX worldView;
    D3DXMATRIX product;
    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMatrixMultiply(&product, &worldView, &projection);
    return product;
}

eVectorUnit VectorUnit()
{
    // The processor is asked once, on the first call, but the limit is read on each call, so
    // LimitVectorUnit takes effect at once. The minimum relies on the enum running from narrowest
    // to widest.
    static const eVectorUnit processor = ProcessorVectorUnit();
    return std::min(processor, gVectorUnitLimit);
}

eVectorUnit LimitVectorUnit(eVectorUnit widest)
{
    const eVectorUnit before = gVectorUnitLimit;
    gVectorUnitLimit = widest;
    return before;
}

TPlacement ManPlacement(const CVSquad& squad, u32 man)
{
    const float angle = squad.mFacings[man] * SQUAD_DEGREES_TO_RADIANS;
    const float* position = &squad.mPositions[man * 3];
    return TPlacement{cosf(angle), sinf(angle), position[0], position[1], position[2]};
}

namespace
{
// The innermost scope open.
CPlacementScope* gPlacementScope = nullptr;
} // namespace

CPlacementScope::CPlacementScope(const CVSquad& squad)
    : mSquad(&squad), mOuter(gPlacementScope), mPlacements(nullptr)
{
    // A scope further out for the same squad lends its array, even with scopes of other squads in
    // between. The borrowed placements date from when that array was filled; later moves of the
    // men do not show in them.
    for (const CPlacementScope* scope = mOuter; scope != nullptr; scope = scope->mOuter)
    {
        if (scope->mSquad == &squad)
        {
            mPlacements = scope->mPlacements;
            break;
        }
    }
    if (mPlacements == nullptr)
    {
        VASSERT(squad.mNumMen <= SQUAD_MAX_MEN);
        // Men mostly face the way the man before them does (the ranks of a formation): their
        // turn is his.
        bool turned = false;
        u32 facing = 0;
        float c = 1.0f;
        float s = 0.0f;
        for (u32 man = 0; man < squad.mNumMen; ++man)
        {
            if (squad.mStates[man] == 0)
            {
                // A man with state 0 gets no placement: his entry in mOwn stays unset and must not
                // be read.
                continue;
            }
            // Equal bits are sure to give the same sine and cosine. For facings 90, 90 and 45 the
            // turn is worked out for the first and third man only.
            const u32 bits = std::bit_cast<u32>(squad.mFacings[man]);
            if (!turned || bits != facing)
            {
                const TPlacement p = ManPlacement(squad, man);
                c = p.c;
                s = p.s;
                facing = bits;
                turned = true;
            }
            const float* position = &squad.mPositions[man * 3];
            mOwn[man] = TPlacement{c, s, position[0], position[1], position[2]};
        }
        mPlacements = mOwn;
    }
    gPlacementScope = this;
}

CPlacementScope::~CPlacementScope()
{
    gPlacementScope = mOuter;
}

TIndexedDraw ManBatchDraw(u32 baseVertex, u32 manVertices, u32 startIndex, u32 manTriangles,
                          u32 men)
{
    // Ten men of 200 vertices and 300 triangles give 2000 vertices and 3000 triangles, which is
    // 9000 indices from startIndex. The device adds baseVertex to each index, so the same indices
    // serve a batch anywhere in the stream.
    return TIndexedDraw{static_cast<INT>(baseVertex), manVertices * men, startIndex,
                        manTriangles * men};
}

void DrawIndexed(IDirect3DDevice9* d3d, const TIndexedDraw& draw)
{
    const HRESULT result = d3d->DrawIndexedPrimitive(
        D3DPT_TRIANGLELIST, draw.baseVertex, 0, draw.vertices, draw.startIndex, draw.triangles);
    if (result != D3D_OK)
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
    }
}

void DrawWithEffect(IDirect3DDevice9* d3d, D3DXHANDLE technique, u32 declaration,
                    IDirect3DVertexBuffer9* stream, u32 stride, const TIndexedDraw& draw)
{
    d3d->SetVertexDeclaration(CVDevice::GetSystemDevice()->mVertexDecs->mDecs[declaration]);
    d3d->SetStreamSource(0, stream, 0, stride);
    ID3DXEffect* effect = gSquadEffect;
    effect->SetTechnique(technique);
    UINT passes = 0;
    effect->Begin(&passes, 0);
    for (UINT pass = 0; pass < passes; ++pass)
    {
        effect->BeginPass(pass);
        // Effect parameters must be set before DrawWithEffect is called, since nothing commits
        // changes between BeginPass and this draw.
        DrawIndexed(d3d, draw);
        effect->EndPass();
    }
    effect->End();
}

void DrawFixedFunction(IDirect3DDevice9* d3d, IDirect3DVertexBuffer9* stream, u32 stride,
                       const TIndexedDraw& draw)
{
    d3d->SetStreamSource(0, stream, 0, stride);
    d3d->SetFVF(FIXED_FUNCTION_FVF);
    DrawIndexed(d3d, draw);
}

void SetIndicesOf(IDirect3DDevice9* d3d, const TIndexRange* range)
{
    IDirect3DIndexBuffer9* mIndexBuffer = range->mStore->mIndexBuffer;
    VASSERT(mIndexBuffer);
    d3d->SetIndices(mIndexBuffer);
}

CSquadStreams::CSquadStreams(CVDevice* device, IDirect3DVertexBuffer9* streamA,
                             IDirect3DVertexBuffer9* streamB, u32 floats, u32 manVertices,
                             bool shadow, u32 mostMen)
    : mDevice(device), mStreamA(streamA), mStreamB(streamB), mFloats(floats),
      mManVertices(manVertices), mShadow(shadow && streamB != nullptr), mMostMen(mostMen)
{
}

u32 CSquadStreams::Room(u32 cursor) const
{
    return std::min((SQUAD_VOXTAR_BUFFER_VERTICES - cursor) / mManVertices, mMostMen);
}

bool CSquadStreams::Start(u32 wanted)
{
    mDevice->mSquadStreamCursor = 0;
    mCapacity = Room(0);
    return Lock(D3DLOCK_DISCARD, wanted);
}

bool CSquadStreams::Next(u32 drawn, u32 wanted)
{
    // With a buffer of 1000 vertices and men of 300, a first batch of two men moves the cursor to
    // 600, where one more fits. After him it stands at 900 with no room left, so the batch wraps
    // to vertex 0; the discard gives fresh memory while the device may still be reading the old
    // vertices.
    u32& cursor = mDevice->mSquadStreamCursor;
    cursor += mManVertices * drawn;
    mCapacity = Room(cursor);
    if (mCapacity == 0)
    {
        cursor = 0;
        mCapacity = Room(0);
        return Lock(D3DLOCK_DISCARD, wanted);
    }
    return Lock(cursor == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE, wanted);
}

bool CSquadStreams::Lock(DWORD flags, u32 wanted)
{
    // Only this many men are locked, while Capacity() can be larger: a writer has to stop at the
    // lower of Capacity() and wanted.
    const u32 men = std::min(mCapacity, wanted);
    if (men == 0 || mFailed)
    {
        return !mFailed;
    }
    const u32 cursor = mDevice->mSquadStreamCursor;
    const u32 strideA = mFloats * 4;
    mBaseA = LockBytes(mStreamA, cursor * strideA, men * mManVertices * strideA, flags);
    mBaseB = nullptr;
    mKept = false;
    if (mBaseA != nullptr && mShadow && squad_shadow::Keeping())
    {
        mBaseB = reinterpret_cast<u8*>(squad_shadow::KeepVertices(men * mManVertices));
        mKept = true;
    }
    else if (mBaseA != nullptr && mShadow)
    {
        mBaseB = LockBytes(mStreamB, cursor * SQUAD_STREAM_B_STRIDE,
                           men * mManVertices * SQUAD_STREAM_B_STRIDE, flags);
        if (mBaseB == nullptr)
        {
            // Stream A is given back when B fails, so that a failed batch leaves nothing locked
            // and Unlock has nothing to do.
            mStreamA->Unlock();
            mBaseA = nullptr;
        }
    }
    mFailed = mBaseA == nullptr;
    mLocked = !mFailed;
    return !mFailed;
}

void CSquadStreams::Unlock()
{
    if (!mLocked)
    {
        return;
    }
    mStreamA->Unlock();
    // Kept copies were written to the keeper's memory and stream B was never locked for them.
    if (mBaseB != nullptr && !mKept)
    {
        mStreamB->Unlock();
    }
    mLocked = false;
}

u32 CSquadStreams::Cursor() const
{
    return mDevice->mSquadStreamCursor;
}

float* CSquadStreams::VerticesA(u32 m) const
{
    const u32 first = mDevice->mSquadStreamCursor + m * mManVertices;
    return reinterpret_cast<float*>(mBaseA + static_cast<size_t>(first) * mFloats * 4);
}

float* CSquadStreams::VerticesB(u32 m) const
{
    if (mBaseB == nullptr)
    {
        return nullptr;
    }
    // The keeper's room starts at the batch's first man.
    const u32 first = (mKept ? 0 : mDevice->mSquadStreamCursor) + m * mManVertices;
    return reinterpret_cast<float*>(mBaseB + static_cast<size_t>(first) * SQUAD_STREAM_B_STRIDE);
}

void CSquadStreams::CheckEnd(const float* end) const
{
    const u8* fp = reinterpret_cast<const u8*>(end);
    const u8* testPtr = mBaseA;
    VASSERT(fp <= testPtr + SQUAD_VOXTAR_BUFFER_VERTICES * SQUAD_STREAM_A_STRIDE);
}
} // namespace squad_draw
