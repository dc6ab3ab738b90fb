// The battle display's frame render, called by the UI manager every frame while the battle
// screen is shown. It places the camera, prepares the projected shadows, redraws the dynamic
// environment cube when that is on, draws the 3D world with fog, and then the screen-space
// layers: bloom, the order display, banners, the far-zoom squad icons, the minimap, the deploy
// message, the floating texts and the editor and debug texts. The order of these passes is the
// frame's contract with the areas that fill them; each pass is announced to gBattlePassHook
// (profiling and tests) before it runs.
//
// Projected shadows: the squads and trees are drawn flattened onto the ground plane along the
// world light (the matrix S) into the map's shadow texture, seen from a camera (V, P) lifted
// above the battle camera and tilted toward the ground; the ground, grass and squads then read
// that texture through V x P and the texture bias.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "engine/camera.h"
#include "engine/device.h"
#include "engine/lights.h"
#include "engine/scene.h"
#include "engine/squad.h"
#include "engine/squad_cull.h"
#include "engine/squad_effect.h"
#include "gamedata/side_data.h"
#include "kernel/fast_math.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "scenery/grass_fx.h"
#include "scenery/lighting.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TBattlePassHook gBattlePassHook = nullptr;
TBattlePassHook gBattleWorldPassHook = nullptr;

namespace
{
constexpr float SHADOW_EYE_LIFT = 500.0f;
constexpr float SHADOW_TILT_NEAR = 35.0f;
constexpr float SHADOW_TILT_TANGENT = -17.5f;
constexpr float SHADOW_TILT_FREE_MAX = 45.0f;
constexpr float SHADOW_SCALE_HEIGHT = 150.0f;
constexpr float SHADOW_SCALE_MIN = 0.1f;
constexpr float SHADOW_SCALE_MAX = 0.5f;
constexpr float RADIANS_TO_DEGREES = 57.295776f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float PI = 3.14159265f;
constexpr float PITCH_OFFSET = 90.0f;
constexpr float FAR_ICON_ZOOM = 0.7f;
constexpr double FAR_ICON_ZOOM_EXACT = 0.7;
constexpr double FAR_ICON_ALPHA_SCALE = 10.0 / 3.0;
constexpr s32 FAR_ICON_SIZE = 16;
// The squad and addon icons are the buttons' state sheets: the first cell is the plain picture.
constexpr float ICON_CELL = 0.5f;
constexpr u32 MAX_FAR_ICONS = DISPLAY_SIDES * DISPLAY_SLOTS;
constexpr u32 DEPLOY_FADE_STEP = 8;
constexpr u32 DEPLOY_OPAQUE_TICKS = 120;
constexpr u32 DEPLOY_TOTAL_TICKS = 150;
constexpr u32 OPAQUE_ALPHA = 255;
constexpr u32 RGB_MASK = 0x00ffffff;
constexpr u32 DEBUG_TEXT_COLOUR = 0xffff0000;
constexpr s32 DEBUG_TEXT_BAND = 50;
constexpr const char* SHADOW_MATRIX_PARAMETER = "gShadowMatrix";
constexpr const char* OVERVIEW_SHOT = "%s.tga";

void AnnouncePass(const char* pass)
{
    if (gBattlePassHook != nullptr)
    {
        gBattlePassHook(pass);
    }
}

// The render globals the frame replaces, restored at its end.
struct TRenderGlobals
{
    CVDevice* device;
    CVScene* scene;
    CVCamera* camera;
    CVFrameTree* rootFrame;
    u8 fogOn;
};

TRenderGlobals SaveRenderGlobals()
{
    return {gRenderDevice, gRenderScene, gRenderCamera, gRenderRootFrame, gFogOn};
}

void RestoreRenderGlobals(const TRenderGlobals& saved)
{
    gRenderDevice = saved.device;
    gRenderScene = saved.scene;
    gRenderCamera = saved.camera;
    gRenderRootFrame = saved.rootFrame;
    gFogOn = saved.fogOn;
}

// The shadow tilt over the zoom: 35 degrees at the nearest zoom down to 0 at the farthest, along
// the camera's Hermite curve with both tangents -17.5.
float ShadowTilt(float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return SHADOW_TILT_NEAR * (2 * t3 - 3 * t2 + 1) +
           SHADOW_TILT_TANGENT * ((t3 - 2 * t2 + t) + (t3 - t2));
}

struct TFarIcon
{
    float position[3];
    float distance;
    u32 desc;
};
} // namespace

