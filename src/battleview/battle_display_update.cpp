// The battle display's per-frame update. The UI manager calls it once a frame with two flags:
// active (false while a modal screen lies above the battle) and ticked (true on the frames that
// ran a 33 ms UI tick, at most one a frame). It turns keys and the mouse into camera moves,
// pauses and squad settings, advances the battle model by as many 1/30 s model ticks as the game
// speed allows, hands the model's events to the markers and marks, counts down to the end of the
// battle, keeps the sound listener on the camera and writes the camera line of an input
// recording.
//
// Pacing: every UI tick adds the game speed (gBattleSpeed) to an accumulator and runs one model
// tick per whole unit, with no upper bound and the fraction carried over; a tick that decides
// the winner ends the run of that UI tick. Key presses are consumed by the first handler that
// reads them, so the order below decides which handler gets a key that several test.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_mp.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/combat_event.h"
#include "engine/camera.h"
#include "engine/particle_manager.h"
#include "kernel/battle_sounds.h"
#include "kernel/report.h"
#include "kernel/script.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "scenery/blood_render.h"
#include "scenery/damage_marks.h"
#include "scenery/rain.h"
#include "scenery/smoke_sprites.h"
#include "scenery/speed_tree_cull_engine.h"
#include "ui/ui_manager.h"

#include <cstdio>

namespace
{
constexpr float MODEL_TICK_SECONDS = 1.0f / float(COMBAT_TICKS_PER_SECOND);
constexpr float UI_FRAME_MS = 33.0f;
constexpr u32 SOUND_CHANNELS = MAX_CHANNELS;
constexpr int VK_F3 = VK_F1 + 2;
constexpr int VK_F5 = VK_F1 + 4;
constexpr int VK_F6 = VK_F1 + 5;
constexpr int VK_F7 = VK_F1 + 6;
constexpr const char* BATTLE_INFO_SCREEN = "BATTLEINFO";
constexpr u32 CAMERA_RECORD_TYPE = 1;

bool KeyDown(int key)
{
    return gKeys[key].down != 0;
}

void ToggleFlag(u8* flag)
{
    *flag = *flag ? 0 : 1;
}
} // namespace

void CBattleDisplay::Update(bool active, bool ticked)
{
    if (mBattleMap == nullptr || (IsTwoPlayer() && !UpdateLockStep(ticked)))
    {
        return;
    }
    const bool capturing = gUIManager != nullptr && gUIManager->mCaptureMovieFrames;
    gTreesDrawAll = capturing || gOverviewCamera ? 1 : 0;
    if (gTreesDrawAll)
    {
        HideHud();
    }
    UpdateCameraToolText();
    if (ticked && RunUITickSteps())
    {
        return;
    }
    mCursor = 0;
    // The first frame after a load has no elapsed time, so the camera does not jump by it.
    const float elapsed =
        mBattleClock == 0.0f || gUIManager == nullptr ? 0.0f : float(gUIManager->mFrameTime);
    const float frameScale = elapsed / UI_FRAME_MS;
    if (active)
    {
        RunActiveInput(elapsed, frameScale, ticked);
    }
    if (gDebugMode)
    {
        RunDebugKeys(active);
    }
    if (ticked)
    {
        RunModelTicks(ticked);
    }
    HighlightArmedCard();
    UpdateSound(ticked);
    if (ticked && gRecording && gRecordFile != nullptr)
    {
        WriteCameraRecord();
    }
}

// The work of a UI tick before the input; true while the results count up, which is then all
// the update does.
bool CBattleDisplay::RunUITickSteps()
{
    ++mSelectionTicks;
    UpdateFloatTexts(MODEL_TICK_SECONDS);
    if (mBattleMap->mParticles != nullptr)
    {
        mBattleMap->mParticles->Update(MODEL_TICK_SECONDS);
    }
    if (mResultsState >= 0)
    {
        UpdateResults();
        return true;
    }
    if (mRain != nullptr)
    {
        mRain->Update();
    }
    UpdateSquadButtonTooltips();
    if (mEditorMessageTicks > 0)
    {
        --mEditorMessageTicks;
    }
    if (mDamageMarks != nullptr)
    {
        mDamageMarks->Update();
    }
    if (mDeployTextTicks > 0)
    {
        --mDeployTextTicks;
    }
    UpdateTileBounce();
    return false;
}

