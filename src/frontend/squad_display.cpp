// The squad display control: the man of a squad on his stage, his animation and the camera that
// orbits him, the mouse drags that turn the view, and the drawing inside the control's
// rectangle. The rolling showcase's steps are in squad_display_rolling.cpp.
#include "frontend/squad_display.h"

#include "battleview/squad_appearance.h"
#include "battleview/squad_manager.h"
#include "engine/device.h"
#include "engine/frame.h"
#include "engine/granny_mesh.h"
#include "engine/lights.h"
#include "engine/node_visitor.h"
#include "engine/particle_manager.h"
#include "engine/squad.h"
#include "engine/texture_cache.h"
#include "frontend/armylist.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "kernel/fast_math.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "platform/win32/window.h"
#include "scenery/lighting.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Used by SetupCamera only while no stage is loaded.
constexpr float NO_STAGE_CAMERA_HEIGHT = 25.0f;
constexpr u32 STAGE_PATH_SIZE = 260;
// The letters after the dot, without the dot itself: LoadStage swaps them for "FXF" to get the
// effect file's name.
constexpr u32 EFFECT_EXTENSION_LENGTH = 3;
constexpr const char* SQUAD_NAME_TEXT = "ARMYLISTSQUADNAME";
// The man stands at the detail level the army list shows him in.
constexpr u32 DISPLAY_LOD = 0;
constexpr float MAN_FACES_CAMERA = 180.0f;
} // namespace

// Starts with no squad (template -1), no stage and the camera blend already finished at 1. A
// previous distance of 0 means that no view has been set yet, which SetSquad tests for.
CUISquadDisplay::CUISquadDisplay(CUIObject* parent, u32 id, const RECT* rect)
    : CUIObject(id, parent), mBloom(0), mUpdateCallback(nullptr), mShownTemplate(-1),
      mBackdrop(nullptr), mRenderSquad(nullptr), mAnimation(0), mFrame(0), mDragStart{0, 0},
      mSideOffset(0.0f), mHeightOffset(SQUAD_DISPLAY_HEIGHT_OFFSET), mStage(nullptr), mYaw(0.0f),
      mYawAtDragStart(0.0f), mDistance(0.0f), mPitch(0.0f), mCameraBlend(1.0f),
      mPreviousDistance(0.0f), mPreviousPitch(0.0f), mShownTicksLeft(0), mFadeTicksLeft(0),
      mFadeDirection(1), mRollingEntry(0), mAnimationBlend(0), mBlendFromFrame(0), mRolling(0),
      mDragging(0), mShowingAnimationNames(0), mStageEffects(nullptr), mStageFxPoints(nullptr),
      mEffectCountdown(0), mManFacing(0.0f)
{
    // The caller's rectangle is copied and scaled to the screen, so the original is left alone.
    RECT scaled = *rect;
    ScaleRectToScreen(&scaled, this);
    SetRect(&scaled);
    mType = eUITypeSquadDisplay;
    mCamera.mFieldOfView = SQUAD_DISPLAY_FIELD_OF_VIEW;
    mCamera.mNear = SQUAD_DISPLAY_NEAR;
    mCamera.mFar = SQUAD_DISPLAY_FAR;
}

// The render squad is released with Free before it is deleted, as in SetSquad.
CUISquadDisplay::~CUISquadDisplay()
{
    FreeStage();
    if (mRenderSquad != nullptr)
    {
        mRenderSquad->Free();
        delete mRenderSquad;
    }
}

// The maker that RegisterSquadDisplayMaker hands to the UI loader. Position and size become
// corners, so x 10 with width 100 gives a right edge of 110. The texture and the ROLLING entry are
// both optional.
CUIObject* CUISquadDisplay::FromFile(TUIControlSetup& setup)
{
    const RECT rect{setup.x, setup.y, setup.x + setup.width, setup.y + setup.height};
    CUISquadDisplay* display = new CUISquadDisplay(setup.parent, setup.id, &rect);
    if (setup.texture != nullptr)
    {
        PushTexturePath(UI_TEXTURE_FOLDER);
        display->mBackdrop = GetTexture(setup.texture, 0, -1, false);
        PopTexturePath();
    }
    const char* rolling = nullptr;
    if (setup.file->GetString(setup.chunk, "ROLLING", &rolling))
    {
        display->LoadRolling(rolling);
    }
    return display;
}