void CBattleDisplay::Render(s32 unused)
{
    (void)unused;
    if (mBattleMap == nullptr || mDevice == nullptr || mDevice->mD3DDevice == nullptr)
    {
        return;
    }
    AnnouncePass("path camera");
    ApplyCameraPath();
    if (mPhase <= eBattlePhasePaused)
    {
        AnnouncePass("camera");
        UpdateCamera();
    }
    AnnouncePass("shadow clear");
    ClearShadowTexture();
    RenderDynamicEnvironment();
    const TRenderGlobals saved = SaveRenderGlobals();
    gRenderCamera = mCamera;
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    d3d->SetTransform(D3DTS_WORLD, &gIdentityMatrix);
    if (gUIManager != nullptr)
    {
        gUIManager->BeginCameraView(mCamera, Width(), Height());
    }
    AnnouncePass("shadow set-up");
    RenderShadowSetUp();
    AnnouncePass("world");
    SetWorldFog(true);
    DrawWorld(false);
    if (gOverviewCamera)
    {
        AnnouncePass("overview shot");
        SaveOverviewShot();
    }
    SetWorldFog(false);
    if (!gOverviewCamera && gTweaks[eTweakMovieDepthRender] == 0 && gUIManager != nullptr)
    {
        AnnouncePass("bloom");
        gUIManager->RenderBloom(gUIManager->mBloomSharpness, gUIManager->mBloomBlur);
    }
    // The results screen stands over an empty field: the battle's own layers stay away.
    const bool overlays = mResultsState < 0;
    if ((mPhase == eBattlePhaseDeploy || mPhase == eBattlePhasePaused) && mHudOn &&
        !gOverviewCamera && overlays)
    {
        AnnouncePass("order display");
        DrawOrderDisplay();
    }
    if (overlays)
    {
        AnnouncePass("banners");
        DrawBannersAndMarkers();
    }
    if (mHudOn && !gOverviewCamera && overlays)
    {
        AnnouncePass("far icons");
        DrawFarSquadIcons();
    }
    RestoreFixedFunction();
    RestoreRenderGlobals(saved);
    if (overlays)
    {
        AnnouncePass("minimap");
        DrawMinimap();
    }
    if (mPhase == eBattlePhaseDeploy && mDeployTextTicks > 0 && overlays)
    {
        AnnouncePass("deploy message");
        DrawDeployMessage();
    }
    if (mHudOn && overlays)
    {
        AnnouncePass("float texts");
        RenderFloatTexts();
    }
    gSquadShadowHook = nullptr;
    gSquadShadowView.valid = false;
    if (mEditorMode != 0)
    {
        AnnouncePass("editor");
        DrawEditorTexts();
    }
    AnnouncePass("debug");
    DrawDebugTexts();
    DrawCameraToolTexts();
}

// With the DynamicEnv tweak the environment cube is drawn from the camera every frame.
void CBattleDisplay::RenderDynamicEnvironment()
{
    if (gTweaks[eTweakDynamicEnv] == 0 || gDynamicEnvCube == nullptr)
    {
        return;
    }
    AnnouncePass("environment");
    gEnvMap = gDynamicEnvCube;
    mDevice->RenderCubeMap(gDynamicEnvCube, RenderEnvFaceCallback, this, &mCamera->mPosition, true);
    const DWORD stencil = mDevice->mPresentParams.EnableAutoDepthStencil &&
                                  mDevice->mPresentParams.AutoDepthStencilFormat == D3DFMT_D24S8
                              ? D3DCLEAR_STENCIL
                              : 0;
    mDevice->mD3DDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER | stencil, 0, 1.0f, 0);
}

