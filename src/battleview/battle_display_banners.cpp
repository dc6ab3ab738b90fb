// Squad banners, projectiles and dust. Every deployed squad carries its template's banner mesh
// above the man who holds the banner, drawn farthest first, the last hovered squad's banner
// larger, shaken and routed squads shown by the banner's alarm texture, and a sign above
// aggressive and passive squads turned toward the camera. Every missile in flight is drawn with
// the one arrow frame, turned along its flight. A man who moves or dies kicks up one dust sprite
// into the dust layer, its spread, speeds, size and life from the Dust tweaks and its randomness
// from the game-wide generator, so that dust never shifts the battle's own sequence.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_view_hooks.h"
#include "battle/combat.h"
#include "battle/unit.h"
#include "engine/ase_loader.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/matrix43.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
#include "engine/view_planes.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9.h"
#include "scenery/smoke_sprites.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr const char* PROJECTILE_FOLDER = "DATA\\BATTLE\\PROJECTILES";
constexpr const char* ARROW_FILE = "DATA\\BATTLE\\PROJECTILES\\ARROW_0.ASE";
constexpr float SQUARE_SIZE = float(MAP_SQUARE_SIZE);
constexpr float BANNER_RISE = 20.0f;
constexpr float HOVERED_BANNER_SCALE = 1.3f;
constexpr float BANNER_GLIDE_MAX = 1.0f; // squares a model tick
constexpr u32 SHAKEN_BLINK_BIT = 16;     // of the UI tick counter
constexpr float ARROW_TURN = -1.5707963f;
constexpr float PERCENT = 0.01f;
constexpr u32 BYTE_MASK = 0xFF;
constexpr s32 BYTE_MIDDLE = 128;
constexpr u32 DUST_SIZE_SHIFT = 8;
constexpr u32 GREY_MAX = 255;
// Pixels beyond the view's edges that a missile may still reach with its lines.
constexpr float MISSILE_VIEW_MARGIN = 4.0f;

// The model's dust request: a man's ground point in squares.
void SpawnDustHook(const float point[2])
{
    if (gBattleDisplay != nullptr)
    {
        gBattleDisplay->SpawnDust(point);
    }
}

// The grey of a point's depth under the depth matrix, as the blood and dust layers shade it.
u32 DepthGrey(const float p[3])
{
    const D3DXMATRIX& m = gDepthMatrix;
    const float depth = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
    const float scale = float(gTweaks[eTweakMovieDepthValue]);
    const s32 grey = scale != 0.0f ? s32(depth / scale * float(GREY_MAX)) : s32(GREY_MAX);
    const u32 g = grey < 0 ? 0u : (u32(grey) > GREY_MAX ? GREY_MAX : u32(grey));
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

// A byte of the game-wide generator's next draw.
s32 RandomByte()
{
    return s32(GameRandom() & BYTE_MASK);
}
} // namespace

void YawWorld(float yaw, float scale, float x, float y, float z, float out[12])
{
    const float c = std::cos(yaw) * scale;
    const float s = std::sin(yaw) * scale;
    const float m[12] = {c, 0.0f, -s, 0.0f, scale, 0.0f, s, 0.0f, c, x, y, z};
    for (u32 i = 0; i < 12; ++i)
    {
        out[i] = m[i];
    }
}

float FacingYaw(float dx, float dy)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f)
    {
        return 0.0f;
    }
    return std::atan2(-dx / length, dy / length);
}

void InstallDustHook(bool on)
{
    gSpawnDustHook = on ? SpawnDustHook : nullptr;
}