// Says whether the animation can be played at all. The squad and the range are checked before the
// frame table is indexed, so callers may pass any number and may ask with no squad loaded.
bool CUISquadDisplay::HasFrames(s32 animation) const
{
    return mRenderSquad != nullptr && animation >= 0 &&
           animation < static_cast<s32>(SQUAD_DISPLAY_ANIMATIONS) &&
           mRenderSquad->mAnimFrames[animation] > 0;
}

// Rebuilds the render squad from scratch on each call and starts a camera blend from the old view
// to the new template's. Passing null removes the man and leaves the camera's distance and pitch
// as they are.
void CUISquadDisplay::SetSquad(const CArmySquad* squad)
{
    const bool sameTemplate =
        squad != nullptr && static_cast<s32>(squad->mTemplate) == mShownTemplate;
    // A new record of the same template, such as one with other equipment, keeps the frame, so the
    // man does not start his animation over.
    if (!sameTemplate)
    {
        mFrame = 0;
    }
    mAnimationBlend = 0;
    if (mRenderSquad != nullptr)
    {
        mRenderSquad->Free();
        delete mRenderSquad;
        mRenderSquad = nullptr;
    }
    // The old targets become the start of the blend, so they must be saved before the new
    // template's values replace them below.
    mPreviousDistance = mDistance;
    mPreviousPitch = mPitch;
    mShownTemplate = -1;
    if (squad != nullptr && gSquadManager != nullptr)
    {
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad->mTemplate);
        mRenderSquad = new CVSquad();
        mRenderSquad->Init(1);
        mAnimation = squadTemplate->mArmyListAnim;
        // The appearance composes the squad's animation set into its record; the caller's
        // record stays as it is.
        CArmySquad composed = *squad;
        // The appearance is built only on a render squad that was set up successfully.
        if (gSquadManager->SetupSquadRender(squad->mTemplate, mRenderSquad, DISPLAY_LOD,
                                            squad->mDecor))
        {
            BuildSquadAppearance(&composed, mRenderSquad, DISPLAY_LOD);
        }
        // Falls back from the template's army-list animation to animation 0, and from there to the
        // next one that has frames.
        if (!HasFrames(mAnimation))
        {
            mAnimation = 0;
            if (!HasFrames(mAnimation))
            {
                NextAnimation();
            }
        }
        // Our men face +z and the camera looks along +z: half a turn shows his front.
        mManFacing = static_cast<float>(gTweaks[eTweakArmyListAngle]) + MAN_FACES_CAMERA;
        mEffectCountdown = 0;
        mShownTemplate = static_cast<s32>(squad->mTemplate);
        mDistance = squadTemplate->mArmyListDistance;
        mPitch = squadTemplate->mArmyListAngle;
        if (gDebugMode && mShowingAnimationNames)
        {
            ShowAnimationName();
        }
    }
    // On the first view there is nothing to blend from. Copying the target makes both ends equal,
    // so the camera does not rush out from distance 0.
    if (mPreviousDistance == 0.0f)
    {
        mPreviousDistance = mDistance;
        mPreviousPitch = mPitch;
    }
    // Update raises this towards 1 tick by tick, and SetupCamera turns it into the view between
    // old and new.
    mCameraBlend = 0.0f;
}

void CUISquadDisplay::NextAnimation()
{
    // One round through the animations at most: a man without any frames keeps his pose.
    for (u32 step = 0; step < SQUAD_DISPLAY_ANIMATIONS; ++step)
    {
        // The search begins after the current animation and tries the current one last, wrapping
        // at the end of the table.
        mAnimation = (mAnimation + 1) % static_cast<s32>(SQUAD_DISPLAY_ANIMATIONS);
        if (HasFrames(mAnimation))
        {
            break;
        }
    }
    // A frame number of the old animation could lie beyond the end of the new one.
    mFrame = 0;
}

// Puts the animation's name in front of the squad's name in the army list's text control.
void CUISquadDisplay::ShowAnimationName()
{
    CUIObject* name = gUIManager != nullptr ? gUIManager->FindObject(SQUAD_NAME_TEXT) : nullptr;
    if (name == nullptr || name->mType != eUITypeText)
    {
        return;
    }
    // The plain text is saved only while no animation name is showing. Otherwise the next name
    // would be put before the last one, as in "Run Walk Squad" instead of "Run Squad". The caller
    // must therefore set the flag after this call and not before.
    if (!mShowingAnimationNames)
    {
        mSavedNameText.Assign(static_cast<const CUIText*>(name)->mText);
    }
    CWideString text;
    text.SetChars(CSideData::GetAnimName(static_cast<u32>(mAnimation)));
    text.Append(u" ");
    text.AppendString(mSavedNameText);
    gUIManager->SetTextByName(SQUAD_NAME_TEXT, &text);
}

