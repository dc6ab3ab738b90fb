// The battle display's world pass: the 3D scene of one frame between the shadow set-up and the
// screen overlays (squads, map model, trees, ground, water, the scenery layers and the damage
// marks), and with the environment flag the scenery alone into the environment cube.
//
// The blood and the grass come from the scenery layers: the squad renderer hands each drawn man's
// effect points to the blood layer, which sprays from a man marked with a fresh wound.
//
// Squads: every man is tested against the two side planes and the near side of the camera with a
// margin of 10 world units, and given one of four levels of detail by his own distance from the
// eye, so a squad can be drawn by all four of its render squads in one frame. Every render squad
// keeps an entry per man; only the draw byte says which of them draws him (k + 1 drawn playing
// animation entry k, -(k + 1) out of view, which keeps his effect points without drawing him).
// The squads are drawn nearest first (by their positions, as the banners order them), so the
// depth of near men turns away most fragments of the men they hide.
//
// This file also builds a slot's render data, adds the kill marks of dying men and switches the
// rain layer.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/unit.h"
#include "battleview/battle_game_hooks.h"
#include "battleview/squad_appearance.h"
#include "battleview/squad_manager.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/node_visitor.h"
#include "engine/particle_manager.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "engine/squad_shadow_keeper.h"
#include "gamedata/side_data.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "net/gmessage.h"
#include "platform/d3d9/d3d9.h"
#include "scenery/blood_render.h"
#include "scenery/damage_marks.h"
#include "scenery/grass_fx.h"
#include "scenery/rain.h"
#include "scenery/smoke_sprites.h"
#include "scenery/speed_tree_forest.h"
#include "ui/ui_manager.h"

#include <cstring>

