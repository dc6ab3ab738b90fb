// Battle markers: animated meshes on an order tile or above a squad. Battle scripts place and
// remove effect markers by mesh name (the meshes of "DATA\UI\BATTLEMESH", loaded on first use);
// the model's events put feedback markers on squads that become shaken, rout, are destroyed or
// leave the map; a played card shows the card-effect mesh with the card's picture. A marker
// plays its animation once and goes, or loops until it is removed; a mesh that names a particle
// effect ("*<n>" in a mesh name) runs that effect along its FX-point nodes.
//
// Also here: the per-man effects of combat events (a missile addon's fire and impact effects),
// the passability edge lines and the scan for tiles that cannot be left (for the map editor),
// the debug lines of squad movement and the camera scroll that keeps the tile cursor in view.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/unit.h"
#include "battleview/battle_game_hooks.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/granny_mesh.h"
#include "engine/node_visitor.h"
#include "engine/particle_manager.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "engine/texture_cache.h"
#include "gamedata/addon_def.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/string_stuff.h"
#include "kernel/tweak.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* SCRIPT_MESH_FOLDER = "DATA\\UI\\BATTLEMESH";
constexpr const char* SCRIPT_MESH_FILE = "DATA\\UI\\BATTLEMESH\\%s.GR2";
constexpr u32 MESH_PATH_SIZE = 128;
constexpr float MARKER_RISE = 20.0f;
constexpr float SQUARE_SIZE = float(MAP_SQUARE_SIZE);
constexpr u32 MAN_EFFECT_SLOT = eatShield; // the squad's addon of kind 1 carries the effects
constexpr u32 MAX_EFFECT_MEN = 256;
constexpr u8 INESCAPABLE = 15;
constexpr float SQUAD_LINE_RISE = 46.0f;
constexpr float MAN_LINE_RISE = 20.0f;
constexpr float MAN_LINE_LENGTH = 69.0f; // world units
constexpr u32 SQUAD_LINE_COLOUR = 0xFFFFFF00;
constexpr u32 MAN_LINE_COLOUR = 0xFF00FF00;

bool SameName(const char* a, const char* b)
{
    return _stricmp(a, b) == 0;
}

// The render squad's slot, found among the slots whose render squads it is.
SBattleDisplaySlot* SlotOfRender(CBattleDisplay* display, const CVSquad* render)
{
    for (auto& side : display->mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            for (CVSquad* level : slot.mRender)
            {
                if (level == render && render != nullptr)
                {
                    return &slot;
                }
            }
        }
    }
    return nullptr;
}

void CopyManFxPointsCallback(const float points[SQUAD_FX_POINTS][3], CVSquad* render, u32 man)
{
    if (gBattleDisplay != nullptr)
    {
        gBattleDisplay->CopyManFxPoints(points, render, man);
    }
}

bool FeedbackHidden()
{
    return gTweaks[eTweakHideFeedback] != 0 || BattleHideFeedbackOption();
}
} // namespace

// A new marker record at the end of the table, zeroed; null when the table is full.
SBattleMarker* CBattleDisplay::AppendMarker()
{
    if (mMarkerCount >= MAX_MARKERS)
    {
        return nullptr;
    }
    SBattleMarker* marker = &mMarkers[mMarkerCount++];
    *marker = SBattleMarker{};
    marker->effect = -1;
    return marker;
}