// The banner carrier: the man kept while he lives, else the living man nearest the centroid of
// the living men; false with no living man.
bool CBattleDisplay::FindBannerMan(SBattleDisplaySlot* slot, float target[2])
{
    CBattleSquad* squad = slot->squad;
    if (slot->mBannerMan >= 0 && u32(slot->mBannerMan) < squad->mNumUnits &&
        squad->mUnits[slot->mBannerMan].IsAlive())
    {
        target[0] = squad->mUnits[slot->mBannerMan].mPosition[0];
        target[1] = squad->mUnits[slot->mBannerMan].mPosition[1];
        return true;
    }
    float centre[2] = {0.0f, 0.0f};
    u32 living = 0;
    for (u32 m = 0; m < squad->mNumUnits; ++m)
    {
        if (squad->mUnits[m].IsAlive())
        {
            centre[0] += squad->mUnits[m].mPosition[0];
            centre[1] += squad->mUnits[m].mPosition[1];
            ++living;
        }
    }
    if (living == 0)
    {
        return false;
    }
    centre[0] /= float(living);
    centre[1] /= float(living);
    float best = 0.0f;
    s32 chosen = -1;
    for (u32 m = 0; m < squad->mNumUnits; ++m)
    {
        const CUnit& man = squad->mUnits[m];
        if (!man.IsAlive())
        {
            continue;
        }
        const float dx = man.mPosition[0] - centre[0];
        const float dy = man.mPosition[1] - centre[1];
        const float d = dx * dx + dy * dy;
        if (chosen < 0 || d < best)
        {
            best = d;
            chosen = s32(m);
        }
    }
    slot->mBannerMan = chosen;
    target[0] = squad->mUnits[chosen].mPosition[0];
    target[1] = squad->mUnits[chosen].mPosition[1];
    return true;
}

// The banner's ground position glides toward its carrier, at most a square a model tick.
void CBattleDisplay::MoveBanner(SBattleDisplaySlot* slot)
{
    float target[2] = {slot->squad->mPosition[0], slot->squad->mPosition[1]};
    FindBannerMan(slot, target);
    for (u32 tick = 0; tick < mTicksThisFrame; ++tick)
    {
        const float dx = target[0] - slot->mPosition[0];
        const float dy = target[1] - slot->mPosition[1];
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= 0.0f)
        {
            break;
        }
        const float step = (distance < BANNER_GLIDE_MAX ? distance : BANNER_GLIDE_MAX) / distance;
        slot->mPosition[0] += dx * step;
        slot->mPosition[1] += dy * step;
    }
}

CVTexture* CBattleDisplay::BannerTexture(const SBattleDisplaySlot& slot) const
{
    const u32 state = slot.squad->mState;
    const u32 uiTick = gUIManager != nullptr ? gUIManager->mTickCount : 0;
    const bool alarm =
        state == eSquadRouted || (state == eSquadShaken && (uiTick & SHAKEN_BLINK_BIT) != 0);
    return alarm ? slot.mBannerTextureW : slot.mBannerTexture;
}

// The banners of both sides' deployed squads, farthest from the camera first.
void CBattleDisplay::DrawBanners()
{
    if (mBattleMap == nullptr || mCamera == nullptr || gSideData == nullptr)
    {
        return;
    }
    SBattleDisplaySlot* order[DISPLAY_SIDES * DISPLAY_SLOTS];
    const u32 count = SlotsFarthestFirst(order);
    const float* eye = GetCameraSquare();
    for (u32 n = 0; n < count; ++n)
    {
        DrawBanner(order[n], eye);
    }
}

u32 CBattleDisplay::SlotsFarthestFirst(SBattleDisplaySlot* order[DISPLAY_SIDES * DISPLAY_SLOTS])
{
    u32 count = 0;
    for (auto& side : mSlots)
    {
        for (SBattleDisplaySlot& slot : side)
        {
            if (slot.squad != nullptr && slot.mInUse)
            {
                order[count++] = &slot;
            }
        }
    }
    qsort(order, count, sizeof(order[0]), CompareSlotsByCameraDistance);
    return count;
}

void CBattleDisplay::DrawBanner(SBattleDisplaySlot* slot, const float eye[2])
{
    MoveBanner(slot);
    const float x = slot->mPosition[0];
    const float y = slot->mPosition[1];
    const float height = mBattleMap->GetSquareHeight(x, y) + BANNER_RISE;
    CBattleSquad* squad = slot->squad;
    GrannyMesh* banner = gSideData->GetSquadTemplate(squad->mTemplate)->mBanner;
    if (squad->mDestroyed || banner == nullptr)
    {
        return;
    }
    const float scale = slot == mLastHoveredSlot ? HOVERED_BANNER_SCALE : 1.0f;
    float world[12];
    YawWorld(0.0f, scale, x * SQUARE_SIZE, height, -y * SQUARE_SIZE, world);
    banner->mTime = mBattleClock;
    banner->Render(world, -1, BannerTexture(*slot));
    GrannyMesh* sign = squad->mAggression == eAggressionAggressive
                           ? mMarkerMeshes[eMarkerAggressive]
                       : squad->mAggression == eAggressionPassive ? mMarkerMeshes[eMarkerDefensive]
                                                                  : nullptr;
    if (sign == nullptr)
    {
        return;
    }
    YawWorld(FacingYaw(x - eye[0], y - eye[1]), 1.0f, x * SQUARE_SIZE, height, -y * SQUARE_SIZE,
             world);
    sign->Render(world, -1, nullptr);
}

