// The squads' shadow batches kept for one visit to the shadow texture.
//
// Each batch the shadow hook would draw switches the render target to the shadow texture and
// back, and the software rasteriser flushes at every switch. While batches are kept, the squad
// renderer writes a batch's shadow copy into the keeper instead of stream B and hands the keeper
// what the hook's redraw reads (the culled copy's indices and view, the effect's skin matrices,
// the index buffer and the render states in force); DrawKept then draws every kept batch
// through the hook's own set-up in one visit, each as it would have been drawn at once. The
// shadow texture takes one colour, so the batches' order within the squads' pass leaves its
// texels as they are.
#pragma once

#include "engine/squad.h"
#include "engine/squad_cull.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

#include <vector>

namespace squad_shadow
{
// The render states a kept batch is drawn with (those the shadow pass does not set itself).
constexpr u32 KEPT_RENDER_STATES = 9;
constexpr u32 KEPT_STAGE_STATES = 6;

struct TKeptStates
{
    DWORD render[KEPT_RENDER_STATES];
    DWORD stage[KEPT_STAGE_STATES];
};

TKeptStates CaptureStates(IDirect3DDevice9* d3d);
void RestoreStates(IDirect3DDevice9* d3d, const TKeptStates& states);

// A batch's culled shadow copy: its kept indices and the view they were culled for.
struct TCulledCopy
{
    const u16* indices;
    u32 count;
    squad_cull::TCullView view;
};

// True between StartKeeping and DrawKept.
bool Keeping();
// From now on the hook's batches are kept (a batch already kept is forgotten).
void StartKeeping();
// Room for the shadow copies of a batch about to be written; null when nothing is kept.
float* KeepVertices(u32 vertices);
// The batch written since the last KeepVertices (or one without copies of its own, for the
// effect's attachments): slot -1 the bodies, culled its culled copy or null.
void KeepBatch(CVSquad* squad, u32 men, s32 slot, bool copies, const TCulledCopy* culled);
// The effect's skin matrices and variant vectors of the next kept attachment batch.
void KeepSkins(const D3DXMATRIX* matrices, const D3DXVECTOR4* tweaks, u32 count);
u32 KeptBatches();
// Stops keeping and forgets the kept batches undrawn.
void StopKeeping();
// Draws the kept batches through the hook (set up as for one of its own calls, on the shadow
// texture already) and stops keeping; the render states are left as they were.
void DrawKept(TSquadShadowHook draw);

// The squad renderer's side of a kept batch's redraw (slot -1 the bodies, 0 or 1 an attachment
// placed on the processor): its culled copy taken into the device's index stream for the hook's
// redraw (false when the copy draws the whole range), and forgotten after it.
bool SendCulledCopy(const CVSquad& squad, u32 men, s32 slot, const TCulledCopy& copy);
void ForgetCulledCopy();
} // namespace squad_shadow