void CBattleDisplay::RunActiveInput(float elapsed, float frameScale, bool ticked)
{
    if (gMousePos != nullptr)
    {
        mCursorPos[0] = gMousePos->x;
        mCursorPos[1] = gMousePos->y;
    }
    UpdateCameraInput(frameScale, ticked);
    if (gDebugMode && TakeKeyPress(VK_F5) && gUIManager != nullptr)
    {
        if (KeyDown(VK_SHIFT))
        {
            gUIManager->ShowScreen(BATTLE_INFO_SCREEN);
        }
        else
        {
            gUIManager->HideScreen(BATTLE_INFO_SCREEN);
        }
    }
    if (gDebugMode && TakeKeyPress(VK_F6))
    {
        if (KeyDown(VK_SHIFT))
        {
            mBattleMap->ShowTerrainMap();
        }
        else
        {
            mBattleMap->mWashTexture = mBattleMap->mColourTexture;
        }
    }
    UpdateHoverInfo();
    if (mEditorMode != 0)
    {
        ApplyEditorBrush();
    }
    if (gTweaks[eTweakMovieMode] != 0)
    {
        UpdateCameraTool(elapsed, ticked);
    }
    if (gDebugMode && TakeKeyPress(VK_F7))
    {
        ToggleFlag(&mSquadDebugLines);
    }
    if (gDebugMode && TakeKeyPress(VK_F3) && mBattleScript != nullptr)
    {
        mBattleScript->OpenDebugger();
    }
    RunSquadKeys();
}

// Space pauses and resumes; Tab switches the selected squad's running; 1, 2 and 3 its
// aggression.
void CBattleDisplay::RunSquadKeys()
{
    if ((gUIManager == nullptr || gUIManager->mTransition == UI_NO_TRANSITION) &&
        TakeKeyPress(VK_SPACE))
    {
        if (mPhase == eBattlePhaseRunning)
        {
            PauseBattle(false);
        }
        else
        {
            ResumeBattle(false);
        }
    }
    SBattleDisplaySlot* selected =
        mSelectedSquad >= 0 ? &mSlots[mOwnSide][mSelectedSquad] : nullptr;
    const bool usable = selected != nullptr && selected->mInUse && selected->squad != nullptr;
    if (mEditorMode == 0 && usable && IsSelectedSlot(selected) && TakeKeyPress(VK_TAB))
    {
        selected->squad->mRunning = !selected->squad->mRunning;
        RefreshOrderToggles();
    }
    for (u32 aggression = eAggressionPassive; aggression <= eAggressionAggressive; ++aggression)
    {
        if (!usable || !TakeKeyPress(int('1' + aggression)))
        {
            continue;
        }
        CBattleSquad* squad = selected->squad;
        const bool locked = squad->IsAggressionLocked() && aggression != eAggressionAggressive;
        const bool wavered = squad->mHasWavered && aggression == eAggressionAggressive;
        if (!locked && !wavered)
        {
            squad->mAggression = aggression;
            RefreshOrderToggles();
        }
    }
}

void CBattleDisplay::RunDebugKeys(bool active)
{
    (void)active;
    if (mEditorMode != 3)
    {
        if (TakeKeyPress('U'))
        {
            ToggleFlag(&gDrawMen);
        }
        if (TakeKeyPress('H'))
        {
            ToggleFlag(&gOverviewCamera);
        }
        if (TakeKeyPress('K'))
        {
            ToggleFlag(&gDrawShadows);
        }
    }
    if (TakeKeyPress('R'))
    {
        ToggleFlag(&mHudOn);
        if (mHudOn)
        {
            ShowHud();
        }
        else
        {
            HideHud();
        }
    }
    if (TakeKeyPress('I'))
    {
        ToggleFlag(&gDrawGrass);
    }
    if (TakeKeyPress('B'))
    {
        ToggleFlag(&gDrawTrees);
    }
    HandleEditorKeys();
}

void CBattleDisplay::RunModelTicks(bool ticked)
{
    if (!ticked)
    {
        return;
    }
    if (mParticles[eParticlesUITime] != nullptr)
    {
        mParticles[eParticlesUITime]->Update(MODEL_TICK_SECONDS);
    }
    mTicksThisFrame = 0;
    mBattleClock += MODEL_TICK_SECONDS;
    mTickAccumulator += gBattleSpeed;
    while (mTickAccumulator >= 1.0f)
    {
        ++mTicksThisFrame;
        mTickAccumulator -= 1.0f;
    }
    // A two-player battle ticks its model once when the lock-step gate opens, whatever the speed.
    if (IsTwoPlayer())
    {
        mTicksThisFrame = mLockStep->TryTick() && mPhase == eBattlePhaseRunning ? 1 : 0;
    }
    if (mPhase == eBattlePhaseRunning)
    {
        RunRunningPhase();
    }
    else if (mPhase == eBattlePhaseDeploy)
    {
        UpdateOpeningZoom();
    }
}