namespace
{
constexpr float VIEW_MARGIN = 10.0f;
constexpr float SQUARE_SIZE = float(MAP_SQUARE_SIZE);
constexpr float PLANE_TURN_DEGREES = 90.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
// The animation sampler's allowed error for the coarse levels of detail.
constexpr float COARSE_ANIMATION_ERROR = 20.0f;
constexpr u32 FINEST_LOD = 0;
constexpr u32 COARSEST_LOD = LOD_LEVELS - 1;
// The blend weight of a man runs from 1000 down; the render squad's from 255.
constexpr float BLEND_SCALE = 255.0f * 0.001f;
constexpr u32 BLEND_WEIGHT_SHIFT = 8;
constexpr u32 BLEND_SLOT_SHIFT = 16;
constexpr u32 BLEND_FRAME_MASK = 0xFFFF;
// The map model's render groups of the ground and of the water.
constexpr s32 GROUND_DRAW_PASS = 2;
constexpr s32 WATER_DRAW_PASS = 3;
// The models' world transform: three rows of axes and the translation.
constexpr float IDENTITY_WORLD[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr u32 MAN_BLOOD_FLAG = SQUAD_MAN_BLOOD_HALF;
// The kill marks.
constexpr float KILL_MARK_LIFT = 40.0f;
constexpr float KILL_MARK_RISE = 1.2f;
constexpr float KILL_MARK_SIZE = 7.0f;
constexpr u32 KILL_MARK_COLOUR = 0xFFFFFFFF;
constexpr u8 KILL_MARK_KIND = 10;
constexpr u8 KILL_MARK_LIFE = 127;
constexpr u32 KILL_MARK_KIND_CELLS = 8;
constexpr u32 KILL_MARK_AWAY_CELLS = 2;

bool RecordingMovie()
{
    return gUIManager != nullptr && gUIManager->mCaptureMovieFrames != 0;
}

void SetSpecularAndFog(IDirect3DDevice9* d3d, bool on)
{
    d3d->SetRenderState(D3DRS_SPECULARENABLE, on ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, on ? TRUE : FALSE);
}

// The ground's pass: its pixels are opaque (the map shader gives them an alpha of 1), which the
// alpha test the trees leave on keeps every one of, but a draw with the test on has a program
// that may discard, for which the software rasteriser writes depth only after shading. So the
// ground draws with the test off, and the test comes back as it was for the passes after it.
void DrawGround(IDirect3DDevice9* d3d, GrannyMesh* mapMesh)
{
    DWORD alphaTest = FALSE;
    d3d->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    mapMesh->Render(IDENTITY_WORLD, GROUND_DRAW_PASS, nullptr);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
}

// The camera direction turned about the camera's up vector by degrees, normalised. The up vector
// is the view's own (square to the direction), as the camera builds its view from the hint.
D3DXVECTOR3 SidePlane(const CVCamera& camera, float degrees)
{
    D3DXVECTOR3 right;
    D3DXVECTOR3 viewUp;
    D3DXVec3Cross(&right, &camera.mUp, &camera.mDirection);
    D3DXVec3Cross(&viewUp, &camera.mDirection, &right);
    float direction[3] = {camera.mDirection.x, camera.mDirection.y, camera.mDirection.z};
    const float up[3] = {viewUp.x, viewUp.y, viewUp.z};
    RotateAboutAxis(direction, up, degrees * DEGREES_TO_RADIANS);
    D3DXVECTOR3 plane(direction[0], direction[1], direction[2]);
    D3DXVec3Normalize(&plane, &plane);
    return plane;
}
} // namespace

u32 ChooseManLod(bool inView, u32 distance, const u32 lodDistances[LOD_DISTANCES])
{
    if (RecordingMovie())
    {
        return FINEST_LOD;
    }
    if (!inView || distance > lodDistances[2])
    {
        return COARSEST_LOD;
    }
    if (distance > lodDistances[1])
    {
        return 2;
    }
    return distance > lodDistances[0] ? 1 : FINEST_LOD;
}

void CBattleDisplay::DrawWorld(bool envPass)
{
    // The environment cube's faces are drawn inside the frame's own passes: only the frame's
    // world pass is announced.
    auto announce = [envPass](const char* part)
    {
        if (!envPass && gBattleWorldPassHook != nullptr)
        {
            gBattleWorldPassHook(part);
        }
    };
    if (mResultsState >= 0 || mBattleMap == nullptr || mDevice == nullptr)
    {
        return;
    }
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    if (!envPass && !gOverviewCamera)
    {
        announce("squads");
        if (gSquadShadowHook != nullptr)
        {
            squad_shadow::StartKeeping();
        }
        DrawSquads();
        DrawKeptSquadShadows();
    }
    CVFrame* model = mBattleMap->mModel;
    if (!envPass)
    {
        announce("shadow casters");
        DrawShadowCasters(model);
    }
    if (model != nullptr)
    {
        announce("map model");
        model->Render(nullptr);
    }
    SetSpecularAndFog(d3d, false);
    if (!envPass && gDrawTrees)
    {
        announce("trees");
        DrawTrees(FOREST_PASS_NORMAL);
    }
    SetSpecularAndFog(d3d, true);
    VASSERT(model != nullptr && mBattleMap->mGroundMesh != nullptr &&
            "mBattleMap->GetGroundMesh()");
    GrannyMesh* mapMesh = model->mGrannyMesh;
    announce("ground");
    DrawGround(d3d, mapMesh);
    SetSpecularAndFog(d3d, false);
    if (mBattleMap->mHasWater && !envPass)
    {
        announce("water");
        mapMesh->Render(IDENTITY_WORLD, WATER_DRAW_PASS, nullptr);
    }
    if (mGrass != nullptr && gDrawGrass && !gOverviewCamera)
    {
        announce("grass");
        mGrass->SetViewYaw(mCameraYaw);
        mGrass->Render();
    }
    if (envPass)
    {
        return;
    }
    announce("layers");
    DrawWorldLayers();
    if (mSquadDebugLines)
    {
        DrawSquadDebugLines();
    }
}

// The shadow texture's casters after the squads': the map's and the trees'. They are all drawn
// before the rest of the world, so that the software rasteriser may have the texture done by the
// time the grass reads it; a read of a texture still being drawn waits for every pass before.
void CBattleDisplay::DrawShadowCasters(CVFrame* model)
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    if (model != nullptr)
    {
        DrawMapShadowCasters(model);
    }
    if (gDrawTrees)
    {
        PrepareTrees();
        DWORD specular = FALSE;
        DWORD fog = FALSE;
        d3d->GetRenderState(D3DRS_SPECULARENABLE, &specular);
        d3d->GetRenderState(D3DRS_FOGENABLE, &fog);
        SetSpecularAndFog(d3d, false);
        DrawTrees(FOREST_PASS_SHADOW);
        d3d->SetRenderState(D3DRS_SPECULARENABLE, specular);
        d3d->SetRenderState(D3DRS_FOGENABLE, fog);
    }
    ClearShadowBorder();
}

// The layers drawn over the ground in the frame's world pass (not into the environment cube).
void CBattleDisplay::DrawWorldLayers()
{
    if (gTweaks[eTweakMovieDepthRender] != 0)
    {
        D3DXMatrixMultiply(&gDepthMatrix, &mCamera->mView, &mCamera->mProjection);
    }
    DrawProjectiles();
    if (gBloodRender != nullptr)
    {
        gBloodRender->Render();
    }
    if (!gOverviewCamera)
    {
        if (mDust != nullptr)
        {
            mDust->Render(mDevice, &mCamera->mView);
        }
        if (mBattleMap->mParticles != nullptr)
        {
            mBattleMap->mParticles->Render(mDevice, &mCamera->mView);
        }
        for (CParticleManager* particles : mParticles)
        {
            if (particles != nullptr)
            {
                particles->Render(mDevice, &mCamera->mView);
            }
        }
    }
    if (mRain != nullptr)
    {
        mRain->Render();
    }
    DrawCameraPathLines();
    mCamera->BuildViewMatrix();
    if (mDamageMarks != nullptr)
    {
        mDamageMarks->Render(mDevice, &mCamera->mView);
    }
}