// The name comes from a battle or card script of the campaign's folder: one that could lead out
// of the marker folder, or names no file there, loads nothing.
bool CBattleDisplay::LoadMarkerMesh(const char* name)
{
    if (mMarkerMeshCount >= MAX_MARKER_MESHES)
    {
        return false;
    }
    const size_t length = strlen(name);
    if (length == 0 || length >= MARKER_MESH_NAME_SIZE || !IsPlainFileName(name) ||
        strchr(name, ':') != nullptr)
    {
        LogWarning("Marker mesh name \"%.64s\" refused", name);
        return false;
    }
    char path[MESH_PATH_SIZE];
    snprintf(path, sizeof(path), SCRIPT_MESH_FILE, name);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
    {
        LogWarning("Marker mesh %s is missing", path);
        return false;
    }
    PushTexturePath(SCRIPT_MESH_FOLDER);
    SBattleMarkerMesh& entry = mScriptMarkerMeshes[mMarkerMeshCount];
    entry.mesh = new GrannyMesh(path, false, false, true);
    snprintf(entry.name, sizeof(entry.name), "%s", name);
    PopTexturePath();
    ++mMarkerMeshCount;
    return true;
}

void CBattleDisplay::ShowEffect(const char* name, s32 tileX, s32 tileY, u32 flags,
                                CBattleSquad* squad)
{
    s32 found = -1;
    for (u32 i = 0; i < mMarkerMeshCount; ++i)
    {
        if (SameName(mScriptMarkerMeshes[i].name, name))
        {
            found = s32(i);
        }
    }
    if (found < 0)
    {
        DebugPrint("WARNING:  Failed to preload mesh %s?", name);
        const bool full = mMarkerMeshCount >= MAX_MARKER_MESHES;
        if (!LoadMarkerMesh(name) && !full)
        {
            return;
        }
        found = s32(mMarkerMeshCount) - 1;
    }
    SBattleMarker* marker = AppendMarker();
    if (marker == nullptr)
    {
        return;
    }
    marker->flags = flags | MARKER_SCRIPT;
    marker->squad = squad;
    marker->worldX = float(tileX * s32(ORDER_TILE_SQUARES) + MARKER_TILE_CENTRE);
    marker->worldY = float(tileY * s32(ORDER_TILE_SQUARES) + MARKER_TILE_CENTRE);
    marker->tileX = tileX;
    marker->tileY = tileY;
    marker->mesh = mScriptMarkerMeshes[found].mesh;
    StartMarkerEffect(mMarkerCount - 1, marker->flags);
}

void CBattleDisplay::RemoveEffect(const char* name, s32 tileX, s32 tileY, u32 flags,
                                  CBattleSquad* squad)
{
    for (u32 i = 0; i < mMarkerCount;)
    {
        SBattleMarker& marker = mMarkers[i];
        const bool matches = (marker.flags & MARKER_SCRIPT) == MARKER_SCRIPT &&
                             (squad != nullptr ? marker.squad == squad
                                               : marker.tileX == tileX && marker.tileY == tileY);
        bool named = false;
        for (u32 m = 0; m < mMarkerMeshCount && matches; ++m)
        {
            named = named || (mScriptMarkerMeshes[m].mesh == marker.mesh &&
                              SameName(mScriptMarkerMeshes[m].name, name));
        }
        if (!matches || !named)
        {
            ++i;
            continue;
        }
        if (flags != 0)
        {
            marker.flags = 0;
            ++i;
            continue;
        }
        RemoveMarker(i);
    }
}

// Stops the marker's effect and moves the last marker into its place.
void CBattleDisplay::RemoveMarker(u32 index)
{
    StopMarkerEffect(index);
    mMarkers[index] = mMarkers[mMarkerCount - 1];
    --mMarkerCount;
}

void CBattleDisplay::AddFeedbackMarker(CBattleSquad* squad, u32 mesh)
{
    if (FeedbackHidden() || mesh >= eMarkerMeshCount)
    {
        return;
    }
    AddSquadMarker(squad, mMarkerMeshes[mesh], 0);
}

void CBattleDisplay::AddSquadMarker(CBattleSquad* squad, GrannyMesh* mesh, u32 flags)
{
    SBattleMarker* marker = AppendMarker();
    if (marker == nullptr)
    {
        return;
    }
    marker->squad = squad;
    marker->mesh = mesh;
    marker->flags = flags;
    StartMarkerEffect(mMarkerCount - 1, flags);
}