void CBattleDisplay::RunRunningPhase()
{
    u32 result = NO_WINNER;
    for (u32 i = 0; i < mTicksThisFrame && result == NO_WINNER; ++i)
    {
        result = RunModelTick();
        if (IsTwoPlayer())
        {
            mLockStep->SendSquadSnapshot(mCombat->mTick);
        }
    }
    DrainCombatEvents();
    if (gDebugMode && !IsTwoPlayer() && KeyDown(VK_CONTROL) && KeyDown('W'))
    {
        result = KeyDown(VK_SHIFT) ? 1 : 0;
        mCombat->mWinner = result;
    }
    if (gTweaks[eTweakMovieMode] == 0 && result != NO_WINNER && mResult == NO_RESULT)
    {
        mResult = result;
        mEndCountdown = gTweaks[eTweakBattleWinDelay];
    }
    if (mEndCountdown > 0 && --mEndCountdown == 0)
    {
        ShowEndBattle();
    }
    if (TakeCameraToolPauseRequest())
    {
        PauseBattle(false);
    }
}

u32 CBattleDisplay::RunModelTick()
{
    if (mRecordingReplay)
    {
        RecordReplay();
    }
    else if (mReplayCursor != NO_REPLAY)
    {
        PlayReplay();
    }
    if (mParticles[eParticlesSquad] != nullptr)
    {
        mParticles[eParticlesSquad]->Update(MODEL_TICK_SECONDS);
    }
    if (mDust != nullptr)
    {
        mDust->Update();
    }
    if (gBloodRender != nullptr)
    {
        gBloodRender->Update();
    }
    if (mParticles[eParticlesModelTime] != nullptr)
    {
        mParticles[eParticlesModelTime]->Update(MODEL_TICK_SECONDS);
    }
    gInModelStep = 1;
    const u32 result = mCombat->Update();
    gInModelStep = 0;
    if (mBattleScript != nullptr)
    {
        if (mBattleScript->mTickVar != nullptr)
        {
            mBattleScript->mTickVar->value = mBattleScript->mRunCount;
        }
        ++mBattleScript->mRunCount;
        mBattleScript->RunBlock(mBattleScript->mRootBlock);
    }
    RunCardScripts();
    return result;
}

void CBattleDisplay::DrainCombatEvents()
{
    static const u32 MARKER_OF_EVENT[] = {0, eMarkerShaken, eMarkerRouted, eMarkerDestroyed,
                                          eMarkerRoutedOffMap};
    for (u32 next = 0; next < mCombat->mEventCount; ++next)
    {
        const SCombatEvent event = mCombat->mEvents[next];
        switch (event.mType)
        {
        case eEventSquadShaken:
        case eEventSquadRouted:
        case eEventSquadDestroyed:
        case eEventSquadLeftMap:
            AddFeedbackMarker(event.mSquad, MARKER_OF_EVENT[event.mType]);
            break;
        case eEventManKilled:
            AddKillMark(event.mMan, event.mValue);
            break;
        case eEventShot:
        {
            const float point[3] = {event.mX, event.mHeight, event.mY};
            StartManEffect(event.mSquad, event.mMan, point, event.mValue);
            break;
        }
        default:
            FatalError("Invalid Combat Event.... %d", int(event.mType));
        }
    }
    mCombat->ClearEvents();
}

// The listener follows the camera; ambient sounds are chosen and every positional channel is
// refreshed.
void CBattleDisplay::UpdateSound(bool ticked)
{
    if (mCombat == nullptr || mCombat->mBattleSounds == nullptr || gSound == nullptr)
    {
        return;
    }
    TBattleSounds* sounds = mCombat->mBattleSounds;
    const D3DXVECTOR3& eye = mCamera->mPosition;
    const D3DXVECTOR3& up = mCamera->mUp;
    const float position[3] = {eye.x, eye.y, eye.z};
    const float upVector[3] = {up.x, up.y, up.z};
    for (u32 i = 0; i < 3; ++i)
    {
        sounds->mListenerPos[i] = position[i];
        sounds->mListenerForward[i] = mCameraDirection[i];
        sounds->mListenerUp[i] = upVector[i];
    }
    gSound->PlayAmbientSounds(sounds);
    if (ticked)
    {
        for (u32 i = 0; i < sounds->mNumAmbient; ++i)
        {
            if (sounds->mAmbient[i].countdown > 0)
            {
                --sounds->mAmbient[i].countdown;
            }
        }
    }
    for (u32 channel = 0; channel < SOUND_CHANNELS; ++channel)
    {
        gSound->UpdatePositionalSounds(sounds, s4(channel));
    }
}

// One type-1 line of "PLAYBACK.TXT" per UI tick: the tick, the look-at point, yaw and zoom.
void CBattleDisplay::WriteCameraRecord()
{
    fprintf(gRecordFile, "%u %d %f %f %f ", CAMERA_RECORD_TYPE,
            gUIManager != nullptr ? int(gUIManager->mTickCount) : 0, double(mLookAt[0]),
            double(mLookAt[1]), double(mLookAt[2]));
    fprintf(gRecordFile, " %f ", double(mCameraYaw));
    fprintf(gRecordFile, " %f \n", double(mZoom));
}
