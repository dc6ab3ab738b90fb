/*
 * Records squad batches as they are drawn, with the vertex copies, skins, culled indices and
 * device states they used, and later replays them through a callback. While keeping is on,
 * KeepVertices and KeepSkins append a batch's data to shared arrays, and KeepBatch then ties the
 * newest ranges to one record. DrawKept uploads the copies into stream B in windows, sets up each
 * batch, calls the callback and puts the device back. The records refer to the arrays by offset,
 * so arrays and records are only emptied together, in Forget.
 */
#include "engine/squad_shadow_keeper.h"

#include "engine/device.h"
#include "engine/squad_effect.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace squad_shadow
{
namespace
{
// CaptureStates and RestoreStates walk this table by index, so a value in TKeptStates has meaning
// only through its position here.
constexpr D3DRENDERSTATETYPE RENDER_STATES[KEPT_RENDER_STATES] = {
    D3DRS_CULLMODE,         D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,        D3DRS_BLENDOP,          D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,        D3DRS_ZWRITEENABLE,     D3DRS_COLORWRITEENABLE};
constexpr D3DTEXTURESTAGESTATETYPE STAGE_STATES[KEPT_STAGE_STATES] = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};

struct TKeptBatch
{
    CVSquad* squad;
    u32 men;
    s32 slot;
    u32 firstVertex;
    u32 vertices; // 0: the batch draws from buffers of its own
    bool culled;
    // Offset into the keeper's index array rather than a pointer, because that array may move as
    // later batches add to it.
    u32 firstIndex;
    u32 indexCount;
    squad_cull::TCullView view;
    u32 firstSkin;
    u32 skins;
    IDirect3DIndexBuffer9* indices; // a reference held until the batch is drawn
    TKeptStates states;
};

// The kept shadow copies: grown without clearing what is added, since the squad renderer writes
// every vertex of the room it takes for a batch, as it does into a discarded stream B.
class CKeptFloats
{
public:
    // Room for count more floats at the end.
    float* Grow(size_t count)
    {
        if (mSize + count > mCapacity)
        {
            // At least doubling keeps repeated growth cheap: with 900 of 1000 floats used, asking
            // for 200 more gives max(1100, 2000) = 2000.
            const size_t capacity = std::max(mSize + count, mCapacity * 2);
            std::unique_ptr<float[]> grown = std::make_unique_for_overwrite<float[]>(capacity);
            if (mSize != 0)
            {
                memcpy(grown.get(), mData.get(), mSize * sizeof(float));
            }
            mData = std::move(grown);
            mCapacity = capacity;
        }
        float* room = mData.get() + mSize;
        mSize += count;
        return room;
    }
    const float* Data() const { return mData.get(); }
    size_t Size() const { return mSize; }
    // Keeps the allocation, so the next round of keeping reuses the capacity already reached.
    void Clear() { mSize = 0; }

private:
    std::unique_ptr<float[]> mData;
    size_t mSize = 0;
    size_t mCapacity = 0;
};

struct TKeeper
{
    bool keeping = false;
    CKeptFloats vertices;
    u32 batchFirst = 0;
    u32 batchVertices = 0;
    std::vector<u16> indices;
    std::vector<D3DXMATRIX> skins;
    std::vector<D3DXVECTOR4> tweaks;
    // Skins added by the last KeepSkins and not yet claimed by a KeepBatch.
    u32 pendingSkins = 0;
    std::vector<TKeptBatch> batches;
};
TKeeper gKeeper;

void Forget()
{
    for (TKeptBatch& batch : gKeeper.batches)
    {
        if (batch.indices != nullptr)
        {
            // Balances the reference GetIndices added in KeepBatch, so this must run before the
            // records are cleared.
            batch.indices->Release();
        }
    }
    gKeeper.batches.clear();
    gKeeper.vertices.Clear();
    gKeeper.indices.clear();
    gKeeper.skins.clear();
    gKeeper.tweaks.clear();
    gKeeper.batchFirst = 0;
    gKeeper.batchVertices = 0;
    gKeeper.pendingSkins = 0;
}

// Takes the kept copies from first on into stream B, as many as it holds; the vertices taken.
u32 Upload(IDirect3DVertexBuffer9* stream, u32 first)
{
    const u32 kept = static_cast<u32>(gKeeper.vertices.Size() / SQUAD_SHADOW_FLOATS);
    // The window may end in the middle of a batch; DrawKept notices this and starts a new window
    // at that batch.
    const u32 count = std::min(kept - first, SQUAD_STREAM_VERTICES);
    void* data = nullptr;
    // Returning 0 makes the window empty, so the caller skips the batch instead of drawing stale
    // vertices.
    if (stream == nullptr || count == 0 ||
        FAILED(stream->Lock(0, count * SQUAD_STREAM_B_STRIDE, &data, D3DLOCK_DISCARD)) ||
        data == nullptr)
    {
        return 0;
    }
    // The source is addressed in floats and the size in bytes, so one stream B vertex has to be
    // exactly SQUAD_SHADOW_FLOATS floats.
    memcpy(data, gKeeper.vertices.Data() + static_cast<size_t>(first) * SQUAD_SHADOW_FLOATS,
           static_cast<size_t>(count) * SQUAD_STREAM_B_STRIDE);
    stream->Unlock();
    return count;
}
} // namespace