// Can be called with no stage loaded, and the cleared pointers make a second call harmless. The
// effect points go last, since both the stage's mesh and its effect instance were given a pointer
// to them.
void CUISquadDisplay::FreeStage()
{
    if (mStage != nullptr)
    {
        mStage->FreeMeshes();
        delete mStage;
        mStage = nullptr;
    }
    delete mStageEffects;
    mStageEffects = nullptr;
    delete mStageFxPoints;
    mStageFxPoints = nullptr;
}

// Loads the stage's mesh and the effect file of the same name beside it, replacing any earlier
// stage. Distance and pitch come from squad template 0 until SetSquad brings its own, so the side
// data must be loaded first.
void CUISquadDisplay::LoadStage(const char* name)
{
    VASSERT(gSideData != nullptr && gSideData->GetNumSquadTemplates() > 0);
    const CSquadTemplate* first = gSideData->GetSquadTemplate(0);
    mDistance = first->mArmyListDistance;
    mPitch = first->mArmyListAngle;
    FreeStage();
    // Stays pushed until the end of the function, so that it covers the mesh and the effects
    // alike; the matching pop must be reached.
    PushTexturePath(STAGE_FOLDER);
    char path[STAGE_PATH_SIZE];
    snprintf(path, sizeof(path), "%s\\%s", STAGE_FOLDER, name);
    mStage = new CVFrame();
    mStage->mGrannyMesh = new GrannyMesh(path, false, false, true);
    char effects[STAGE_PATH_SIZE];
    snprintf(effects, sizeof(effects), "%s", path);
    const size_t length = strlen(effects);
    if (length >= EFFECT_EXTENSION_LENGTH)
    {
        // Overwrites the last three characters in place, so the length and the terminating zero
        // stay: "Hall.abc" becomes "Hall.FXF".
        memcpy(effects + length - EFFECT_EXTENSION_LENGTH, "FXF", EFFECT_EXTENSION_LENGTH);
    }
    mStageEffects =
        new CParticleManager(STAGE_EFFECT_SLOTS, effects, nullptr, STAGE_EFFECT_PARTICLES);
    mStageFxPoints = new CVFxPointVisitor();
    mStage->mGrannyMesh->mNodeVisitor = mStageFxPoints;
    // The effect gets the stage's effect points before the mesh is visited and before the first
    // update. There may be no instance, in which case nothing is linked.
    TEffectInstance* instance = mStageEffects->GetEmitter(mStageEffects->StartEffect(0, 0));
    if (instance != nullptr)
    {
        instance->fxPoints = mStageFxPoints;
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mStage->mGrannyMesh->VisitMeshes(mStageFxPoints, identity, false);
    // Runs the effects ahead, so they are already under way when the stage is first seen.
    for (u32 i = 0; i < STAGE_WARM_UP_STEPS; ++i)
    {
        mStageEffects->Update(UI_TICK_SECONDS);
    }
    PopTexturePath();
}

// One tick of the stage. LoadStage creates the mesh and the effects together, so the check on
// mStage covers both.
void CUISquadDisplay::StepStage()
{
    if (mStage == nullptr)
    {
        return;
    }
    mStageEffects->Update(UI_TICK_SECONDS);
    const u32 ticks = gUIManager != nullptr ? gUIManager->mTickCount : 0;
    // Taken from the manager's running tick count and not added up here: tick 90 gives a time of
    // 3.0.
    mStage->mGrannyMesh->mTime = static_cast<float>(ticks) / 30.0f;
}

// Moves the man on by one frame and starts again at the end. With blend set, the first frames of
// the new round are mixed with the last frame of the old one. An animation without frames has a
// count of 0 and is put back to frame 0 each time.
void CUISquadDisplay::StepMan(bool blend)
{
    if (mRenderSquad == nullptr)
    {
        return;
    }
    const s32 count =
        HasFrames(mAnimation) ? static_cast<s32>(mRenderSquad->mAnimFrames[mAnimation]) : 0;
    ++mFrame;
    // Lowered before the wrap below, so a blend that starts in this tick keeps its full starting
    // weight. The test stops it at 0.
    if (blend && mAnimationBlend > 0)
    {
        mAnimationBlend = mAnimationBlend > SQUAD_DISPLAY_BLEND_STEP_DOWN
                              ? mAnimationBlend - SQUAD_DISPLAY_BLEND_STEP_DOWN
                              : 0;
    }
    if (mFrame >= count)
    {
        if (blend)
        {
            // With 30 frames, frame 29 is followed by frame 0 and the blend comes from frame 29.
            mBlendFromFrame = count > 0 ? count - 1 : 0;
            mAnimationBlend = SQUAD_DISPLAY_BLEND_START;
        }
        mFrame = 0;
    }
}

// The callback and the keys are handled on every call, while the stage, the man and the camera
// blend move only when ticked is set. The rolling showcase replaces the camera blend with its own
// step and runs the man without blending.
void CUISquadDisplay::Update(bool active, bool ticked)
{
    if (mUpdateCallback != nullptr)
    {
        mUpdateCallback(active, ticked);
    }
    if (gKeys[VK_RETURN].pressed)
    {
        // Prints the shown template and the view's yaw, distance and offsets, the same view values
        // that a rolling entry holds.
        DebugPrint("ROLLING:   %d %f %f %f %f", mShownTemplate, mYaw, mDistance, mHeightOffset,
                   mSideOffset);
    }
    if (ticked)
    {
        StepStage();
        if (mRenderSquad != nullptr && mEffectCountdown != 0)
        {
            --mEffectCountdown;
        }
        if (!mRolling)
        {
            // The last step may go a little past 1; the next tick brings it back, and SetupCamera
            // limits it in the meantime.
            if (mCameraBlend > 1.0f)
            {
                mCameraBlend = 1.0f;
            }
            else if (mCameraBlend < 1.0f)
            {
                mCameraBlend += SQUAD_DISPLAY_BLEND_STEP;
            }
            StepMan(true);
        }
        else
        {
            StepRolling();
            StepMan(false);
        }
    }
    // Stands outside the ticked part, so a key press on a call without a tick still counts.
    if (gKeys[KEY_MAN_EFFECT].pressed && mRenderSquad != nullptr)
    {
        mEffectCountdown = SQUAD_DISPLAY_EFFECT_TICKS;
    }
}

// Works out the camera for this frame from yaw, pitch, distance and offsets. Render calls it
// before drawing, because without a stage it also sets the man's facing.
void CUISquadDisplay::SetupCamera()
{
    // While rolling, the current entry dictates the view. A blend of 1 puts the camera at the
    // entry's distance at once.
    if (mRolling && mRollingEntries.NumElements() > 0)
    {
        const TRollingEntry& entry = mRollingEntries[static_cast<u32>(mRollingEntry)];
        mCameraBlend = 1.0f;
        mYaw = entry.mYaw;
        mDistance = entry.mDistance;
        mHeightOffset = entry.mHeightOffset;
        mSideOffset = entry.mSideOffset;
    }
    const float blend = mCameraBlend > 1.0f ? 1.0f : mCameraBlend;
    // Without a stage the camera stands still and looks along +z, and the yaw turns the man
    // instead. His facing is written afresh every frame here, so turning him by any other means
    // does not last.
    if (mStage == nullptr)
    {
        const s32 shown = mShownTemplate >= 0 ? mShownTemplate : 0;
        const float distance =
            gSideData != nullptr && gSideData->GetNumSquadTemplates() > 0
                ? static_cast<float>(
                      gSideData->GetSquadTemplate(static_cast<u32>(shown))->mViewDistance)
                : 0.0f;
        mCamera.mPosition = D3DXVECTOR3(0.0f, NO_STAGE_CAMERA_HEIGHT, -distance);
        mCamera.mDirection = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        mCamera.mUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        mManFacing = mYaw + MAN_FACES_CAMERA;
        return;
    }
    // Halfway through the blend, a previous pitch of 10 and a target of 20 give 15 degrees, which
    // are then turned into radians.
    const float pitch = (mPreviousPitch + (mPitch - mPreviousPitch) * blend) * DEGREES_TO_RADIANS;
    const float distance = mPreviousDistance + (mDistance - mPreviousDistance) * blend;
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    const float yaw = mYaw * DEGREES_TO_RADIANS;
    // Pitch tilts only the view direction and the up vector, which stay at right angles. At pitch
    // 0 they are plain +z and +y.
    float forward[3] = {0.0f, FastSin(pitch), FastCos(pitch)};
    float up[3] = {0.0f, FastCos(pitch), -FastSin(pitch)};
    float right[3] = {1.0f, 0.0f, 0.0f};
    float back[3] = {0.0f, 0.0f, 1.0f};
    RotateAboutAxis(forward, axis, yaw);
    RotateAboutAxis(up, axis, yaw);
    RotateAboutAxis(right, axis, yaw);
    RotateAboutAxis(back, axis, yaw);
    mCamera.mDirection = D3DXVECTOR3(forward[0], forward[1], forward[2]);
    mCamera.mUp = D3DXVECTOR3(up[0], up[1], up[2]);
    // The position uses vectors turned by yaw alone, so pitch changes where the camera looks but
    // not where it stands. With yaw 0, distance 100, side offset 5 and height offset 30 it stands
    // at (5, 30, -100).
    mCamera.mPosition = D3DXVECTOR3(-distance * back[0] + mSideOffset * right[0],
                                    -distance * back[1] + mSideOffset * right[1] + mHeightOffset,
                                    -distance * back[2] + mSideOffset * right[2]);
}

void CUISquadDisplay::Render(s32)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    // Comes before any drawing, since RenderView uses both the camera and the man's facing. The
    // backdrop is drawn next and so lies behind the man and the stage.
    SetupCamera();
    if (mBackdrop != nullptr)
    {
        gUIManager->DrawSprite(mBackdrop, &mRect, 0xffffffff, 0.0f, 0.0f, 1.0f, 1.0f, false, 0.0f,
                               false);
    }
    if (mRenderSquad != nullptr || mStage != nullptr)
    {
        RenderView();
    }
}