void CBattleDisplay::LoadProjectileMesh()
{
    FreeProjectileMesh();
    mProjectileRadius = 0.0f;
    PushTexturePath(PROJECTILE_FOLDER);
    CVASELoader loader;
    mProjectiles = loader.Load(ARROW_FILE, false);
    if (mProjectiles == nullptr || mProjectiles->mMesh == nullptr)
    {
        FatalError("Missing Arrow ASE: %s", ARROW_FILE);
    }
    CVMesh* mesh = mProjectiles->mMesh;
    const CVMatrix43& local = mProjectiles->mLocal;
    const float c = std::cos(ARROW_TURN);
    const float s = std::sin(ARROW_TURN);
    for (u32 v = 0; v < mesh->mVertexCount; ++v)
    {
        float* p = &mesh->mPositionStream[v * 3];
        float q[3];
        for (u32 k = 0; k < 3; ++k)
        {
            q[k] =
                p[0] * local.m[0][k] + p[1] * local.m[1][k] + p[2] * local.m[2][k] + local.m[3][k];
        }
        p[0] = q[0] * c + q[2] * s;
        p[1] = q[1];
        p[2] = -q[0] * s + q[2] * c;
        mProjectileRadius =
            std::max(mProjectileRadius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        if (mesh->mNormalStream != nullptr)
        {
            float* n = &mesh->mNormalStream[v * 3];
            for (u32 k = 0; k < 3; ++k)
            {
                q[k] = n[0] * local.m[0][k] + n[1] * local.m[1][k] + n[2] * local.m[2][k];
            }
            n[0] = q[0] * c + q[2] * s;
            n[1] = q[1];
            n[2] = -q[0] * s + q[2] * c;
        }
    }
    mProjectiles->mLocal.SetIdentity();
    mesh->Upload();
    PopTexturePath();
    // A draw takes the copies of one group with the frame's own placement only.
    if (mesh->mGroupCount == 1 && mesh->mVertexCount != 0 && mProjectiles->mChild == nullptr &&
        mProjectiles->GetAnimController() == nullptr && mesh->mMorphFrameCount == 0)
    {
        mProjectileCopies = new CVMesh();
        const u32 copies = std::min(MAX_MISSILES, MESH_MAX_VERTICES / mesh->mVertexCount);
        if (!mProjectileCopies->MakeCopies(*mesh, copies))
        {
            delete mProjectileCopies;
            mProjectileCopies = nullptr;
        }
    }
}

void CBattleDisplay::FreeProjectileMesh()
{
    if (mProjectiles == nullptr)
    {
        return;
    }
    delete mProjectileCopies;
    mProjectileCopies = nullptr;
    mProjectiles->FreeMeshes();
    delete mProjectiles;
    mProjectiles = nullptr;
}

// Each missile in flight: the arrow frame turned along its flight and moved to it, drawn as
// wireframe and then solid. Every missile the model keeps is in flight and drawn; the only bit of
// its flags marks a fast missile (a fire arrow), which shows like any other. The missiles are
// drawn as copies of the arrow, as many as a draw takes: every wireframe, then every solid; the
// arrows are opaque and depth-tested, so the order leaves the picture as it is. The depth render
// gives each missile its own grey, so it draws them one by one.
void CBattleDisplay::DrawProjectiles()
{
    if (mCombat == nullptr || mProjectiles == nullptr || mDevice == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    const bool depth = gTweaks[eTweakMovieDepthRender] != 0;
    if (!depth && !mDrawMissilesApart && mProjectileCopies != nullptr)
    {
        DrawProjectileCopies();
        return;
    }
    if (depth)
    {
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    }
    for (u32 i = 0; i < mCombat->mMissileCount; ++i)
    {
        PlaceProjectile(mCombat->mMissiles[i]);
        if (depth)
        {
            const float* position = &mProjectiles->mLocal.m[3][0];
            d3d->SetRenderState(D3DRS_TEXTUREFACTOR, DepthGrey(position));
        }
        d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        mProjectiles->Render(nullptr);
        d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        mProjectiles->Render(nullptr);
    }
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

// The missiles whose arrows reach the view, a copy's worth at a time; the view is widened by a
// few pixels each way so that no line of an arrow just outside it is missed.
void CBattleDisplay::DrawProjectileCopies()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    const CVMesh& arrow = *mProjectiles->mMesh;
    const u32 capacity = mProjectileCopies->mVertexCount / arrow.mVertexCount;
    float planes[6][4];
    ViewPlanesWithMargin(d3d, MISSILE_VIEW_MARGIN, planes);
    CVMatrix43 identity;
    identity.SetIdentity();
    u32 next = 0;
    while (next < mCombat->mMissileCount)
    {
        u32 count = 0;
        for (; next < mCombat->mMissileCount && count < capacity; ++next)
        {
            PlaceProjectile(mCombat->mMissiles[next]);
            if (!mCullMissilesToView ||
                !SphereOutside(planes, &mProjectiles->mLocal.m[3][0], mProjectileRadius))
            {
                mProjectileCopies->PlaceCopy(arrow, count++, mProjectiles->mLocal);
            }
        }
        if (count == 0)
        {
            break;
        }
        mProjectileCopies->UploadCopies(arrow, count);
        d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        mProjectileCopies->RenderCopies(identity, arrow, count);
        d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        mProjectileCopies->RenderCopies(identity, arrow, count);
    }
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

void CBattleDisplay::PlaceProjectile(const CMissile& missile)
{
    static const float UP[3] = {0.0f, 1.0f, 0.0f};
    const float direction[3] = {missile.mDirection[0], missile.mDirection[1],
                                -missile.mDirection[2]};
    mProjectiles->LookAt(direction, UP);
    mProjectiles->mLocal.m[3][0] = missile.mPosition[0] * SQUARE_SIZE;
    mProjectiles->mLocal.m[3][1] = missile.mPosition[1];
    mProjectiles->mLocal.m[3][2] = -missile.mPosition[2] * SQUARE_SIZE;
}

// One dust sprite at a man's feet; nothing without a dust layer.
void CBattleDisplay::SpawnDust(const float point[2])
{
    if (mDust == nullptr)
    {
        return;
    }
    // A spread or a life range of 0 in the tweaks would divide by zero: 1 takes its place.
    const s32 spread = gTweaks[eTweakDustPosSpread] > 0 ? gTweaks[eTweakDustPosSpread] : 1;
    const s32 lifeRange = gTweaks[eTweakDustLifeRand] > 0 ? gTweaks[eTweakDustLifeRand] : 1;
    const float horizontal = float(gTweaks[eTweakDustHorzSpeed]) * PERCENT;
    TDustSprite sprite = {};
    sprite.x = point[0] * SQUARE_SIZE + float(RandomByte()) / float(spread) - float(spread / 2);
    sprite.y = mBattleMap != nullptr ? mBattleMap->GetSquareHeight(point[0], point[1]) : 0.0f;
    sprite.z = point[1] * -SQUARE_SIZE + float(RandomByte()) / float(spread) - float(spread / 2);
    sprite.vx = s16(float(RandomByte() - BYTE_MIDDLE) * horizontal);
    sprite.vy = s16(float(gTweaks[eTweakDustVertSpeed]) * PERCENT);
    sprite.vz = s16(float(RandomByte() - BYTE_MIDDLE) * horizontal);
    sprite.gravity = s8(gTweaks[eTweakDustGravity]);
    sprite.size = u16(gTweaks[eTweakDustSize] << DUST_SIZE_SHIFT);
    sprite.sizeFactor = u16(gTweaks[eTweakDustSizeDelta]);
    sprite.life = u8(gTweaks[eTweakDustLifeBase] + s32(GameRandom()) % lifeRange);
    mDust->AddSprite(sprite);
}