// The card-effect mesh on the tile (and riding the squad it was played on), animating also
// while the battle stands, with the card's side and slot for its picture.
void CBattleDisplay::AddCardMarker(u32 side, u32 index, const STilePoint& tile, CBattleSquad* squad)
{
    SBattleMarker* marker = AppendMarker();
    if (marker == nullptr)
    {
        return;
    }
    marker->flags = MARKER_CARD | MARKER_ALWAYS | (side << MARKER_CARD_SIDE_SHIFT) |
                    (index << MARKER_CARD_SLOT_SHIFT);
    marker->squad = squad;
    marker->tileX = tile.x;
    marker->tileY = tile.y;
    marker->worldX = float(tile.x * s32(ORDER_TILE_SQUARES) + MARKER_TILE_CENTRE);
    marker->worldY = float(tile.y * s32(ORDER_TILE_SQUARES) + MARKER_TILE_CENTRE);
    marker->mesh = mMarkerMeshes[eMarkerCardEffect];
    StartMarkerEffect(mMarkerCount - 1, marker->flags);
}

CParticleManager* CBattleDisplay::MarkerEffects(u32 flags)
{
    return mParticles[(flags & MARKER_ALWAYS) != 0 ? eParticlesUITime : eParticlesModelTime];
}

void CBattleDisplay::StartMarkerEffect(u32 index, u32 flags)
{
    if (index >= mMarkerCount)
    {
        return;
    }
    SBattleMarker& marker = mMarkers[index];
    marker.effect = -1;
    marker.fxPoints = nullptr;
    const s32 effect = marker.mesh != nullptr ? GrannyMesh::FindStarNumber(marker.mesh) : -1;
    CParticleManager* effects = MarkerEffects(flags);
    if (effect < 0 || effects == nullptr)
    {
        return;
    }
    marker.effect = effects->StartEffect(u32(effect), 0);
    if (marker.effect < 0)
    {
        marker.effect = -1;
        return;
    }
    marker.fxPoints = new CVFxPointVisitor();
    if (TEffectInstance* instance = effects->GetEmitter(marker.effect))
    {
        instance->fxPoints = marker.fxPoints;
    }
}

void CBattleDisplay::StopMarkerEffect(u32 index)
{
    if (index >= mMarkerCount)
    {
        return;
    }
    SBattleMarker& marker = mMarkers[index];
    CParticleManager* effects = MarkerEffects(marker.flags);
    if (marker.effect >= 0 && effects != nullptr)
    {
        if (TEffectInstance* instance = effects->GetEmitter(marker.effect))
        {
            instance->fxPoints = nullptr;
        }
        effects->StopEffect(marker.effect);
    }
    else
    {
        DebugPrint("FAILED TO FIND A HANDLE FOR FX TO STOP");
    }
    delete marker.fxPoints;
    marker.fxPoints = nullptr;
    marker.effect = -1;
}

// The markers go with the battle; their effects' managers are freed after them.
void CBattleDisplay::FreeScriptMarkers()
{
    for (u32 i = 0; i < mMarkerCount; ++i)
    {
        if (mMarkers[i].effect >= 0)
        {
            StopMarkerEffect(i);
        }
        delete mMarkers[i].fxPoints;
        mMarkers[i] = SBattleMarker{};
    }
    mMarkerCount = 0;
}

void CBattleDisplay::FreeScriptMarkerMeshes()
{
    for (u32 i = 0; i < mMarkerMeshCount; ++i)
    {
        delete mScriptMarkerMeshes[i].mesh;
        mScriptMarkerMeshes[i] = SBattleMarkerMesh{};
    }
    mMarkerMeshCount = 0;
}

void CBattleDisplay::DrawBannersAndMarkers()
{
    if (!mHudOn || gOverviewCamera)
    {
        return;
    }
    DrawBanners();
    DrawMarkers();
}