TKeptStates CaptureStates(IDirect3DDevice9* d3d)
{
    TKeptStates states{};
    for (u32 i = 0; i < KEPT_RENDER_STATES; ++i)
    {
        d3d->GetRenderState(RENDER_STATES[i], &states.render[i]);
    }
    for (u32 i = 0; i < KEPT_STAGE_STATES; ++i)
    {
        d3d->GetTextureStageState(0, STAGE_STATES[i], &states.stage[i]);
    }
    return states;
}

void RestoreStates(IDirect3DDevice9* d3d, const TKeptStates& states)
{
    for (u32 i = 0; i < KEPT_RENDER_STATES; ++i)
    {
        d3d->SetRenderState(RENDER_STATES[i], states.render[i]);
    }
    for (u32 i = 0; i < KEPT_STAGE_STATES; ++i)
    {
        d3d->SetTextureStageState(0, STAGE_STATES[i], states.stage[i]);
    }
}

bool Keeping()
{
    return gKeeper.keeping;
}

void StartKeeping()
{
    Forget();
    gKeeper.keeping = true;
}

void StopKeeping()
{
    Forget();
    gKeeper.keeping = false;
}

// Null means nothing is being kept. Otherwise the caller must fill the whole room before the next
// call, and the range is remembered for the KeepBatch that follows with copies set.
float* KeepVertices(u32 vertices)
{
    if (!gKeeper.keeping)
    {
        return nullptr;
    }
    gKeeper.batchFirst = static_cast<u32>(gKeeper.vertices.Size() / SQUAD_SHADOW_FLOATS);
    gKeeper.batchVertices = vertices;
    return gKeeper.vertices.Grow(static_cast<size_t>(vertices) * SQUAD_SHADOW_FLOATS);
}

void KeepSkins(const D3DXMATRIX* matrices, const D3DXVECTOR4* tweaks, u32 count)
{
    // Matrices and tweaks grow by the same count, so one firstSkin indexes both.
    gKeeper.skins.insert(gKeeper.skins.end(), matrices, matrices + count);
    gKeeper.tweaks.insert(gKeeper.tweaks.end(), tweaks, tweaks + count);
    gKeeper.pendingSkins = count;
}

void KeepBatch(CVSquad* squad, u32 men, s32 slot, bool copies, const TCulledCopy* culled)
{
    IDirect3DDevice9* d3d = CVDevice::GetSystemDevice()->mD3DDevice;
    TKeptBatch batch{};
    batch.squad = squad;
    batch.men = men;
    batch.slot = slot;
    batch.firstVertex = copies ? gKeeper.batchFirst : 0;
    batch.vertices = copies ? gKeeper.batchVertices : 0;
    batch.culled = culled != nullptr;
    if (culled != nullptr)
    {
        batch.firstIndex = static_cast<u32>(gKeeper.indices.size());
        batch.indexCount = culled->count;
        batch.view = culled->view;
        // The indices are copied, so the caller's array need not outlive this call.
        gKeeper.indices.insert(gKeeper.indices.end(), culled->indices,
                               culled->indices + culled->count);
    }
    batch.skins = gKeeper.pendingSkins;
    // The pending skins are the last ones in the array: with 40 held and 12 added, the size is 52
    // and the batch starts at 40. Resetting the count afterwards stops a later batch without skins
    // from claiming them again.
    batch.firstSkin = static_cast<u32>(gKeeper.skins.size()) - gKeeper.pendingSkins;
    gKeeper.pendingSkins = 0;
    d3d->GetIndices(&batch.indices);
    batch.states = CaptureStates(d3d);
    gKeeper.batches.push_back(batch);
}