// Draws the stage, then the man, the effects, the bloom and the fade, all inside the control's
// rectangle. The camera view that is begun here must be ended, and the viewport put back, before
// returning.
void CUISquadDisplay::RenderView()
{
    IDirect3DDevice9* d3d = gUIManager->D3D();
    CVDevice* device = CVDevice::GetSystemDevice();
    if (d3d == nullptr || device == nullptr)
    {
        return;
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d3d->SetTransform(D3DTS_WORLD, &identity);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const s32 width = mRect.right - mRect.left;
    const s32 height = mRect.bottom - mRect.top;
    gUIManager->SetViewport(mRect.left, mRect.top, width, height, 0.0f, 1.0f);
    // Kept as a local copy, so the end of the function restores this viewport even if the
    // manager's member changes meanwhile.
    const D3DVIEWPORT9 saved = gUIManager->mSavedViewport;
    gUIManager->BeginCameraView(&mCamera, width, height);
    if (mStage != nullptr)
    {
        mStage->Render(nullptr);
    }
    if (mRenderSquad != nullptr && HasFrames(mAnimation))
    {
        // The man stands at the origin, the point the camera orbits.
        mRenderSquad->mPositions[0] = mRenderSquad->mPositions[1] = mRenderSquad->mPositions[2] =
            0.0f;
        mRenderSquad->mFacings[0] = mManFacing;
        // Animations count from 0 and states from one higher, so animation 0 is drawn as state 1.
        mRenderSquad->mStates[0] = static_cast<s8>(mAnimation + 1);
        mRenderSquad->mFrames[0] = static_cast<u32>(mFrame);
        u32 blend = 0;
        if (mAnimationBlend != 0)
        {
            // The blend is held in thousandths and becomes a weight of 0 to 255. The packed value
            // has the weight in its top 8 bits, the animation in the next 8 and the frame to blend
            // from in the low 16. A blend of 1000 in animation 2 from frame 29 gives 0xFF02001D.
            const u32 weight = static_cast<u32>(std::lround(mAnimationBlend * 255 * 0.001));
            blend = (((weight << 8) | static_cast<u32>(mAnimation)) << 16) |
                    static_cast<u32>(mBlendFromFrame);
        }
        mRenderSquad->mBlends[0] = blend;
        device->BeginFrameStates();
        device->RenderSquad(mRenderSquad);
        device->EndFrameStates();
    }
    if (mStageEffects != nullptr)
    {
        mStageEffects->Render(device, &mCamera.mView);
    }
    if (mBloom)
    {
        gUIManager->RenderBloom(-1, -1);
    }
    if (mRolling)
    {
        // Drawn last inside the camera view, so the fade covers everything drawn before it.
        DrawFadeOverlay();
    }
    gUIManager->EndCameraView();
    d3d->SetViewport(&saved);
}

// A press inside the control starts a drag, and moves then change the view according to the key
// held: Shift the distance, Control the offsets, KEY_TURN_MAN the man's facing, none the yaw. A
// disabled, hidden or rolling display takes no mouse input.
bool CUISquadDisplay::OnMouse(UINT message, s32 x, s32 y, WPARAM wParam, LPARAM)
{
    if (!IsEnabled() || !IsVisible() || mRolling)
    {
        return false;
    }
    switch (message)
    {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!HitTest(x, y))
        {
            return false;
        }
        mDragging = 1;
        if (gUIManager != nullptr)
        {
            // With the mouse captured, the window keeps getting moves when the pointer leaves it
            // during a drag.
            SetCapture(gUIManager->mWindow);
            if (gUIManager->mFocus != this)
            {
                gUIManager->SetFocus(this);
            }
        }
        mDragStart[0] = x;
        mDragStart[1] = y;
        mYawAtDragStart = mYaw;
        return true;
    case WM_LBUTTONUP:
        if (mDragging)
        {
            mDragging = 0;
            if (gUIManager != nullptr)
            {
                gUIManager->ReleaseFocus();
            }
        }
        return true;
    case WM_MOUSEMOVE:
        if (mDragging && (mRenderSquad != nullptr || mStage != nullptr))
        {
            // Start minus current position, so dragging left or up gives a positive amount.
            const s32 dx = mDragStart[0] - x;
            const s32 dy = mDragStart[1] - y;
            if (wParam & MK_SHIFT)
            {
                mDistance += static_cast<float>(dy);
                // This branch adds to the value, so the start point moves along; otherwise each
                // move would add the whole distance again.
                mDragStart[1] = y;
            }
            else if (wParam & MK_CONTROL)
            {
                mHeightOffset += static_cast<float>(dy) / 2.0f;
                mSideOffset += static_cast<float>(dx) / 2.0f;
                mDragStart[0] = x;
                mDragStart[1] = y;
            }
            else if (gKeys[KEY_TURN_MAN].down)
            {
                mManFacing += static_cast<float>(dx);
                mDragStart[0] = x;
            }
            else
            {
                // Computed from the yaw at the start of the drag and not added up. Pressed at x
                // 200 with yaw 30 and now at x 150, the yaw is 80.
                mYaw = mYawAtDragStart + static_cast<float>(dx);
            }
        }
        return false;
    case WM_RBUTTONUP:
        if (gDebugMode)
        {
            NextAnimation();
            ShowAnimationName();
            // Set after ShowAnimationName, which saves the squad's plain name only while this is
            // still 0.
            mShowingAnimationNames = 1;
        }
        return false;
    default:
        return false;
    }
}