// The marker pass: each marker above its tile or squad, turned to the camera, farthest first,
// then aged; the play-once markers whose animation ended are removed after the pass.
void CBattleDisplay::DrawMarkers()
{
    if (mMarkerCount == 0 || mBattleMap == nullptr || mCamera == nullptr)
    {
        return;
    }
    const float eye[2] = {mCamera->mPosition.x / SQUARE_SIZE, -mCamera->mPosition.z / SQUARE_SIZE};
    u32 order[MAX_MARKERS];
    s32 distance[MAX_MARKERS];
    for (u32 i = 0; i < mMarkerCount; ++i)
    {
        float x = 0.0f;
        float y = 0.0f;
        MarkerGround(mMarkers[i], &x, &y);
        order[i] = i;
        distance[i] = s32(std::sqrt((x - eye[0]) * (x - eye[0]) + (y - eye[1]) * (y - eye[1])));
    }
    std::stable_sort(order, order + mMarkerCount,
                     [&](u32 a, u32 b) { return distance[a] > distance[b]; });
    const bool ticked = gUIManager != nullptr && gUIManager->mTicked;
    for (u32 n = 0; n < mMarkerCount; ++n)
    {
        DrawMarker(&mMarkers[order[n]], eye, ticked);
    }
    for (u32 i = 0; i < mMarkerCount;)
    {
        if (mMarkers[i].remove)
        {
            RemoveMarker(i);
        }
        else
        {
            ++i;
        }
    }
}

void CBattleDisplay::MarkerGround(const SBattleMarker& marker, float* x, float* y) const
{
    *x = marker.squad != nullptr ? marker.squad->mPosition[0] : marker.worldX;
    *y = marker.squad != nullptr ? marker.squad->mPosition[1] : marker.worldY;
}

