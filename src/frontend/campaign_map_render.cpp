// The campaign map's frame: the camera and its projection, the pick of the pixel under the
// pointer, the map (its model, or the terrain mesh with the painted map), the glowing ribbon
// along the selected area's boundary, the quest markers of the areas and the drifting clouds.
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/matrix43.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "frontend/campaign_map_view.h"
#include "kernel/fast_math.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "ui/ui_manager.h"

#include <cmath>
#include <cstring>

namespace
{
// Render sets up the zoom, camera and projection, finds the ground under the pointer, then draws
// the map first and the ribbon, markers and clouds over it. A map pixel (x, y) stands at world (x,
// height, -y), so map rows run towards negative z. The ribbon and the clouds fill the same vertex
// buffer in turn, so one must have unlocked and drawn it before the other locks it. Ribbon and
// clouds leave depth writing switched on again for what follows. CreateClouds fills the sky once
// and UpdateClouds moves the clouds one step per call, independent of drawing.
constexpr DWORD GAMEVIEW_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Three rows of axes followed by the position, the layout DrawModelAt also builds.
constexpr float MODEL_IDENTITY[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// The ribbon: its height, and its seven waves of red running round the boundary.
constexpr float RIBBON_HEIGHT = 2.0f;
// Seven full turns of 360 degrees. A whole number of turns makes the colours meet where the ribbon
// closes.
constexpr float RIBBON_DEGREES = 2520.0f;
constexpr float RIBBON_WAVE_SPEED = 1.7f;
constexpr float RIBBON_RED_SCALE = 33.0f;
// Two triangles for the band's rectangle, times two windings.
constexpr u32 TRIANGLES_PER_BAND = 4;
// Markers: the animation phase of each area, and the offset of two markers side by side.
constexpr u32 BATTLE_PHASE_MS = 7133;
constexpr u32 INFO_PHASE_MS = 11323;
constexpr float MS_PER_SECOND = 1000.0f;
constexpr float PAIR_OFFSET = 2.0f;
constexpr float GLOW_PULSE = 0.5f;
// Clouds: where they are made and replaced, their sizes, speeds and atlas cells.
constexpr s32 CLOUD_MARGIN = 100;
constexpr s32 CLOUD_HEIGHT_BASE = 40;
constexpr u32 CLOUD_HEIGHT_SPREAD = 4;
constexpr float CLOUD_SIZE_BASE = 5.0f;
constexpr float CLOUD_SIZE_STEP = 0.02f;
constexpr float CLOUD_SPEED_BASE = 0.1f;
constexpr float CLOUD_SPEED_DIVISOR = 3000.0f;
constexpr u32 CLOUD_BYTE = 256;
constexpr u32 CLOUD_KINDS = 7;
// This kind's cell is two rows high: it starts at (0, 0.25) and reaches down to 0.75, which is why
// no other kind starts at (0, 0.5).
constexpr s32 CLOUD_TALL_KIND = 2;
constexpr float CLOUD_CELL_WIDTH = 0.5f;
constexpr float CLOUD_CELL_HEIGHT = 0.25f;
constexpr float CLOUD_CELL_U[CLOUD_KINDS] = {0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f};
constexpr float CLOUD_CELL_V[CLOUD_KINDS] = {0.0f, 0.0f, 0.25f, 0.25f, 0.5f, 0.75f, 0.75f};
constexpr u32 CLOUD_VERTICES = 6;
constexpr u32 WHITE = 0xFFFFFFFFu;
constexpr u32 RED_SHIFT = 16;

// The field order must follow GAMEVIEW_FVF: position, diffuse colour, then one pair of texture
// coordinates. The vertices are copied into the buffer byte for byte.
struct TViewVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};
static_assert(sizeof(TViewVertex) == GAMEVIEW_VERTEX_SIZE, "the view's vertex");

// The 8 neighbours of a pixel in the order the boundary walk tries them.
constexpr s32 NEIGHBOURS[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

float PixelHeight(s32 x, s32 y)
{
    // Pixels outside the map count as height 0, so callers need no range check.
    if (x < 0 || y < 0 || x >= gCampaign->mWidth || y >= gCampaign->mHeight)
    {
        return 0.0f;
    }
    const float height = gCampaign->mHeights[size_t(y) * size_t(gCampaign->mWidth) + size_t(x)];
    // Without a map model the heights are the heights image's values, which the ground is
    // drawn scaled by.
    return gCampaign->HasMapModel() ? height : height * GAMEVIEW_HEIGHT_SCALE;
}

void SetModelTime(GrannyMesh* mesh, u32 milliseconds)
{
    mesh->mTime = float(milliseconds) / MS_PER_SECOND;
}

void DrawModelAt(GrannyMesh* mesh, float x, float y, float z, float scaleX, float scaleZ)
{
    // x and z are scaled separately while the height stays at 1; the last three numbers are the
    // position.
    const float world[12] = {scaleX, 0, 0, 0, 1, 0, 0, 0, scaleZ, x, y, z};
    mesh->Render(world, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
}

// A cloud at (x, y) with its height, size, speed and kind drawn in that order.
TCampaignCloud NewCloud(float x, float y, bool heightDrawn, float height)
{
    TCampaignCloud cloud;
    cloud.x = x;
    cloud.height =
        heightDrawn ? height : float(CLOUD_HEIGHT_BASE + s32(GameRandom() % CLOUD_HEIGHT_SPREAD));
    cloud.y = y;
    // Half sizes run from 5 to 10.1 (5 + 255 * 0.02) and speeds from 0.1 to 0.185 (0.1 + 255 /
    // 3000).
    cloud.halfSize = CLOUD_SIZE_BASE + float(GameRandom() % CLOUD_BYTE) * CLOUD_SIZE_STEP;
    cloud.speed = CLOUD_SPEED_BASE + float(GameRandom() % CLOUD_BYTE) / CLOUD_SPEED_DIVISOR;
    cloud.kind = s32(GameRandom() % CLOUD_KINDS);
    if (cloud.kind == CLOUD_TALL_KIND)
    {
        cloud.halfSize *= 2.0f;
    }
    return cloud;
}
} // namespace

void CUIGameView::Render(s32)
{
    IDirect3DDevice9* d3d = gUIManager != nullptr ? gUIManager->D3D() : nullptr;
    CVDevice* device = CVDevice::GetSystemDevice();
    if (!HasCampaign() || !IsVisible())
    {
        return;
    }
    // Clamped before PlaceCamera, so the camera is not placed with a zoom out of range. If the
    // limits ever crossed, the maximum would win.
    mZoom = std::fmin(std::fmax(mZoom, mLimits[eLimitZoomMin]), mLimits[eLimitZoomMax]);
    PlaceCamera();
    const float f = GAMEVIEW_FIELD_OF_VIEW * DEGREES_TO_RADIANS;
    // Height over width; 0.75 is a 4:3 screen, used while the width is unknown.
    const float aspect = gScreenWidth > 0 ? float(gScreenHeight) / float(gScreenWidth) : 0.75f;
    // With this q, a point at the near distance gets depth 0 and one at the far distance gets
    // depth 1, as Direct3D expects.
    const float q = GAMEVIEW_FAR / (GAMEVIEW_FAR - GAMEVIEW_NEAR);
    memset(&mProjection, 0, sizeof(mProjection));
    // The cotangent is taken of f itself, so f is the angle from the view's centre to its side
    // edge. The vertical angle is f times the aspect.
    mProjection._11 = FastCos(f) / FastSin(f);
    mProjection._22 = FastCos(f * aspect) / FastSin(f * aspect);
    mProjection._33 = q;
    mProjection._34 = 1.0f;
    mProjection._43 = -GAMEVIEW_NEAR * q;
    // Comes before the device test, so the pointer's ground is kept up to date even when nothing
    // can be drawn.
    PickGround(mPointerX, mPointerY);
    if (d3d == nullptr || device == nullptr)
    {
        return;
    }
    device->SetLighting(false);
    D3DXMATRIX savedView;
    D3DXMATRIX savedProjection;
    // The caller's view and projection are saved here and put back at the end, so later drawing is
    // not affected by the map's camera.
    d3d->GetTransform(D3DTS_VIEW, &savedView);
    d3d->GetTransform(D3DTS_PROJECTION, &savedProjection);
    d3d->SetTransform(D3DTS_VIEW, &mCamera.mView);
    d3d->SetTransform(D3DTS_PROJECTION, &mProjection);
    // The map is drawn over the colour of what lies beyond it: near an edge the camera looks out
    // past the map's last row.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, mEdgeColour, 1.0f, 0);
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    CVCamera* savedCamera = gRenderCamera;
    // Other rendering code reads the camera from this global, so it is swapped for the map's draws
    // and restored after them.
    gRenderCamera = &mCamera;
    if (mMapModel != nullptr)
    {
        mMapModel->Render(MODEL_IDENTITY, GRANNY_RENDER_GROUP_DEFAULT, nullptr);
    }
    else if (mTerrain != nullptr)
    {
        CVMatrix43 identity;
        identity.SetIdentity();
        mTerrain->Render(identity, mMapTexture);
    }
    // The opaque map must come first, since the ribbon and the clouds blend with the colours
    // already on the target.
    DrawSelectedBoundary();
    DrawMarkers();
    DrawClouds();
    gRenderCamera = savedCamera;
    d3d->SetTransform(D3DTS_VIEW, &savedView);
    d3d->SetTransform(D3DTS_PROJECTION, &savedProjection);
}

// A candidate must lie on the map, belong to the area and be marked as a border pixel. False means
// a dead end.
bool CUIGameView::NextBoundaryPixel(s32 area, s32 x, s32 y, s32 startX, s32 startY, s32* nextX,
                                    s32* nextY) const
{
    bool found = false;
    bool startIsNeighbour = false;
    for (const auto& offset : NEIGHBOURS)
    {
        const s32 nx = x + offset[0];
        const s32 ny = y + offset[1];
        if (nx < 0 || ny < 0 || nx >= mMapWidth || ny >= mMapHeight ||
            gCampaign->GetAreaAt(nx, ny) != area ||
            !gCampaign->mBorderMap[size_t(ny) * size_t(mMapWidth) + size_t(nx)])
        {
            continue;
        }
        if (nx == startX && ny == startY)
        {
            startIsNeighbour = true;
        }
        // The loop does not stop at the first hit, so the last unvisited neighbour in the table
        // wins: with (0, -1) and (1, 1) both open, the walk goes to (1, 1).
        if (!mVisitedMap[size_t(ny) * size_t(mMapWidth) + size_t(nx)])
        {
            *nextX = nx;
            *nextY = ny;
            found = true;
        }
    }
    // The start is marked visited from the beginning, so it is accepted only when no fresh pixel
    // is left. This keeps the walk from closing early beside its own start.
    if (!found && startIsNeighbour)
    {
        *nextX = startX;
        *nextY = startY;
        found = true;
    }
    return found;
}

// The walk along the area's border pixels from its first pixel back to it, walking back along
// its path where it runs into a dead end. An area with no way round (a single pixel) has no
// boundary: the list comes back empty.
void CUIGameView::TraceBoundary(s32 area, KernelArray<TAreaPixel>* points)
{
    // Emptied first, so the early returns also leave an empty list.
    points->mArrayCount = 0;
    if (gCampaign == nullptr || mVisitedMap == nullptr || area <= 0 ||
        area >= s32(GAMEVIEW_AREAS) || !gCampaign->AreaExists(u32(area)))
    {
        return;
    }
    // The visited marks are shared by the whole view and must be cleared for each trace.
    memset(mVisitedMap, 0, size_t(mMapWidth) * size_t(mMapHeight));
    const TAreaPixel start = gCampaign->mAreaFirstPixel[area];
    auto visit = [this](const TAreaPixel& p)
    { mVisitedMap[size_t(p.y) * size_t(mMapWidth) + size_t(p.x)] = 1; };
    visit(start);
    // path is the stack for walking back, while points is the result; walking back shortens path
    // alone.
    KernelArray<TAreaPixel> path(0, 256);
    path.Add(start);
    points->Add(start);
    TAreaPixel current = start;
    for (;;)
    {
        TAreaPixel next{};
        if (NextBoundaryPixel(area, current.x, current.y, start.x, start.y, &next.x, &next.y))
        {
            visit(current);
            points->Add(next);
            // A closed walk ends with the start, so the list holds it first and last: an area of
            // two pixels A and B gives A, B, A.
            if (next.x == start.x && next.y == start.y)
            {
                return;
            }
            path.Add(next);
            current = next;
            continue;
        }
        visit(current);
        bool resumed = false;
        // The top of the stack is the pixel that just failed, so it goes first. Popping continues
        // until a pixel with a way onward is found, and the main loop then repeats the search from
        // there.
        while (path.NumElements() > 0 && !resumed)
        {
            const TAreaPixel last = path[path.NumElements() - 1];
            if (NextBoundaryPixel(area, last.x, last.y, start.x, start.y, &next.x, &next.y))
            {
                current = last;
                resumed = true;
            }
            else
            {
                path.RemoveAt(path.NumElements() - 1);
            }
        }
        // The stack ran out without getting back to the start, so the points gathered are thrown
        // away.
        if (!resumed)
        {
            points->mArrayCount = 0;
            return;
        }
    }
}

// Expects the buffer locked and leaves it unlocked; the caller must lock it again before writing
// more.
void CUIGameView::FlushBoundary(u32 triangles)
{
    IDirect3DDevice9* d3d = gUIManager->D3D();
    mVertexBuffer->Unlock();
    mVertexWrite = nullptr;
    d3d->SetFVF(GAMEVIEW_FVF);
    d3d->SetStreamSource(0, mVertexBuffer, 0, GAMEVIEW_VERTEX_SIZE);
    const HRESULT drawn = d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    if (FAILED(drawn))
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(drawn));
    }
}