// Makes the UI loader able to build this control, and gives the army view its three functions
// through hooks; the initialiser's order must match the hook fields.
void RegisterSquadDisplayMaker()
{
    RegisterUIControlMaker(eUITypeSquadDisplay, CUISquadDisplay::FromFile);
    gArmyViewHooks = {SetSquadDisplayByName, ApplyArmyListLighting, UnitTextureVariantCount};
}

// Does nothing when the control is missing or of another type. A null squad empties the display.
void SetSquadDisplayByName(const char* name, const CArmySquad* squad)
{
    CUIObject* control = gUIManager != nullptr ? gUIManager->FindObject(name) : nullptr;
    if (control != nullptr && control->mType == eUITypeSquadDisplay)
    {
        static_cast<CUISquadDisplay*>(control)->SetSquad(squad);
    }
}

void ApplyArmyListLighting()
{
    // Built from ARMY_LIST_LIGHTS on every call and gone again when the function returns.
    CLighting lighting(ARMY_LIST_LIGHTS);
    ApplyLighting(&lighting, nullptr);
    gSquadLightIndex = -1;
}

// Without a squad manager the count is 0, so callers must be ready for no variants.
u32 UnitTextureVariantCount(u32 templateIndex)
{
    return gSquadManager != nullptr ? gSquadManager->GetTextureCount(templateIndex) : 0;
}