void CBattleDisplay::DrawMarker(SBattleMarker* marker, const float eye[2], bool ticked)
{
    GrannyMesh* mesh = marker->mesh;
    if (mesh == nullptr)
    {
        marker->remove = 1;
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    MarkerGround(*marker, &x, &y);
    const float height = mBattleMap->GetSquareHeight(x, y) + MARKER_RISE;
    float dx = x - eye[0];
    float dy = y - eye[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f)
    {
        dx /= length;
        dy /= length;
    }
    // The mesh's front (its +z) turned toward the camera; world z runs against square y.
    D3DXMATRIX world;
    D3DXMatrixRotationY(&world, std::atan2(-dx, dy));
    world._41 = x * SQUARE_SIZE;
    world._42 = height;
    world._43 = -y * SQUARE_SIZE;
    CVTexture* picture = nullptr;
    if ((marker->flags & MARKER_CARD) != 0)
    {
        const u32 side = (marker->flags >> MARKER_CARD_SIDE_SHIFT) & 1;
        const u32 slot = (marker->flags >> MARKER_CARD_SLOT_SHIFT) & (DISPLAY_CARD_SLOTS - 1);
        picture = mCardSlots[side][slot].texture;
        if (mCardPictureSlot != nullptr && mesh == mMarkerMeshes[eMarkerCardEffect])
        {
            *mCardPictureSlot = picture;
        }
    }
    mesh->mTime = marker->time;
    if (marker->fxPoints != nullptr)
    {
        mesh->VisitMeshes(marker->fxPoints, &world._11, false);
    }
    // The model draws with a transform of four rows of three; the visitor above takes four of four.
    float world43[12];
    YawWorld(std::atan2(-dx, dy), 1.0f, world._41, world._42, world._43, world43);
    mesh->Render(world43, -1, nullptr);
    mesh->SetLooping((marker->flags & MARKER_LOOP) != 0);
    AgeMarker(marker, ticked ? UI_TICK_SECONDS : 0.0f);
}

// Time runs while the battle runs, or always for markers that animate while it stands; past the
// animation's end a looping marker starts over, a card marker holds its last frame while the
// battle stands, and any other is marked for removal.
void CBattleDisplay::AgeMarker(SBattleMarker* marker, float seconds)
{
    if (mPhase == eBattlePhaseRunning || (marker->flags & MARKER_ALWAYS) != 0)
    {
        marker->time += seconds;
    }
    const float duration = marker->mesh != nullptr ? marker->mesh->mDuration : 0.0f;
    if (marker->time <= duration)
    {
        return;
    }
    if ((marker->flags & MARKER_LOOP) != 0)
    {
        marker->time -= duration;
    }
    else if ((marker->flags & MARKER_CARD) != 0 && mPhase != eBattlePhaseRunning)
    {
        marker->time = duration;
    }
    else
    {
        marker->remove = 1;
    }
}

void CBattleDisplay::StartManEffect(CBattleSquad* squad, CUnit* man, const float point[3],
                                    u32 value)
{
    if (squad == nullptr || squad->mDisplaySlot == nullptr || man == nullptr)
    {
        return;
    }
    SBattleDisplaySlot* slot = SBattleDisplaySlot::FromModel(squad->mDisplaySlot);
    const u32 addon = ArmySquadOf(slot)->mAddons[MAN_EFFECT_SLOT];
    if (addon == 0 || gSideData == nullptr)
    {
        return;
    }
    const TAddonDef* def = gSideData->GetAddon(MAN_EFFECT_SLOT, addon - 1);
    CParticleManager* effects = mParticles[eParticlesSquad];
    if (effects == nullptr)
    {
        return;
    }
    if (value == 0)
    {
        if (def->mFireFx < 0)
        {
            return;
        }
        VASSERT(squad->mNumUnits < MAX_EFFECT_MEN && "Too many men in unit for effect logic...");
        const u32 index = man->mIndex;
        const s32 handle = effects->StartEffect(
            u32(def->mFireFx), (slot->mIndex << 16) | (slot->mSide << 8) | (index & 0xff));
        if (handle < 0)
        {
            return;
        }
        for (CVSquad* render : slot->mRender)
        {
            if (render != nullptr && render->mFxRequests[MAN_EFFECT_SLOT] != nullptr)
            {
                render->mFxCallback[MAN_EFFECT_SLOT] = CopyManFxPointsCallback;
                ++render->mFxRequests[MAN_EFFECT_SLOT][index];
            }
        }
        TEffectInstance* instance = effects->GetEmitter(handle);
        if (instance != nullptr && slot->mFxPoints != nullptr && index < slot->mFxPointCount)
        {
            instance->fxPoints = &slot->mFxPoints[index];
        }
        return;
    }
    if (def->mImpactFx < 0)
    {
        return;
    }
    const s32 handle = effects->StartEffect(u32(def->mImpactFx), 0);
    TEffectInstance* instance = handle >= 0 ? effects->GetEmitter(handle) : nullptr;
    if (instance == nullptr)
    {
        return;
    }
    const float at[3] = {point[0] * SQUARE_SIZE, point[1], point[2] * -SQUARE_SIZE};
    for (u32 e = 0; e < instance->emitterCount; ++e)
    {
        for (u32 k = 0; k < 3; ++k)
        {
            instance->states[e].start[k] = at[k];
            instance->states[e].end[k] = at[k];
        }
    }
}

void CBattleDisplay::OnManEffectEnd(u32 userWord)
{
    const u32 side = (userWord >> 8) & 0xff;
    const u32 index = userWord >> 16;
    const u32 man = userWord & 0xff;
    if (side >= DISPLAY_SIDES || index >= DISPLAY_SLOTS)
    {
        return;
    }
    for (CVSquad* render : mSlots[side][index].mRender)
    {
        if (render != nullptr && render->mFxRequests[MAN_EFFECT_SLOT] != nullptr &&
            render->mFxRequests[MAN_EFFECT_SLOT][man] > 0)
        {
            --render->mFxRequests[MAN_EFFECT_SLOT][man];
        }
    }
}

void CBattleDisplay::CopyManFxPoints(const float points[][3], CVSquad* render, u32 man)
{
    SBattleDisplaySlot* slot = SlotOfRender(this, render);
    if (slot == nullptr || slot->mFxPoints == nullptr || man >= slot->mFxPointCount)
    {
        return;
    }
    for (u32 p = 0; p < SQUAD_FX_POINTS && p < FX_POINT_COUNT; ++p)
    {
        memcpy(slot->mFxPoints[man].mPoints[p], points[p], sizeof(float) * 3);
    }
}

// The debug overlay of squad movement: each deployed squad's aim and target, and where each of
// its living men is heading, as plain lines over everything.
void CBattleDisplay::DrawSquadDebugLines()
{
    if (mBattleMap == nullptr || mDevice == nullptr || mDevice->mD3DDevice == nullptr)
    {
        return;
    }
    std::vector<TDebugLineVertex> lines;
    for (auto& side : mSlots)
    {
        for (const SBattleDisplaySlot& slot : side)
        {
            if (slot.mInUse && slot.squad != nullptr)
            {
                AddSquadDebugLines(*slot.squad, &lines);
            }
        }
    }
    if (lines.empty())
    {
        return;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    d3d->SetTexture(0, nullptr);
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d3d->DrawPrimitiveUP(D3DPT_LINELIST, UINT(lines.size() / 2), lines.data(),
                         sizeof(TDebugLineVertex));
    d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void CBattleDisplay::AddSquadDebugLines(const CBattleSquad& squad,
                                        std::vector<TDebugLineVertex>* lines)
{
    const auto point = [&](float x, float y, float rise, u32 colour)
    {
        lines->push_back(
            {x * SQUARE_SIZE, mBattleMap->GetSquareHeight(x, y) + rise, -y * SQUARE_SIZE, colour});
    };
    point(squad.mPosition[0], squad.mPosition[1], SQUAD_LINE_RISE, SQUAD_LINE_COLOUR);
    point(squad.mAimPoint[0], squad.mAimPoint[1], SQUAD_LINE_RISE, SQUAD_LINE_COLOUR);
    if (squad.mTarget != nullptr)
    {
        point(squad.mPosition[0], squad.mPosition[1], SQUAD_LINE_RISE, SQUAD_LINE_COLOUR);
        point(squad.mTarget->mPosition[0], squad.mTarget->mPosition[1], SQUAD_LINE_RISE,
              SQUAD_LINE_COLOUR);
    }
    for (u32 i = 0; i < squad.mNumUnits; ++i)
    {
        const CUnit& man = squad.mUnits[i];
        if (man.IsDead())
        {
            continue;
        }
        float dx = man.mDestination[0] - man.mPosition[0];
        float dy = man.mDestination[1] - man.mPosition[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        const float scale = length > 0.0f ? MAN_LINE_LENGTH / SQUARE_SIZE / length : 0.0f;
        point(man.mPosition[0], man.mPosition[1], MAN_LINE_RISE, MAN_LINE_COLOUR);
        const u32 start = u32(lines->size()) - 1;
        lines->push_back((*lines)[start]);
        TDebugLineVertex& end = lines->back();
        end.x += dx * scale * SQUARE_SIZE;
        end.z -= dy * scale * SQUARE_SIZE;
    }
}

void CBattleDisplay::FindInescapableTiles()
{
    mInescapableTiles = 0;
    if (mBattleMap == nullptr)
    {
        return;
    }
    for (s32 y = 0; y < mBattleMap->GetOrderTileHeight(); ++y)
    {
        for (s32 x = 0; x < mBattleMap->GetOrderTileWidth(); ++x)
        {
            if (mBattleMap->GetPassability(x, y) == INESCAPABLE)
            {
                mInescapableTiles = 1;
            }
        }
    }
}
