// The battle camera: an orbit round a look-at point on the ground. One zoom value in [0, 1]
// picks, along Hermite curves between the near and the far key of "data\3ddata.txt", how far the
// eye stands back and how steeply it looks down; the yaw turns the view about the vertical axis.
// The keys, the screen edges and the wheel steer it; scripts, the squad panel and the minimap make
// it glide to a tile. With the HUD flag clear (the camera tool) the same values drive a free
// camera whose eye is the look-at point itself.
//
// A gamepad's sticks add to the keys (battle_display_pad.cpp). While a pad is in use the pointer
// is not drawn, so the screen edges do not scroll: a pointer left at an edge would turn the view.
//
// Timing: scrolling, turning and zooming advance every frame by the frame's milliseconds over 33
// (nothing on the first frame after a load); glides and the opening zoom-out advance on UI ticks.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "engine/camera.h"
#include "kernel/shell_state.h"
#include "platform/win32/messages.h"
#include "ui/gamepad.h"

#include <algorithm>
#include <cmath>

u8 gReplaying = 0;

namespace
{
constexpr float PI = 3.14159265f;
constexpr float RADIANS_TO_DEGREES = 57.295776f;
constexpr float DEGREES_TO_RADIANS = PI / 180.0f;
constexpr float EYE_CLEARANCE = 96.0f;
constexpr float CLAMP_MARGIN = 1792.0f; // 56 squares inside each map edge
constexpr u32 EDITOR_TREE_MODE = 2;
constexpr s32 EDGE_BAND_WIDTH = 8192;
constexpr s32 EDGE_BAND_HEIGHT = 6144;
constexpr float SLOW_FREE_CAMERA = 0.125f;
constexpr float FREE_CAMERA_TILT = 0.5f;
constexpr float OPENING_ZOOM_STEP = 0.02f;
constexpr float OVERVIEW_HALF_SQUARE = 16.0f;
constexpr float OVERVIEW_EYE_HEIGHT = 1000.0f;
constexpr float OVERVIEW_NEAR = 5.0f;
constexpr float OVERVIEW_FAR = 40000.0f;
constexpr u32 CAMERA_RECORD_TYPE = 1;

bool Held(int key)
{
    return gKeys[key].down != 0;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float ClampTo(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

float CameraHermite(float t, float a, float b)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float tangent = (b - a) * 0.5f;
    return (2 * t3 - 3 * t2 + 1) * a + (3 * t2 - 2 * t3) * b +
           ((t3 - 2 * t2 + t) + (t3 - t2)) * tangent;
}

void CBattleDisplay::UpdateCamera()
{
    mCamera->mProjectionOverride = nullptr;
    D3DXVECTOR3 d;
    float distance = 0.0f;
    if (mHudOn)
    {
        d = D3DXVECTOR3(0.0f, CameraHermite(mZoom, mCameraKeys[1], mCameraKeys[4]),
                        CameraHermite(mZoom, mCameraKeys[2], mCameraKeys[5]));
        distance = CameraHermite(mZoom, mCameraKeys[6], mCameraKeys[7]);
    }
    else
    {
        d = D3DXVECTOR3(mFreeLookDirection[0], mFreeLookDirection[1], mFreeLookDirection[2]);
    }
    mCameraPitch = -(PI - atan2f(d.z, d.y)) * RADIANS_TO_DEGREES;
    if (D3DXVec3Length(&d) != 0.0f)
    {
        D3DXVec3Normalize(&d, &d);
    }
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, mCameraYaw * DEGREES_TO_RADIANS);
    D3DXVec3TransformNormal(&d, &d, &turn);
    const D3DXVECTOR3 side(d.z, 0.0f, -d.x);
    D3DXVECTOR3 up;
    D3DXVec3Cross(&up, &d, &side);
    D3DXVECTOR3 eye(mLookAt[0], mLookAt[1], mLookAt[2]);
    if (mHudOn)
    {
        eye.x = mLookAt[0] - distance * d.x;
        eye.z = mLookAt[2] - distance * d.z;
        eye.y = OrbitEyeHeight(eye.x, eye.z);
    }
    for (u32 i = 0; i < 3; ++i)
    {
        mCameraDirection[i] = d[i];
    }
    mCamera->mPosition = eye;
    mCamera->mDirection = d;
    mCamera->mUp = up;
    if (gOverviewCamera)
    {
        SetOverviewCamera();
    }
}

// The eye never drops below the ground under it or under the look-at point, plus a margin; at
// the far zoom it stands as high as the far key reaches.
float CBattleDisplay::OrbitEyeHeight(float eyeX, float eyeZ)
{
    float underEye = 0.0f;
    float underTarget = 0.0f;
    if (mBattleMap != nullptr)
    {
        const float sx = eyeX / float(MAP_SQUARE_SIZE);
        const float sy = -eyeZ / float(MAP_SQUARE_SIZE);
        if (sx >= 0.0f && sx < float(mBattleMap->mWidth) && sy >= 0.0f &&
            sy < float(mBattleMap->mHeight))
        {
            underEye = mBattleMap->GetSquareHeight(sx, sy);
        }
        else
        {
            u32 colour = 0;
            underEye = mBattleMap->CastGroundRay(eyeX, eyeZ, &colour);
        }
        underTarget = mBattleMap->GetSquareHeight(mLookAt[0] / float(MAP_SQUARE_SIZE),
                                                  -mLookAt[2] / float(MAP_SQUARE_SIZE));
    }
    const float lowest = std::max(underEye, underTarget) + EYE_CLEARANCE;
    const float highest = std::max(-(mCameraKeys[7] * mCameraKeys[4]), lowest);
    return CameraHermite(mZoom, lowest, highest);
}

// A straight-down orthographic view of the whole map.
void CBattleDisplay::SetOverviewCamera()
{
    const float w = float(mBattleMap != nullptr ? mBattleMap->mWidth : 0) * OVERVIEW_HALF_SQUARE;
    const float h = float(mBattleMap != nullptr ? mBattleMap->mHeight : 0) * OVERVIEW_HALF_SQUARE;
    D3DXMatrixOrthoOffCenterLH(&mOverviewProjection, -w, w, -h, h, OVERVIEW_NEAR, OVERVIEW_FAR);
    mCamera->mProjectionOverride = &mOverviewProjection;
    mCamera->mPosition = D3DXVECTOR3(w, OVERVIEW_EYE_HEIGHT, -h);
    mCamera->mDirection = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    mCamera->mUp = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    mCameraYaw = 0.0f;
    mCameraPitch = 0.0f;
}

void CBattleDisplay::ChangeZoom(float step)
{
    if (gReplaying || mGliding)
    {
        return;
    }
    mZoom = Clamp01(mZoom + step);
}

// A positive side step moves the view left on screen, a positive forward step toward the viewer.
void CBattleDisplay::MoveCameraTarget(float sideStep, float forwardStep)
{
    sideStep *= mPanStep;
    forwardStep *= mPanStep;
    D3DXVECTOR3 s;
    D3DXVec3Cross(&s, &mCamera->mDirection, &mCamera->mUp);
    if (D3DXVec3Length(&s) != 0.0f)
    {
        D3DXVec3Normalize(&s, &s);
    }
    D3DXVECTOR3 f(-s.z, 0.0f, s.x);
    if (D3DXVec3Length(&f) != 0.0f)
    {
        D3DXVec3Normalize(&f, &f);
    }
    for (u32 i = 0; i < 3; ++i)
    {
        mLookAt[i] += s[i] * sideStep + f[i] * forwardStep;
    }
    if (mHudOn && mEditorMode != EDITOR_TREE_MODE && mBattleMap != nullptr)
    {
        const float w = float(mBattleMap->mWidth * s32(MAP_SQUARE_SIZE));
        const float h = float(mBattleMap->mHeight * s32(MAP_SQUARE_SIZE));
        mLookAt[0] = ClampTo(mLookAt[0], CLAMP_MARGIN, w - CLAMP_MARGIN);
        mLookAt[2] = ClampTo(mLookAt[2], -(h - CLAMP_MARGIN), -CLAMP_MARGIN);
    }
}

void CBattleDisplay::UpdateCameraInput(float frameScale, bool ticked)
{
    float sideInput = 0.0f;
    float forwardInput = 0.0f;
    float turnInput = 0.0f;
    bool edgeTurn = false;
    float padTurn = 0.0f;
    float padZoom = 0.0f;
    if (!gReplaying)
    {
        ReadScrollInput(&sideInput, &forwardInput, &turnInput, &edgeTurn);
        ReadPadSticks(&sideInput, &forwardInput, &padTurn, &padZoom);
    }
    float scale = mPanSpeed * (mZoom + 1.0f) * 0.5f * frameScale;
    const bool slowFree = !mHudOn && Held(VK_SHIFT);
    if (slowFree)
    {
        scale *= SLOW_FREE_CAMERA;
    }
    sideInput *= scale;
    forwardInput *= scale;
    if (ticked && mGliding && !gReplaying)
    {
        StepGlide();
    }
    MoveCameraTarget(sideInput, forwardInput);
    if (!edgeTurn)
    {
        turnInput = (Held(VK_LEFT) || Held('Q')) ? -1.0f : 0.0f;
        turnInput = (Held(VK_RIGHT) || Held('E')) ? 1.0f : turnInput;
    }
    turnInput += padTurn;
    if (slowFree)
    {
        turnInput *= SLOW_FREE_CAMERA;
    }
    mCameraYaw += mTurnSpeed * turnInput * frameScale;
    float zoomInput = Held(VK_UP) ? -1.0f : 0.0f;
    zoomInput = Held(VK_DOWN) ? 1.0f : zoomInput;
    zoomInput += padZoom;
    if (zoomInput != 0.0f)
    {
        mOpeningZoom = 0;
    }
    const float step = mZoomSpeed * zoomInput * frameScale;
    if (mHudOn)
    {
        ChangeZoom(step);
    }
    else if (step != 0.0f)
    {
        TiltFreeCamera(step * FREE_CAMERA_TILT * (slowFree ? SLOW_FREE_CAMERA : 1.0f));
    }
    if (!gReplaying)
    {
        RunPadCommands();
    }
}

// The screen-edge bands and W A S D. In the top quarter of the screen the side bands turn the
// view instead (unless A or D is held): the left band like Q, the right like E.
void CBattleDisplay::ReadScrollInput(float* side, float* forward, float* turn, bool* edgeTurn)
{
    const s32 width = gScreenWidth > 0 ? gScreenWidth : Width();
    const s32 height = gScreenHeight > 0 ? gScreenHeight : Height();
    const bool bands = width > 0 && height > 0 && !gGamepad.IsAnyPadActive();
    const s32 bandX = bands ? EDGE_BAND_WIDTH / width : 0;
    const s32 bandY = bands ? EDGE_BAND_HEIGHT / height : 0;
    const s32 x = mCursorPos[0];
    const s32 y = mCursorPos[1];
    *side = 0.0f;
    *side = (x < bandX || Held('A')) ? 1.0f : *side;
    *side = (x >= width - bandX || Held('D')) ? -1.0f : *side;
    *forward = 0.0f;
    *forward = (y < bandY || Held('W')) ? -1.0f : *forward;
    *forward = (y >= height - bandY || Held('S')) ? 1.0f : *forward;
    if (y < height / 4 && !Held('A') && !Held('D') && *side != 0.0f)
    {
        *turn = -*side;
        *side = 0.0f;
        *edgeTurn = true;
    }
}

// The free camera looks up or down: its direction turns about the x axis.
void CBattleDisplay::TiltFreeCamera(float angle)
{
    D3DXMATRIX tilt;
    D3DXMatrixRotationX(&tilt, angle);
    D3DXVECTOR3 d(mFreeLookDirection[0], mFreeLookDirection[1], mFreeLookDirection[2]);
    D3DXVec3TransformNormal(&d, &d, &tilt);
    for (u32 i = 0; i < 3; ++i)
    {
        mFreeLookDirection[i] = d[i];
    }
}

// One UI tick of a glide: a glide of n steps moves for n ticks and snaps on the next.
void CBattleDisplay::StepGlide()
{
    if (mGlideSteps == 0)
    {
        mLookAt[0] = mGlideX;
        mLookAt[2] = mGlideZ;
        mZoom = mGlideZoom;
        mGliding = 0;
        return;
    }
    const float share = 1.0f / float(mGlideSteps + 1);
    mLookAt[0] += (mGlideX - mLookAt[0]) * share;
    mLookAt[2] += (mGlideZ - mLookAt[2]) * share;
    mZoom += (mGlideZoom - mZoom) * share;
    --mGlideSteps;
}

void CBattleDisplay::UpdateOpeningZoom()
{
    if (!mOpeningZoom || gReplaying || mGliding)
    {
        return;
    }
    mZoom = Clamp01(mZoom + OPENING_ZOOM_STEP);
    if (mZoom >= 1.0f)
    {
        mOpeningZoom = 0;
    }
}

void CBattleDisplay::MoveCamera(s32 tileX, s32 tileY, float zoom, u32 steps)
{
    GetTileCentreWorld(STilePoint{tileX, tileY}, &mGlideX, &mGlideZ);
    mGlideZoom = zoom;
    mGlideSteps = steps;
    mGliding = 1;
}

void CBattleDisplay::ApplyCameraRecord(const TCameraRecord& record)
{
    if (mBattleMap == nullptr || record.type != CAMERA_RECORD_TYPE)
    {
        return;
    }
    for (u32 i = 0; i < 3; ++i)
    {
        mLookAt[i] = record.lookAt[i];
    }
    mCameraYaw = record.yaw;
    mZoom = record.zoom;
    ApplyCameraPath();
    if (mPhase <= eBattlePhasePaused)
    {
        UpdateCamera();
    }
}
