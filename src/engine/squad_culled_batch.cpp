// A batch's culled index lists (squad_culled_batch.h).
#include "engine/squad_culled_batch.h"

#include "engine/addon_mesh.h"
#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/squad.h"
#include "platform/aligned_allocator.h"

#include <cstring>

using squad_draw::TIndexedDraw;

namespace squad_cull
{
namespace
{
// Packs the indices of each man's or part's kept triangles into one of two fixed arrays, one for
// the body draw and one for its shadow copy, then copies the list into the device's index stream
// and points the draw at it. The arrays are shared by all batches, so a list lasts only until the
// next batch is written. Where the stream cannot take a list, the whole draw stands. The slack
// takes the spill of the last triangle, which is stored as four indices though it counts for
// three.
alignas(CACHE_LINE_BYTES) u16 gCulledIndices[SQUAD_INDEX_STREAM_INDICES + CULLED_INDEX_SLACK];
alignas(CACHE_LINE_BYTES) u16 gShadowCulledIndices[SQUAD_INDEX_STREAM_INDICES + CULLED_INDEX_SLACK];

// The shadow copy's draw of the batch whose copy the hook draws now, through the index stream,
// and the view it was culled for.
struct TShadowCopyDraw
{
    // Set by UploadCopy and holds for one copy; while false, DrawShadowCopy draws every triangle.
    bool pending = false;
    TCullView view;
    TIndexedDraw draw{};
};
TShadowCopyDraw gShadowCopyDraw;

// Takes a list into the index stream and points the draw at it; false when it cannot.
bool Send(CVDevice* device, const TCulledList& list, TIndexedDraw* draw)
{
    IDirect3DIndexBuffer9* stream = list.active ? device->SquadIndexStream() : nullptr;
    if (stream == nullptr)
    {
        return false;
    }
    if (list.count == 0)
    {
        // Every triangle culled: nothing to draw (a lock of no bytes would take the whole
        // buffer).
        draw->triangles = 0;
        return true;
    }
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // The stream fills from front to back. NOOVERWRITE promises not to touch indices that earlier
    // draws may still read, so going back to 0 needs DISCARD, which gives fresh storage. In a
    // stream of 60 with the cursor at 50, a list of 9 goes in at 50 and a list of 12 starts again
    // at 0.
    if (device->mSquadIndexCursor + list.count > SQUAD_INDEX_STREAM_INDICES)
    {
        device->mSquadIndexCursor = 0;
        flags = D3DLOCK_DISCARD;
    }
    const u32 start = device->mSquadIndexCursor;
    void* data = nullptr;
    if (FAILED(stream->Lock(start * sizeof(u16), list.count * sizeof(u16), &data, flags)) ||
        data == nullptr)
    {
        return false;
    }
    memcpy(data, list.indices, list.count * sizeof(u16));
    stream->Unlock();
    device->mD3DDevice->SetIndices(stream);
    device->mSquadIndexCursor = start + list.count;
    // Only the start and the triangle count change; the vertex side of the draw stays the
    // caller's, because the list's indices are numbered as in the replicated range.
    draw->startIndex = start;
    draw->triangles = list.count / 3;
    return true;
}

// The whole draw of a kept batch of men of the slot (-1 the bodies) from the cursor.
TIndexedDraw WholeDraw(const CVSquad& squad, s32 slot, u32 cursor, u32 men)
{
    if (slot < 0)
    {
        return squad_draw::ManBatchDraw(cursor, squad.mNumVertices, squad.mIndexRange->mStart,
                                        squad.mNumTriangles, men);
    }
    const TAddonMesh* addon = squad.mAttachments[slot];
    return squad_draw::ManBatchDraw(cursor, AddonVertexCount(addon), addon->mIndexRange->mStart,
                                    AddonTriangleCount(addon), men);
}
} // namespace

CCulledBatch::CCulledBatch(const TCullView* view, const TCullView* shadowView,
                           const TIndexRange* range, u32 manVertices)
    : mRange(range), mManVertices(manVertices)
{
    // A range no longer than the stream means that its culled list fits once the cursor is back at
    // 0.
    const bool fits =
        gSquadCullBackFaces != 0 && range != nullptr && range->mCount <= SQUAD_INDEX_STREAM_INDICES;
    mBody = {view, gCulledIndices, 0, fits && view != nullptr && view->active};
    mShadow = {shadowView, gShadowCulledIndices, 0,
               fits && shadowView != nullptr && shadowView->active && gSquadShadowHook != nullptr};
}

// Once planes are missing, both lists stay off for the rest of the batch, since a partial list
// would leave that man out of the draw.
bool CCulledBatch::Ready()
{
    if (Active() && mPlanes == nullptr)
    {
        // A pose without planes: no man of the batch is culled.
        mBody.active = false;
        mShadow.active = false;
    }
    return Active();
}

template <typename TWrite> void CCulledBatch::Add(u32 m, TWrite write)
{
    // With 100 vertices a man, index 7 of man 2 becomes 207.
    const u32 base = m * mManVertices;
    for (TCulledList* list : {&mBody, &mShadow})
    {
        if (list->active)
        {
            list->count += write(*list->view, list == &mShadow, base, list->indices + list->count);
        }
    }
}

void CCulledBatch::AddMan(const squad_draw::TPlacement& placement, u32 m)
{
    if (!Ready())
    {
        return;
    }
    // The shadow copies stand on height 0, so their facing is tested there, while the body keeps
    // its real height.
    squad_draw::TPlacement flat = placement;
    flat.y = 0.0f;
    Add(m,
        [&](const TCullView& view, bool shadow, u32 base, u16* out)
        {
            return shadow ? WriteFacingCorners(view, *mPlanes, flat, base, out)
                          : WriteFacingTriangles(view, *mPlanes, placement, base, out);
        });
}

void CCulledBatch::AddPart(const CVMatrix43& world, float groundY, u32 m)
{
    if (!Ready())
    {
        return;
    }
    // Takes off only the ground's height: a part at 12.5 over ground at 11 is tested at 1.5.
    CVMatrix43 flat = world;
    flat.m[3][1] -= groundY;
    Add(m,
        [&](const TCullView& view, bool shadow, u32 base, u16* out)
        {
            return shadow ? WriteFacingCornersOf(view, *mPlanes, flat, base, out)
                          : WriteFacingTrianglesOf(view, *mPlanes, world, base, out);
        });
}

// Must run before TakeDraw, which zeroes both counts: an active list with no indices reads as
// every triangle culled, and the copy would not be drawn.
void CCulledBatch::DrawShadow(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot,
                              const TIndexedDraw& whole, bool kept)
{
    if (gSquadShadowHook == nullptr)
    {
        return;
    }
    ++gRenderStats[eRenderStatShadowBatches];
    const bool culled =
        mShadow.active && CVDevice::GetSystemDevice()->SquadIndexStream() != nullptr;
    if (kept)
    {
        squad_shadow::TCulledCopy copy{};
        if (culled)
        {
            // The copy points into the shared array, so its indices hold only until the next batch
            // is written.
            copy = {mShadow.indices, mShadow.count, *mShadow.view};
        }
        squad_shadow::KeepBatch(squad, men, slot, true, culled ? &copy : nullptr);
        return;
    }
    CVDevice* device = CVDevice::GetSystemDevice();
    const bool culledCopy = UploadCopy(device, mShadow, whole);
    gSquadShadowHook(squad, streamB, men, slot);
    gShadowCopyDraw.pending = false;
    if (culledCopy)
    {
        // Send left the index stream bound, so the replicated range is put back for the draws that
        // follow.
        squad_draw::SetIndicesOf(device->mD3DDevice, mRange);
    }
}

// On false the draw is unchanged and the caller draws it whole; on true it may hold zero
// triangles.
bool CCulledBatch::TakeDraw(CVDevice* device, TIndexedDraw* draw)
{
    const bool culled = mBody.active && Send(device, mBody, draw);
    mBody.count = 0;
    mShadow.count = 0;
    return culled;
}

bool CCulledBatch::UploadCopy(CVDevice* device, const TCulledList& list, const TIndexedDraw& whole)
{
    gShadowCopyDraw.draw = whole;
    gShadowCopyDraw.pending = Send(device, list, &gShadowCopyDraw.draw);
    if (gShadowCopyDraw.pending)
    {
        // Kept by value, as the list only points at its view.
        gShadowCopyDraw.view = *list.view;
    }
    return gShadowCopyDraw.pending;
}

void DrawShadowCopy(IDirect3DDevice9* d3d, const TIndexRange* range, const TIndexedDraw& whole)
{
    IDirect3DIndexBuffer9* stream = CVDevice::GetSystemDevice()->SquadIndexStream();
    // The list is right only for the view it was culled in, so the device's present transforms and
    // cull mode must give exactly the same factors.
    if (gShadowCopyDraw.pending && stream != nullptr && SameView(gShadowCopyDraw.view, ViewOf(d3d)))
    {
        if (gShadowCopyDraw.draw.triangles != 0)
        {
            d3d->SetIndices(stream);
            squad_draw::DrawIndexed(d3d, gShadowCopyDraw.draw);
        }
        return;
    }
    squad_draw::SetIndicesOf(d3d, range);
    squad_draw::DrawIndexed(d3d, whole);
}
} // namespace squad_cull

namespace squad_shadow
{
// The whole draw is taken from the present stream cursor, so the batch's vertices must start
// there. The copy stays pending until ForgetCulledCopy.
bool SendCulledCopy(const CVSquad& squad, u32 men, s32 slot, const TCulledCopy& copy)
{
    CVDevice* device = CVDevice::GetSystemDevice();
    const squad_cull::TCulledList list{&copy.view, const_cast<u16*>(copy.indices), copy.count,
                                       true};
    return squad_cull::CCulledBatch::UploadCopy(
        device, list, squad_cull::WholeDraw(squad, slot, device->mSquadStreamCursor, men));
}

void ForgetCulledCopy()
{
    // Otherwise a later copy under the same view would be drawn with this batch's list.
    squad_cull::gShadowCopyDraw.pending = false;
}
} // namespace squad_shadow