void CBattleDisplay::RenderEnvFaceCallback(void* display)
{
    static_cast<CBattleDisplay*>(display)->RenderEnvFace();
}

// The fog of the map's environment on the scene, or no fog.
void CBattleDisplay::SetWorldFog(bool on)
{
    CVScene* scene = gUIManager != nullptr ? gUIManager->mScene : nullptr;
    if (scene == nullptr)
    {
        return;
    }
    const CLighting* lighting = mBattleMap->mLighting;
    if (on && lighting != nullptr)
    {
        scene->mFogColour = lighting->mFogColourPacked;
        scene->mFogStart = lighting->mFogStart;
        scene->mFogEnd = lighting->mFogEnd;
    }
    scene->mFog = on ? 1 : 0;
    scene->ApplyFog();
}

void CBattleDisplay::RenderShadowSetUp()
{
    gSquadShadowHook = gDrawShadows ? BattleSquadShadowHook : nullptr;
    gViewPosition[0] = mCamera->mPosition.x;
    gViewPosition[1] = mCamera->mPosition.y;
    gViewPosition[2] = mCamera->mPosition.z;
    mShadowTexture = mBattleMap->mShadowMap;
    ComputeShadowMatrices();
    // The transforms DrawSquadShadow sets, multiplied as the squad renderer reads them back.
    gSquadShadowView.valid = gSquadShadowHook != nullptr;
    D3DXMATRIX shadowWorldView;
    D3DXMatrixMultiply(&shadowWorldView, &mGroundShadowMatrix, &mShadowView);
    D3DXMatrixMultiply(&gSquadShadowView.transform, &shadowWorldView, &mShadowProjection);
    if (mGrass != nullptr)
    {
        // Without the shadow pass the texture holds nothing this frame: a zero transform keeps
        // the grass from darkening by it.
        const bool drawn = ShadowTarget() != nullptr;
        mGrass->mShadowTexture = drawn ? mShadowTexture : nullptr;
        mGrass->mShadowWorld = mGroundShadowMatrix;
        mGrass->mShadowTrans = drawn ? mBattleMap->mShadowMatrix : D3DXMATRIX{};
    }
}

void CBattleDisplay::ComputeShadowMatrices()
{
    const float* light =
        mBattleMap->mLighting != nullptr ? mBattleMap->mLighting->mWorldLight->mDirection : nullptr;
    const D3DXVECTOR4 lightVector(light != nullptr ? -light[0] : 0.0f,
                                  light != nullptr ? -light[1] : 1.0f,
                                  light != nullptr ? -light[2] : 0.0f, 0.0f);
    const D3DXPLANE ground(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXMatrixShadow(&mGroundShadowMatrix, &lightVector, &ground);

    const D3DXVECTOR3 eye = mCamera->mPosition + D3DXVECTOR3(0.0f, SHADOW_EYE_LIFT, 0.0f);
    float tilt = ShadowTilt(mZoom);
    if (!mHudOn)
    {
        const float* free = mFreeLookDirection;
        tilt = std::min((PI - std::atan2(free[2], free[1])) * RADIANS_TO_DEGREES,
                        SHADOW_TILT_FREE_MAX);
        mShadowScale = mLookAt[1] != 0.0f ? SHADOW_SCALE_HEIGHT / mLookAt[1] : SHADOW_SCALE_MAX;
        mShadowScale = std::clamp(mShadowScale, SHADOW_SCALE_MIN, SHADOW_SCALE_MAX);
    }
    D3DXVECTOR3 side;
    D3DXVec3Cross(&side, &mCamera->mDirection, &mCamera->mUp);
    float direction[3] = {mCamera->mDirection.x, mCamera->mDirection.y, mCamera->mDirection.z};
    const float axis[3] = {side.x, side.y, side.z};
    RotateAboutAxis(direction, axis, -tilt * DEGREES_TO_RADIANS);
    D3DXVECTOR3 d(direction[0], direction[1], direction[2]);
    D3DXVec3Normalize(&d, &d);
    mShadowDirection = d;
    const D3DXVECTOR3 at = eye + d;
    D3DXVECTOR3 up;
    D3DXVec3Cross(&up, &side, &d);
    D3DXMatrixLookAtLH(&mShadowView, &eye, &at, &up);
    mShadowViewPitch = -(FastACos(d.y) * RADIANS_TO_DEGREES + PITCH_OFFSET);

    mShadowProjection = mCamera->mProjection;
    ScaleToShadowView(&mShadowProjection, mHudOn ? 1.0f : mShadowScale);

    const D3DXMATRIX bias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                          0.5f, 0.5f, 0.0f, 1.0f);
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &mShadowView, &mShadowProjection);
    D3DXMatrixMultiply(&mBattleMap->mShadowMatrix, &viewProjection, &bias);
    if (gSquadEffect != nullptr)
    {
        D3DXMATRIX squadShadow;
        D3DXMatrixMultiply(&squadShadow, &mGroundShadowMatrix, &viewProjection);
        gSquadEffect->SetMatrix(SHADOW_MATRIX_PARAMETER, &squadShadow);
    }
}