namespace
{
bool LockForWrite(IDirect3DVertexBuffer9* buffer, u8** write)
{
    void* data = nullptr;
    // Discarding gives fresh memory, so a batch the card is still reading from is neither waited
    // for nor overwritten. The lock is tried twice before giving up, and write is left untouched
    // on failure.
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
    {
        DebugPrint("FAILED LOCK....");
        if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        {
            return false;
        }
    }
    *write = static_cast<u8*>(data);
    return true;
}

// Moves the write pointer on by one vertex, so calls in a row fill the buffer. The caller must
// keep within its size.
void PutVertex(u8** write, const D3DXVECTOR3& p, u32 colour, float u, float v)
{
    const TViewVertex vertex{p.x, p.y, p.z, colour, u, v};
    memcpy(*write, &vertex, sizeof(vertex));
    *write += sizeof(vertex);
}
} // namespace

void CUIGameView::DrawSelectedBoundary()
{
    IDirect3DDevice9* d3d = gUIManager->D3D();
    CVDevice* device = CVDevice::GetSystemDevice();
    if (mVertexBuffer == nullptr || gCampaign == nullptr)
    {
        return;
    }
    KernelArray<TAreaPixel> walk(0, 256);
    TraceBoundary(mSelectedArea, &walk);
    const u32 n = walk.NumElements();
    // An empty trace, such as for no selected area, ends here before a render state is changed.
    if (n < 2)
    {
        return;
    }
    device->SetMaterial(nullptr, false);
    device->SetAlphaTest(false);
    device->SetLighting(false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Source and target are simply added, so black leaves the picture as it is. The ribbon's lower
    // edge is black and therefore fades out.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Colour and alpha come from the vertices alone; a texture left from earlier drawing has no
    // effect.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    KernelArray<D3DXVECTOR3> smooth(n, 32);
    for (u32 i = 0; i < n; ++i)
    {
        auto point = [&walk](u32 k)
        {
            const TAreaPixel& p = walk[k];
            return D3DXVECTOR3(float(p.x), PixelHeight(p.x, p.y), -float(p.y));
        };
        // Half the point plus a quarter of each neighbour softens the pixel steps: heights 0, 4, 0
        // give 2 in the middle. Adding n before subtracting 1 keeps the unsigned index from
        // wrapping below zero.
        smooth.Add(point(i) * 0.5f + (point((i + n - 1) % n) + point((i + 1) % n)) * 0.25f);
    }
    u8* write = nullptr;
    u32 pending = 0;
    bool locked = LockForWrite(mVertexBuffer, &write);
    mVertexWrite = write;
    const D3DXVECTOR3 raise(0.0f, RIBBON_HEIGHT, 0.0f);
    for (u32 i = 0; i < n && locked; ++i)
    {
        // The last point joins the first, closing the band.
        const u32 j = (i + 1) % n;
        auto top = [this, n](u32 k)
        {
            const float a = (float(k) / float(n) * RIBBON_DEGREES + mWaveTime * RIBBON_WAVE_SPEED) *
                            DEGREES_TO_RADIANS;
            // Sine plus one runs from 0 to 2, so the red runs from 0 to 132 in steps of two and
            // fits its byte; a sine of 0 gives 66.
            const u32 red = 2u * u32(s32((FastSin(a) + 1.0f) * RIBBON_RED_SCALE));
            return red << RED_SHIFT;
        };
        const D3DXVECTOR3 bi = smooth[i];
        const D3DXVECTOR3 bj = smooth[j];
        const D3DXVECTOR3 ti = bi + raise;
        const D3DXVECTOR3 tj = bj + raise;
        const u32 ci = top(i);
        const u32 cj = top(j);
        // Both windings, so the band shows from either side.
        PutVertex(&write, bi, 0, 0, 1);
        PutVertex(&write, bj, 0, 0, 1);
        PutVertex(&write, tj, cj, 0, 0);
        PutVertex(&write, bi, 0, 0, 1);
        PutVertex(&write, tj, cj, 0, 0);
        PutVertex(&write, ti, ci, 0, 0);
        PutVertex(&write, bi, 0, 0, 1);
        PutVertex(&write, tj, cj, 0, 0);
        PutVertex(&write, bj, 0, 0, 1);
        PutVertex(&write, bi, 0, 0, 1);
        PutVertex(&write, ti, ci, 0, 0);
        PutVertex(&write, tj, cj, 0, 0);
        pending += TRIANGLES_PER_BAND;
        // Flushes as soon as another whole band would not fit, so a band is not split between
        // draws. If the new lock fails, the loop ends.
        if (pending + TRIANGLES_PER_BAND > GAMEVIEW_TRIANGLES_PER_DRAW)
        {
            FlushBoundary(pending);
            pending = 0;
            locked = LockForWrite(mVertexBuffer, &write);
        }
    }
    // After a failed lock there is nothing to unlock or draw.
    if (locked)
    {
        FlushBoundary(pending);
    }
    // Puts back the depth writing, blending, culling and texture sources that were changed above;
    // alpha blending stays enabled.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void CUIGameView::DrawMarkers()
{
    if (gCampaign == nullptr || gCampaign->mQuestManager == nullptr)
    {
        return;
    }
    const u32 t = gUIManager->mLastTickTime;
    const s32 hovered = gCampaign->GetAreaAt(mHoveredX, mHoveredY);
    // Area 0 is skipped, as TraceBoundary also refuses it.
    for (s32 a = 1; a < s32(GAMEVIEW_AREAS); ++a)
    {
        if (!gCampaign->AreaExists(u32(a)))
        {
            continue;
        }
        const u32 flags = gCampaign->mQuestManager->GetAreaFlags(a);
        // An area without quest flags gets no marker at all, not even the glow or the sunbeam.
        if (flags == 0)
        {
            continue;
        }
        const float x = float(gCampaign->mAreaCentre[a].x);
        const float y = mAreaGroundHeight[a];
        const float z = -float(gCampaign->mAreaCentre[a].y);
        // Shifting the time by area keeps the markers from moving in step: the battle marker of
        // area 3 runs 21399 ms ahead.
        const u32 battlePhase = t + BATTLE_PHASE_MS * u32(a);
        const u32 infoPhase = t + INFO_PHASE_MS * u32(a);
        auto draw =
            [](GrannyMesh* mesh, u32 phase, float mx, float my, float mz, float sx, float sz)
        {
            // A marker whose model is missing is left out and the others still show.
            if (mesh != nullptr)
            {
                SetModelTime(mesh, phase);
                DrawModelAt(mesh, mx, my, mz, sx, sz);
            }
        };
        if (mNewQuest[a] && mRevealed[a])
        {
            // While the selected area is being revealed its glow swells between 0 and twice its
            // size; otherwise the scale stays 1.
            const float pulse = a == mSelectedArea && mReveal
                                    ? FastSin(float(mRevealCountdown) * GLOW_PULSE) + 1.0f
                                    : 1.0f;
            draw(mMarkers[eMarkerTerritoryGlow], battlePhase, x, y, z, pulse, pulse);
        }
        const bool both = (flags & AREA_QUEST_INFO) && (flags & AREA_QUEST_BATTLE);
        // With both quests the markers stand apart: around a centre at x 100, the battle is at 98
        // and the info at 102. A single marker stays on the centre.
        const float offset = both ? PAIR_OFFSET : 0.0f;
        if (flags & AREA_QUEST_BATTLE)
        {
            draw(mMarkers[(flags & AREA_QUEST_BATTLE_UNSEEN) ? eMarkerNewBattle
                                                             : eMarkerQuestBattle],
                 battlePhase, x - offset, y, z, 1.0f, 1.0f);
        }
        if (flags & AREA_QUEST_INFO)
        {
            draw(mMarkers[(flags & AREA_QUEST_INFO_UNSEEN) ? eMarkerNewInfo : eMarkerQuestInfo],
                 infoPhase, x + offset, y, z, 1.0f, 1.0f);
        }
        if (a == hovered && !mReveal)
        {
            draw(mMarkers[eMarkerSunbeam], infoPhase, x, y, z, 1.0f, 1.0f);
        }
    }
}

void CUIGameView::CreateClouds()
{
    mCloudCount = 0;
    // Clouds are spread over the map and a margin of 100 around it: a width of 512 gives x from
    // -100 to 611.
    while (mCloudCount < GAMEVIEW_MAX_CLOUDS)
    {
        // Drawn in the order x, height, y.
        const float x = float(s32(GameRandom() % u32(mMapWidth + 2 * CLOUD_MARGIN)) - CLOUD_MARGIN);
        // Drawn in its own statement, because C++ does not fix the order in which arguments of one
        // call are evaluated.
        const float height = float(CLOUD_HEIGHT_BASE + s32(GameRandom() % CLOUD_HEIGHT_SPREAD));
        const float y =
            float(s32(GameRandom() % u32(mMapHeight + 2 * CLOUD_MARGIN)) - CLOUD_MARGIN);
        mClouds[mCloudCount++] = NewCloud(x, y, true, height);
    }
}

void CUIGameView::UpdateClouds()
{
    if (!HasCampaign())
    {
        return;
    }
    // The index advances only when a cloud stays. A removed cloud is overwritten by the last one,
    // which still has to take its own step in the same slot.
    for (u32 i = 0; i < mCloudCount;)
    {
        TCampaignCloud& cloud = mClouds[i];
        cloud.x += cloud.speed;
        cloud.y -= cloud.speed;
        // Clouds drift towards larger x and smaller y, so they can leave only past these two
        // sides.
        if (cloud.x > float(mMapWidth + CLOUD_MARGIN) || cloud.y < float(-CLOUD_MARGIN))
        {
            cloud = mClouds[--mCloudCount];
            continue;
        }
        ++i;
    }
    while (mCloudCount < GAMEVIEW_MAX_CLOUDS)
    {
        // One number picks both the side and the place along it. With a map 300 wide and 200 high,
        // 50 gives the left side at (-100, 150), and 250 gives the bottom side at (-50, 300).
        const s32 s = s32(GameRandom() % u32(mMapWidth + mMapHeight));
        const bool left = s < mMapHeight;
        const float x = left ? float(-CLOUD_MARGIN) : float(s - mMapHeight - CLOUD_MARGIN);
        const float y = left ? float(s + CLOUD_MARGIN) : float(mMapHeight + CLOUD_MARGIN);
        mClouds[mCloudCount++] = NewCloud(x, y, false, 0.0f);
    }
}

void CUIGameView::DrawClouds()
{
    IDirect3DDevice9* d3d = gUIManager->D3D();
    CVDevice* device = CVDevice::GetSystemDevice();
    if (mVertexBuffer == nullptr || mCloudCount == 0)
    {
        return;
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    device->SetMaterial(mCloudsTexture, false);
    device->SetLighting(false);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Without depth writing, overlapping clouds blend instead of cutting holes in one another.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    u8* write = nullptr;
    if (!LockForWrite(mVertexBuffer, &write))
    {
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        return;
    }
    for (u32 i = 0; i < mCloudCount; ++i)
    {
        const TCampaignCloud& c = mClouds[i];
        const float u = CLOUD_CELL_U[c.kind];
        const float v = CLOUD_CELL_V[c.kind];
        // The tall kind reads two rows of the atlas; NewCloud doubled its size to match.
        const float h = c.kind == CLOUD_TALL_KIND ? 2.0f * CLOUD_CELL_HEIGHT : CLOUD_CELL_HEIGHT;
        const float s = c.halfSize;
        // A flat square lying at the cloud's height, with the map's y negated for the world.
        const D3DXVECTOR3 corners[4] = {{c.x - s, c.height, -c.y - s},
                                        {c.x + s, c.height, -c.y - s},
                                        {c.x + s, c.height, -c.y + s},
                                        {c.x - s, c.height, -c.y + s}};
        const float us[4] = {u, u + CLOUD_CELL_WIDTH, u + CLOUD_CELL_WIDTH, u};
        const float vs[4] = {v, v, v + h, v + h};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        for (u32 k : {0u, 1u, 2u, 0u, 2u, 3u})
        {
            PutVertex(&write, corners[k], WHITE, us[k], vs[k]);
        }
    }
    // The buffer must be unlocked before it is drawn from.
    mVertexBuffer->Unlock();
    d3d->SetFVF(GAMEVIEW_FVF);
    d3d->SetStreamSource(0, mVertexBuffer, 0, GAMEVIEW_VERTEX_SIZE);
    const HRESULT drawn = d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, mCloudCount * 2);
    if (FAILED(drawn))
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(drawn));
    }
    // The largest number of clouds fits into the buffer at once, so no splitting into batches is
    // needed here.
    static_assert(GAMEVIEW_MAX_CLOUDS * CLOUD_VERTICES <= GAMEVIEW_VERTEX_COUNT);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
