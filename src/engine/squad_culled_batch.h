// A batch's culled index lists: the triangles of the men written into the squad streams that the
// camera's view does not cull (the batch's draw) and those that the shadow view does not cull
// (its shadow copy's draw), gathered man by man as the men are written and sent through the
// device's index stream in place of the whole replicated index range. Bodies and the weapons and
// shields placed on the processor (squad_render.cpp, squad_attachments.cpp) gather them alike;
// the hook's redraw of a batch's shadow copy (or the shadow keeper's, for a kept batch) draws
// the copy's list while it was culled for the transforms the hook has set.
#pragma once

#include "engine/squad_cull.h"
#include "engine/squad_draw.h"
#include "engine/squad_shadow_keeper.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

class CVDevice;
class CVSquad;
struct TIndexRange;

namespace squad_cull
{
// One view's kept indices of a batch.
struct TCulledList
{
    const TCullView* view = nullptr;
    u16* indices = nullptr;
    u32 count = 0;
    bool active = false;
};

class CCulledBatch
{
public:
    // A batch of men of manVertices vertices each, drawn whole from range. A list is inactive
    // without a view that culls, or where the range could outgrow the lists (and so, for the
    // shadow copy, without a shadow hook).
    CCulledBatch(const TCullView* view, const TCullView* shadowView, const TIndexRange* range,
                 u32 manVertices);

    bool Active() const { return mBody.active || mShadow.active; }
    bool BodyActive() const { return mBody.active; }
    void SetPlanes(const CPosePlanes* planes) { mPlanes = planes; }

    // The body man written at place m of the batch (his shadow copy standing on height 0).
    void AddMan(const squad_draw::TPlacement& placement, u32 m);
    // The rigid part placed by world at place m (its shadow copy groundY lower).
    void AddPart(const CVMatrix43& world, float groundY, u32 m);

    // Hands the batch of men (whole, the draw of its whole range) to the shadow hook, or to the
    // keeper when kept: with its culled copy while there is one. After a culled copy drawn at
    // once the range's indices are set again.
    void DrawShadow(CVSquad* squad, IDirect3DVertexBuffer9* streamB, u32 men, s32 slot,
                    const squad_draw::TIndexedDraw& whole, bool kept);
    // Takes the batch draw's kept triangles into the index stream and points the draw at them;
    // false when it cannot (the draw then keeps the whole range). The lists are cleared for the
    // next batch either way.
    bool TakeDraw(CVDevice* device, squad_draw::TIndexedDraw* draw);

    // Takes a shadow copy's culled list into the index stream for the hook's redraw; false when
    // the copy draws the whole range.
    static bool UploadCopy(CVDevice* device, const TCulledList& list,
                           const squad_draw::TIndexedDraw& whole);

private:
    // Whether a man's triangles are gathered (a batch without planes gathers none).
    bool Ready();
    // The man at place m into each active list: write(view, shadow, base, out) writes his
    // triangles that the view keeps and gives their count.
    template <typename TWrite> void Add(u32 m, TWrite write);

    const CPosePlanes* mPlanes = nullptr;
    const TIndexRange* mRange;
    u32 mManVertices;
    TCulledList mBody;
    TCulledList mShadow;
};

// The hook's redraw of a batch's shadow copy: its culled list while one is pending for the
// transforms now set, else the whole draw from range.
void DrawShadowCopy(IDirect3DDevice9* d3d, const TIndexRange* range,
                    const squad_draw::TIndexedDraw& whole);
} // namespace squad_cull