// One shot of the whole map from above, named after the map, in the working folder.
void CBattleDisplay::SaveOverviewShot()
{
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(mDevice->mD3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
    {
        char name[MAP_NAME_SIZE + 8];
        snprintf(name, sizeof(name), OVERVIEW_SHOT, mBattleMap->mName);
        D3DXSaveSurfaceToFileA(name, D3DXIFF_TGA, backBuffer, nullptr, nullptr);
        backBuffer->Release();
    }
    gOverviewCamera = 0;
}

void CBattleDisplay::RestoreFixedFunction()
{
    SetWorldFog(false);
    IDirect3DDevice9* d3d = mDevice->mD3DDevice;
    mDevice->SetLighting(true);
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    if (gUIManager != nullptr)
    {
        if (gUIManager->mSavedViewport.MaxZ != UI_VIEWPORT_USED)
        {
            d3d->SetViewport(&gUIManager->mSavedViewport);
            gUIManager->mSavedViewport.MaxZ = UI_VIEWPORT_USED;
        }
        gUIManager->EndCameraView();
    }
}

// In the order phases at far zoom every squad shows its icon and its weapon and shield icons.
void CBattleDisplay::DrawFarSquadIcons()
{
    if (mZoom < FAR_ICON_ZOOM || gUIManager == nullptr ||
        (mPhase != eBattlePhaseDeploy && mPhase != eBattlePhasePaused))
    {
        return;
    }
    TFarIcon icons[MAX_FAR_ICONS];
    u32 count = 0;
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (u32 index = 0; index < DISPLAY_SLOTS; ++index)
        {
            const SBattleDisplaySlot& slot = mSlots[side][index];
            if (!slot.mInUse || slot.squad == nullptr || slot.squad->mDestroyed)
            {
                continue;
            }
            TFarIcon& icon = icons[count++];
            const STilePoint tile = slot.squad->mCurrentTile;
            float centre[2];
            GetTileCentre(tile, centre);
            GetTileCentreWorld(tile, &icon.position[0], &icon.position[2]);
            icon.position[1] = mBattleMap->GetSquareHeight(centre[0], centre[1]);
            const D3DXVECTOR3 offset =
                D3DXVECTOR3(icon.position[0], icon.position[1], icon.position[2]) -
                mCamera->mPosition;
            icon.distance = D3DXVec3Length(&offset);
            icon.desc = MakeSquadDesc(side, index);
        }
    }
    std::sort(icons, icons + count,
              [](const TFarIcon& a, const TFarIcon& b) { return a.distance > b.distance; });
    const s32 size = gScreenWidth * FAR_ICON_SIZE / UI_REFERENCE_WIDTH;
    const u32 colour = (FarIconAlpha(mZoom) << 24) | RGB_MASK;
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &mCamera->mView, &mCamera->mProjection);
    for (u32 i = 0; i < count; ++i)
    {
        DrawFarSquadIcon(icons[i].position, icons[i].desc, viewProjection, size, colour);
    }
}