u32 KeptBatches()
{
    return static_cast<u32>(gKeeper.batches.size());
}

void DrawKept(TSquadShadowHook draw)
{
    // From here KeepVertices returns null, so a callback that reaches it cannot move or extend the
    // copies being replayed.
    gKeeper.keeping = false;
    CVDevice* device = CVDevice::GetSystemDevice();
    IDirect3DDevice9* d3d = device->mD3DDevice;
    const TKeptStates before = CaptureStates(d3d);
    IDirect3DIndexBuffer9* indicesBefore = nullptr;
    d3d->GetIndices(&indicesBefore);
    const u32 cursorBefore = device->mSquadStreamCursor;
    IDirect3DVertexBuffer9* stream = device->mSquadStreamB;
    u32 uploadedFirst = 0;
    u32 uploadedEnd = 0;
    for (const TKeptBatch& batch : gKeeper.batches)
    {
        // Uploads only when the batch is not wholly inside the current window. If the stream held
        // 1000 vertices and batches had 600, 300 and 400, the first upload would cover 0 to 1000
        // and serve two batches; the third, at 900 to 1300, would start a new window at 900.
        if (batch.vertices != 0 &&
            (batch.firstVertex < uploadedFirst ||
             batch.firstVertex + batch.vertices > uploadedEnd))
        {
            uploadedFirst = batch.firstVertex;
            uploadedEnd = uploadedFirst + Upload(stream, uploadedFirst);
            // Still not covered after starting at its own first vertex: the lock failed or the
            // batch is larger than the stream, so it is left out.
            if (batch.firstVertex + batch.vertices > uploadedEnd)
            {
                continue;
            }
        }
        // The cursor is relative to the window: a batch at 600 in a window starting at 0 gets 600,
        // and one that opens a window gets 0.
        device->mSquadStreamCursor = batch.firstVertex - uploadedFirst;
        RestoreStates(d3d, batch.states);
        d3d->SetIndices(batch.indices);
        if (batch.skins != 0 && gSquadEffect != nullptr)
        {
            gSquadEffect->SetMatrixArray(gSquadEffectHandles.mSkinMatrix,
                                         &gKeeper.skins[batch.firstSkin], batch.skins);
            gSquadEffect->SetVectorArray(gSquadEffectHandles.mTweakArray,
                                         &gKeeper.tweaks[batch.firstSkin], batch.skins);
        }
        if (batch.culled)
        {
            // A batch culled down to nothing has no element to point at, yet its empty copy is
            // still sent so that it counts as culled.
            const u16* indices =
                batch.indexCount != 0 ? &gKeeper.indices[batch.firstIndex] : nullptr;
            SendCulledCopy(*batch.squad, batch.men, batch.slot,
                           TCulledCopy{indices, batch.indexCount, batch.view});
        }
        draw(batch.squad, batch.vertices != 0 ? stream : nullptr, batch.men, batch.slot);
        // Done after every draw, so that an unculled batch does not follow with the previous
        // batch's copy still set.
        ForgetCulledCopy();
    }
    RestoreStates(d3d, before);
    d3d->SetIndices(indicesBefore);
    if (indicesBefore != nullptr)
    {
        // GetIndices added this reference; it is dropped only after the buffer is bound again.
        indicesBefore->Release();
    }
    device->mSquadStreamCursor = cursorBefore;
    // Comes last because the loop reads the arrays and binds index buffers whose references the
    // records hold.
    Forget();
}
} // namespace squad_shadow
