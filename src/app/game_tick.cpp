// The game object's frame: the pending screen transition, the UI's update and draw, the fade
// of the army list's info text, the program-wide keys and the pad help controls; and the way
// out of the army list.
#include "app/game.h"

#include "app/create_game.h"
#include "app/developer_tools.h"
#include "engine/render_device.h"
#include "frontend/campaign_map_view.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "ui/gamepad.h"
#include "ui/ui_text.h"

#include <algorithm>

namespace
{
// Without a device to present a frame waits this long, so the loop does not spin.
constexpr DWORD FRAME_WITHOUT_DEVICE_MS = 10;
constexpr int VK_F2 = VK_F1 + 1;

void ShowCampaignMap()
{
    gUIManager->HideAllScreens();
    gUIManager->ShowScreen(CAMPAIGN_MAP_SCREEN);
    gUIManager->ShowScreen(QUEST_CONTROLS_SCREEN);
}

bool RectsOverlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
} // namespace

bool CGame::Tick()
{
    gGamepad.Poll(timeGetTime());
    RunTransition();
    gUIManager->mCaptureMovieFrames = mMovieCapture;
    gUIManager->Update();
    if (HasDrawingDevice())
    {
        gUIManager->Render();
    }
    else
    {
        Sleep(FRAME_WITHOUT_DEVICE_MS);
    }
    FadeInfoText();
    gUIManager->mTooltipArea = RECT{};
    if (gDebugMode)
    {
        RunDebugKeys();
    }
    RunCaptureKeys();
    if (gDebugMode && TakeKeyPress(VK_F2) && !(gKeys[VK_SHIFT].down && gKeys[VK_CONTROL].down))
    {
        DumpGrannyStats();
    }
    UpdateHelpControls();
    ClearKeyPresses();
    return true;
}

void CGame::RunTransition()
{
    const s32 transition = mPendingTransition;
    switch (transition)
    {
    case eTransitionMapAfterWin:
    case eTransitionMapAfterLoss:
        ShowCampaignMap();
        ReturnFromBattle(transition);
        break;
    case eTransitionArmyListAfterWin:
    case eTransitionArmyListAfterLoss:
        ReturnFromBattle(transition);
        break;
    case eTransitionBattle:
        LoadBattle();
        break;
    default:
        break;
    }
    mPendingTransition = eTransitionNone;
}

// The menu music again; the battle's army of the player's side comes back into the campaign
// save record; then the campaign goes on.
void CGame::ReturnFromBattle(s32 transition)
{
    if (gSound != nullptr && gSound->mCurrentTrack != FIRST_MUSIC_TRACK)
    {
        gSound->FadeOutMusic();
        gSound->PlayMusic(FIRST_MUSIC_TRACK);
    }
    ReturnBattleArmyFromDisplay();
    if (transition == eTransitionMapAfterLoss || transition == eTransitionArmyListAfterLoss)
    {
        CUIObject* gv = gUIManager->FindObject(CAMPAIGN_MAP_SCREEN);
        // The log shows the condition's source text; tools match it.
        // clang-format off
        VASSERT(gv && "Missing GameView object");
        // clang-format on
        if (CUIGameView* view = FindGameView())
        {
            view->SelectPendingArea();
        }
    }
    else
    {
        CompleteSelectedQuest();
    }
}

void CGame::SetView()
{
    switch (mArmyListEntryMode)
    {
    case eArmyListFromCampaignMap:
        ShowCampaignMap();
        break;
    case eArmyListFromDeployment:
        ReturnToDeployment();
        break;
    default:
        // The army editor was opened from the main menu.
        ReturnToMainMenu();
        break;
    }
}

// "ARMYLISTINFOTEXT" stays while no tooltip covers it and fades out under one.
void CGame::FadeInfoText()
{
    CUIObject* control = gUIManager->FindObject(ARMY_LIST_INFO_TEXT);
    if (control == nullptr || !gUIManager->mTicked)
    {
        return;
    }
    const s32 fade = static_cast<s32>(mInfoTextFade);
    const s32 alpha = mInfoTextFade <= INFO_TEXT_FADE_OPAQUE
                          ? UI_TEXT_OPAQUE
                          : std::max(0, INFO_TEXT_FADE_ZERO - INFO_TEXT_FADE_STEP * fade);
    if (control->mType == eUITypeText)
    {
        static_cast<CUIText*>(control)->mAlpha = alpha;
    }
    if (!RectsOverlap(gUIManager->mTooltipArea, control->mRect))
    {
        if (mInfoTextFade > 0)
        {
            --mInfoTextFade;
        }
    }
    else if (mInfoTextFade < INFO_TEXT_FADE_MAX)
    {
        ++mInfoTextFade;
    }
}

// Ctrl+L: the selected squad reaches its next level; Ctrl+G: 100 gold.
void CGame::RunDebugKeys()
{
    const bool control = gKeys[VK_CONTROL].down != 0;
    if (TakeKeyPress('L') && control && mData != nullptr && gSideData != nullptr &&
        mSelectedSquad >= 0 && static_cast<u32>(mSelectedSquad) < mData->mArmy.mSquadCount)
    {
        CArmySquad* squad = GetSelectedSquad();
        const u32 next = gSideData->GetXPForLevel(squad->mTemplate, squad->mLevel + 1);
        if (next > squad->mExperience)
        {
            squad->AddExperience(next - squad->mExperience);
        }
        RefreshArmyList(false);
    }
    if (TakeKeyPress('G') && control && mData != nullptr)
    {
        mData->mArmy.mGold += DEBUG_GOLD;
        ShowArmyList();
    }
}

// F1 saves a screenshot; Ctrl+F1 starts the movie frames on the next frame, and stops them after
// saving one last.
void CGame::RunCaptureKeys()
{
    const bool wasCapturing = mMovieCapture != 0;
    if (TakeKeyPress(VK_F1))
    {
        const bool control = gKeys[VK_CONTROL].down != 0;
        if (wasCapturing)
        {
            mMovieCapture = control ? 0 : 1;
        }
        else if (control)
        {
            mMovieCapture = 1;
        }
        else
        {
            CaptureScreen(-1);
        }
    }
    if (wasCapturing)
    {
        CaptureScreen(static_cast<s32>(mMovieFrame++));
    }
}

void CGame::UpdateHelpControls()
{
    const bool padInUse = gGamepad.IsAnyPadActive();
    for (const char* name : PAD_HELP_CONTROLS)
    {
        gUIManager->SetEnabledByName(name, padInUse, true);
    }
}