void CBattleDisplay::DrawFarSquadIcon(const float position[3], u32 desc,
                                      const D3DXMATRIX& viewProjection, s32 size, u32 colour)
{
    D3DXVECTOR4 clip;
    const D3DXVECTOR3 point(position[0], position[1], position[2]);
    D3DXVec3Transform(&clip, &point, &viewProjection);
    if (clip.w <= 0.0f)
    {
        return;
    }
    const s32 x = s32(float(gScreenWidth) * (clip.x / clip.w + 1.0f) / 2.0f);
    const s32 y = s32(float(gScreenHeight) * (1.0f - clip.y / clip.w) / 2.0f);
    SBattleDisplaySlot& slot = mSlots[SquadDescSide(desc)][SquadDescIndex(desc)];
    const RECT body{x - size, y - size, x + size, y + size};
    gUIManager->DrawSprite(slot.mIcon, &body, colour, 0.0f, 0.0f, ICON_CELL, ICON_CELL, false, 0.0f,
                           false);
    const CArmySquad* armySquad = ArmySquadOf(&slot);
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        const u32 addon = armySquad->mAddons[kind];
        if (addon == 0 || addon > gSideData->mAddonCount[kind])
        {
            continue;
        }
        const RECT box{x - size + s32(kind) * size, y - 2 * size, x + s32(kind) * size, y - size};
        gUIManager->DrawSprite(gSideData->GetAddon(kind, addon - 1)->mIcon, &box, colour, 0.0f,
                               0.0f, ICON_CELL, ICON_CELL, false, 0.0f, false);
    }
}

// From 0 at zoom 0.7 to 255 at the farthest zoom.
u32 FarIconAlpha(float zoom)
{
    if (zoom < FAR_ICON_ZOOM)
    {
        return 0;
    }
    const double alpha =
        (double(zoom) - double(FAR_ICON_ZOOM_EXACT)) * FAR_ICON_ALPHA_SCALE * 255.0;
    return alpha <= 0.0 ? 0 : std::min(u32(alpha), OPAQUE_ALPHA);
}

// Over 150 UI ticks the message fades in (150 to 121), stays (120 to 32) and fades out (31 to 1).
u32 DeployMessageAlpha(u32 ticks)
{
    if (ticks <= DEPLOY_OPAQUE_TICKS)
    {
        return std::min(DEPLOY_FADE_STEP * ticks, OPAQUE_ALPHA);
    }
    return DEPLOY_FADE_STEP * (DEPLOY_TOTAL_TICKS - std::min(ticks, DEPLOY_TOTAL_TICKS));
}

void CBattleDisplay::DrawDeployMessage()
{
    if (mDeployText == nullptr || gUIManager == nullptr)
    {
        return;
    }
    const u32 alpha = DeployMessageAlpha(mDeployTextTicks) << 24;
    const s32 x = (gScreenWidth - mDeployText->width) / 2;
    const s32 y = (gScreenHeight - mDeployText->height) / 3;
    gUIManager->DrawTextImage(mDeployText, x, y,
                              alpha | (gUIManager->mDeployMessageColour & RGB_MASK), alpha, 1.0f);
}

void CBattleDisplay::DrawDebugTexts()
{
    if (!gDebugMode || gUIManager == nullptr || !gKeys[u8('C')].down)
    {
        return;
    }
    CWideString text;
    text.Format(u"%f %f  :   %f\nX:%d, Y:%d", double(mCameraDirection[1]),
                double(mCameraDirection[0]), double(mZoom), s32(mLookAt[0] / MAP_SQUARE_SIZE),
                s32(-mLookAt[2] / MAP_SQUARE_SIZE));
    const RECT band{0, 0, gScreenWidth, DEBUG_TEXT_BAND};
    gUIManager->DrawTextD3D(0, &text, &band, 0, DEBUG_TEXT_COLOUR);
}