void CBattleDisplay::DrawSquads()
{
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (SBattleDisplaySlot& slot : mSlots[side])
        {
            if (!slot.mInUse || slot.squad == nullptr)
            {
                continue;
            }
            for (CVSquad* render : slot.mRender)
            {
                if (render != nullptr && render->mStates != nullptr)
                {
                    memset(render->mStates, 0, render->mNumMen);
                }
            }
        }
    }
    const float turn = mCamera->mFieldOfView + PLANE_TURN_DEGREES;
    mViewSidePlanes[0] = SidePlane(*mCamera, -turn);
    mViewSidePlanes[1] = SidePlane(*mCamera, turn);
    FillSquadEntries();
    RenderSquadLevels();
}

// Every man of every deployed squad into the render squad of his level of detail.
void CBattleDisplay::FillSquadEntries()
{
    if (!gDrawMen)
    {
        return;
    }
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (SBattleDisplaySlot& slot : mSlots[side])
        {
            if (!slot.mInUse || slot.squad == nullptr)
            {
                continue;
            }
            const CAnimationSet& set = ArmySquadOf(&slot)->mAnimationSet;
            CBattleSquad* squad = slot.squad;
            for (u32 m = 0; m < squad->mNumUnits; ++m)
            {
                CUnit* man = &squad->mUnits[m];
                u32 entry = man->mAnim;
                if (entry >= MAX_ANIM_ENTRIES || set.mEntries[entry].mName[0] == '\0')
                {
                    entry = 0;
                }
                DrawSquadMen(&slot, entry, man);
            }
        }
    }
}

void CBattleDisplay::RenderSquadLevels()
{
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    mDevice->BeginFrameStates();
    // The nearest squads first: their men then hold the depth that turns away the fragments of
    // the men they hide behind them.
    SBattleDisplaySlot* order[DISPLAY_SIDES * DISPLAY_SLOTS];
    for (u32 n = SlotsFarthestFirst(order); n > 0; --n)
    {
        RenderSlotLevels(order[n - 1]);
    }
    mDevice->EndFrameStates();
    gAnimationLODError = 0.0f;
}

void CBattleDisplay::RenderSlotLevels(SBattleDisplaySlot* slot)
{
    for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
    {
        if (slot->mRender[lod] != nullptr)
        {
            gAnimationLODError = lod == FINEST_LOD ? 0.0f : COARSE_ANIMATION_ERROR;
            mDevice->RenderSquad(slot->mRender[lod]);
        }
    }
}

void CBattleDisplay::DrawSquadMen(SBattleDisplaySlot* slot, u32 entry, CUnit* man)
{
    const float x = man->mPosition[0] * SQUARE_SIZE;
    const float z = man->mPosition[1] * -SQUARE_SIZE;
    if (!man->mThrown)
    {
        man->mHeight = mBattleMap->GetSquareHeight(man->mPosition[0], man->mPosition[1]);
    }
    const D3DXVECTOR3 position(x, man->mHeight, z);
    const D3DXVECTOR3 offset = position - mCamera->mPosition;
    bool inView = true;
    if (!RecordingMovie())
    {
        inView = D3DXVec3Dot(&offset, &mViewSidePlanes[0]) <= VIEW_MARGIN &&
                 D3DXVec3Dot(&offset, &mViewSidePlanes[1]) <= VIEW_MARGIN &&
                 D3DXVec3Dot(&offset, &mCamera->mDirection) >= -VIEW_MARGIN;
    }
    man->mVisible = inView ? 1 : 0;
    const u32 distance = u32(Length3(&offset.x));
    s32 lod = s32(ChooseManLod(inView, distance, mLodDistances));
    while (lod >= 0 && slot->mRender[lod] == nullptr)
    {
        --lod;
    }
    if (lod < 0)
    {
        return;
    }
    CVSquad* render = slot->mRender[lod];
    VASSERT(man->mIndex < render->mNumMen && "man->mIndexInSquad < squad->GetEntryCount()");
    FillManEntry(render, entry, man, position, inView);
}

void CBattleDisplay::FillManEntry(CVSquad* render, u32 entry, CUnit* man,
                                  const D3DXVECTOR3& position, bool inView)
{
    const u32 i = man->mIndex;
    render->mPositions[i * 3] = position.x;
    render->mPositions[i * 3 + 1] = position.y;
    render->mPositions[i * 3 + 2] = position.z;
    const s8 state = s8(entry + 1);
    render->mStates[i] = inView ? state : s8(-state);
    const u32 frames = render->mAnimFrames[entry];
    render->mFrames[i] = frames != 0 ? man->mFrame % frames : man->mFrame;
    render->mFacings[i] = man->mFacing;
    u32 flags = man->mHiddenAddons;
    if (gShowBlood && man->mAnim != 0)
    {
        flags += MAN_BLOOD_FLAG;
    }
    // A man who has just struck a killing blow bleeds from his weapon; the blood layer takes the
    // mark off again once it has sprayed.
    const u32 wound = render->mManFlags[i] & SQUAD_MAN_FRESH_WOUND;
    if ((man->mKillMark & KILL_MARK_NEW) != 0)
    {
        man->mKillMark &= ~KILL_MARK_NEW;
        flags |= SQUAD_MAN_FRESH_WOUND;
    }
    render->mManFlags[i] = flags | wound;
    // While his kill mark counts down, his weapon's FX points trail the blood of the blow.
    if (render->mFxRequests[SQUAD_WEAPON_SLOT] != nullptr)
    {
        render->mFxRequests[SQUAD_WEAPON_SLOT][i] = man->mKillMark & KILL_MARK_TICKS;
    }
    render->mBlends[i] = 0;
    if (man->mBlend > 0)
    {
        const u32 weight = u32(float(man->mBlend) * BLEND_SCALE);
        render->mBlends[i] =
            (((weight << BLEND_WEIGHT_SHIFT) | (man->mPrevAnim & 0xFF)) << BLEND_SLOT_SHIFT) |
            (man->mPrevFrame & BLEND_FRAME_MASK);
    }
}

void CBattleDisplay::BuildSlotRender(SBattleDisplaySlot* slot, u8 appearance)
{
    CBattleSquad* squad = slot->squad;
    CArmySquad* armySquad = ArmySquadOf(slot);
    delete[] slot->mFxPoints;
    slot->mFxPointCount = squad->mNumUnits;
    slot->mFxPoints = new CVFxPointVisitor[slot->mFxPointCount];
    const u32 men = armySquad->GetCurrentNumberOfMen();
    for (u32 lod = 0; lod < LOD_LEVELS; ++lod)
    {
        CVSquad*& render = slot->mRender[lod];
        if (render != nullptr)
        {
            render->Free();
            delete render;
            render = nullptr;
        }
        if (gSquadManager == nullptr)
        {
            continue;
        }
        CVSquad* made = new CVSquad;
        made->Init(men);
        if (!gSquadManager->SetupSquadRender(armySquad->mTemplate, made, lod, appearance))
        {
            made->Free();
            delete made;
            continue;
        }
        render = made;
        if (gSound != nullptr)
        {
            gSound->Update();
        }
        if (gGMessage != nullptr)
        {
            gGMessage->Update();
        }
        BuildSquadAppearance(armySquad, made, lod);
    }
}

void CBattleDisplay::AddKillMark(CUnit* man, u32 kind)
{
    if (gTweaks[eTweakHideFeedback] != 0 || BattleHideFeedbackOption() || mDamageMarks == nullptr)
    {
        return;
    }
    const CBattleSquad* squad = man->mSquad;
    const u32 side = squad->mSide;
    const s32 colourIndex = gSideData->GetSide(mArmies[side].mSide)->mUIColourIndex;
    const s32 otherIndex = gSideData->GetSide(mArmies[1 - side].mSide)->mUIColourIndex;
    u32 cell = kind * KILL_MARK_KIND_CELLS + u32(colourIndex);
    if (side == 1 && (colourIndex == otherIndex || mScenario.mForceAway))
    {
        cell += KILL_MARK_AWAY_CELLS;
    }
    TDamageMark mark = {};
    mark.x = man->mPosition[0] * SQUARE_SIZE;
    mark.y = mBattleMap->GetSquareHeight(man->mPosition[0], man->mPosition[1]) + KILL_MARK_LIFT;
    mark.z = man->mPosition[1] * -SQUARE_SIZE;
    mark.rise = KILL_MARK_RISE;
    mark.size = KILL_MARK_SIZE;
    mark.colour = KILL_MARK_COLOUR;
    mark.kind = KILL_MARK_KIND;
    mark.life = KILL_MARK_LIFE;
    mark.iconCell = u8(cell);
    mDamageMarks->AddMark(mark);
}

void CBattleDisplay::SetWeatherEffectEnabled(bool on)
{
    if (!on)
    {
        delete mRain;
        mRain = nullptr;
        return;
    }
    if (mRain == nullptr && mDevice != nullptr && mCamera != nullptr)
    {
        mRain = new CRain(mDevice, &mCamera->mPosition.x, &mCameraYaw);
    }
}
