// The game object's part of a battle: the squad manager and the battle display it makes at
// start-up, the hooks through which the battle view reads the game's state and asks for screen
// transitions, the battle start (transition 3: the loading screen, the player's army handed to
// the display, the load, the wait for both armies and the deployment screens) and the army
// handed back when a battle is left.
#include "app/game.h"

#include "app/create_game.h"
#include "app/options.h"
#include "battleview/battle_display.h"
#include "battleview/battle_game_hooks.h"
#include "battleview/squad_manager.h"
#include "campaign/campaign.h"
#include "campaign/quest.h"
#include "gamedata/card_table.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "kernel/string_store.h"
#include "lobby/usage_metrics.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/time.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr s32 BATTLE_DISPLAY_LEVEL = 0;
constexpr u32 BATTLE_DISPLAY_FLAGS = 0;
constexpr RECT BATTLE_DISPLAY_RECT = {0, 0, 1024, 768};
constexpr u8 CONFIRM_OK_ONLY = 0x1;
constexpr s32 PERCENT = 100;

void DrawFrame()
{
    gUIManager->Update();
    if (HasDrawingDevice())
    {
        gUIManager->Render();
    }
}

// One waiting window message, so the window stays responsive while the unit meshes load. A quit
// message stays in the queue for the main loop; true while one waits.
bool PumpOneMessage()
{
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
    {
        return false;
    }
    if (message.message == WM_QUIT)
    {
        return true;
    }
    if (GetMessageA(&message, nullptr, 0, 0))
    {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return false;
}

bool GameIsTwoPlayer()
{
    return gGame != nullptr && gGame->mTwoPlayer;
}

bool GameIsHost()
{
    return gGame == nullptr || gGame->mLocalSide0;
}

bool GameIsSkirmish()
{
    return gGame != nullptr && gGame->mSkirmish;
}

void SetGameTransition(s32 transition)
{
    if (gGame != nullptr)
    {
        gGame->mPendingTransition = transition;
    }
}

void SetGameArmyListEntryMode(s32 mode)
{
    if (gGame != nullptr)
    {
        gGame->mArmyListEntryMode = mode;
    }
}

void ResetGameHandOver()
{
    if (gGame != nullptr)
    {
        memset(gGame->mBattleWords, 0, sizeof(gGame->mBattleWords));
        gGame->mBattleWordIndex = NO_CHOICE;
    }
}

bool ShadowsOption()
{
    return gOptions == nullptr || gOptions->Get(eOptionShadows) != 0;
}

bool HideFeedbackOption()
{
    return gOptions != nullptr && gOptions->Get(eOptionHideFeedback) != 0;
}

s32 GameDifficultyPercent(bool forced)
{
    return gGame != nullptr ? gGame->GetDifficultyPercent(forced) : NORMAL_DIFFICULTY_PERCENT;
}

void SendBattleMetric(u32 set, const char* name, s32 value)
{
    SendMetric(s32(set), name, value);
}

void OpenCardScreen()
{
    if (gGame != nullptr)
    {
        gGame->RefreshCardWheel(true);
    }
}

// The camera controls tool's replays and camera paths.
void ShowBattleLoadSave(s32 mode, u32 flags)
{
    if (gGame != nullptr)
    {
        gGame->ShowLoadSave(mode, flags);
    }
}

void InstallBattleGameHooks()
{
    gBattleGameHooks.isTwoPlayer = GameIsTwoPlayer;
    gBattleGameHooks.isHost = GameIsHost;
    gBattleGameHooks.isSkirmish = GameIsSkirmish;
    gBattleGameHooks.setTransition = SetGameTransition;
    gBattleGameHooks.setArmyListEntryMode = SetGameArmyListEntryMode;
    gBattleGameHooks.resetHandOver = ResetGameHandOver;
    gBattleGameHooks.shadowsOption = ShadowsOption;
    gBattleGameHooks.hideFeedbackOption = HideFeedbackOption;
    gBattleGameHooks.difficultyPercent = GameDifficultyPercent;
    gBattleGameHooks.sendMetric = SendBattleMetric;
    gBattleGameHooks.openCardScreen = OpenCardScreen;
    gBattleGameHooks.showLoadSave = ShowBattleLoadSave;
}

// The root ids of the screens shown on each level, to bring them back when a battle is refused.
struct TShownScreens
{
    s32 ids[MAX_UI_LAYERS];
};

TShownScreens TakeShownScreens()
{
    TShownScreens shown = {};
    for (s32 level = 0; level < MAX_UI_LAYERS; ++level)
    {
        const TUIScreen* screen = gUIManager->mLevels[level].screen;
        shown.ids[level] = screen != nullptr ? s32(screen->root->mId) : 0;
    }
    return shown;
}

void ShowScreensAgain(const TShownScreens& shown)
{
    for (s32 id : shown.ids)
    {
        if (id != 0)
        {
            gUIManager->ShowScreenById(id, true);
        }
    }
}
} // namespace

// The squad manager loads one template's unit meshes a pass; between passes one window message
// is handled and the loading bar moves. A program asked to end meanwhile stops loading them (the
// rest would load on first use) and goes on to its main loop, which ends it.
void CGame::CreateSquadManager()
{
    if (gSideData == nullptr)
    {
        return;
    }
    gSquadManager = new CSquadManager();
    const s32 templates = s32(gSideData->GetNumSquadTemplates());
    while (!gSquadManager->LoadNextTemplate())
    {
        if (PumpOneMessage())
        {
            break;
        }
        CUIObject* bar = gUIManager->FindObject(LOADING_BAR);
        if (bar != nullptr && bar->mType == eUITypeProgressBar && templates > 0)
        {
            static_cast<CUIProgressBar*>(bar)->mValue =
                std::clamp(s32(gSquadManager->mCachedSquad) * PERCENT / templates, 0, PERCENT);
        }
        DrawFrame();
    }
}

// The battle screen, a level-0 screen at the front of the list, owned by the UI manager.
void CGame::CreateBattleDisplay()
{
    if (gSquadManager == nullptr)
    {
        return;
    }
    InstallBattleGameHooks();
    mBattleDisplay = new CBattleDisplay(BATTLE_DISPLAY_ID, &BATTLE_DISPLAY_RECT);
    mBattleDisplay->SetName(BATTLE_DISPLAY_NAME);
    gUIManager->AddScreen(mBattleDisplay, BATTLE_DISPLAY_LEVEL, BATTLE_DISPLAY_FLAGS);
}

// A loaded battle holds render squads bound to the squad manager's templates: it goes first.
void CGame::FreeBattleDisplay()
{
    if (mBattleDisplay != nullptr)
    {
        mBattleDisplay->UnloadBattle();
    }
    gBattleGameHooks = {};
}

void CGame::PickQuestBattle()
{
    if (mChosenBattle != NO_CHOICE)
    {
        return;
    }
    if (!mTwoPlayer)
    {
        mSharedRandom = GameRandom();
    }
    s32 candidates[MAX_QUEST_BATTLES];
    u32 count = 0;
    for (u32 i = 0; mSelectedQuest != nullptr && i < MAX_QUEST_BATTLES; ++i)
    {
        if (mSelectedQuest->mBattles[i][0] != 0)
        {
            candidates[count++] = s32(i);
        }
    }
    mChosenBattle = count > 0 ? candidates[mSharedRandom % count] : 0;
}

u32 CGame::PlayerSide() const
{
    return mTwoPlayer && !mLocalSide0 ? 1 : 0;
}

// The scenario of the chosen battle in the running campaign's folder, and the post-battle text
// when the quest marks that battle with one.
bool CGame::BuildStartInfo(SBattleStartInfo* info)
{
    const char* battle =
        mSelectedQuest != nullptr && mChosenBattle >= 0 && mChosenBattle < s32(MAX_QUEST_BATTLES)
            ? mSelectedQuest->mBattles[mChosenBattle]
            : "";
    char folder[MAX_PATH];
    const int folderLength =
        gCampaign != nullptr
            ? snprintf(folder, sizeof(folder), "%s", gCampaign->mFolder)
            : snprintf(folder, sizeof(folder), "data\\campaigns\\%.*s", int(CAMPAIGN_NAME_SIZE),
                       mData != nullptr ? mData->mCampaign : "");
    if (folderLength < 0 || size_t(folderLength) >= sizeof(folder))
    {
        return false;
    }
    if (battle[0] == 0)
    {
        return false;
    }
    const int length = snprintf(info->mScenarioPath, sizeof(info->mScenarioPath),
                                SCENARIO_PATH_FORMAT, folder, battle);
    if (length < 0 || size_t(length) >= sizeof(info->mScenarioPath))
    {
        return false;
    }
    if (mSelectedQuest->mPostBattle[mChosenBattle])
    {
        snprintf(info->mPostBattleText, sizeof(info->mPostBattleText), POST_BATTLE_TEXT_FORMAT,
                 mSelectedQuest->mTextId, int(mChosenBattle));
    }
    info->mSide = PlayerSide();
    return true;
}

void CGame::HandArmyToBattle(u32 side)
{
    mBattleDisplay->mArmies[side] = mData->mArmy;
    mBattleDisplay->LoadCardTextures(side);
}

// Until both armies are there; the frames drawn meanwhile keep the peer channel and the sound
// alive.
void CGame::WaitForBattle()
{
    s32 ready = 0;
    while ((ready = mBattleDisplay->InitBattle()) == 0)
    {
        DrawFrame();
        Sleep(0);
    }
    if (ready < 0)
    {
        // The lobby's disconnect handling changes the screens.
        gUIManager->mCursorAndTooltips = 1;
        return;
    }
    mBattleDisplay->SetLoadingBar(BATTLE_BAR_DONE);
    ShowDeployment();
}

void CGame::ShowDeployment()
{
    gUIManager->ShowScreenById(s32(mBattleDisplay->mId), false);
    gUIManager->ShowScreen(DEPLOY_CONTROLS_SCREEN);
    gUIManager->SetVisibleByName(DEPLOY_CAMPAIGN_BACK, !mSkirmish && !mTwoPlayer, true);
    if (mTwoPlayer)
    {
        gUIManager->ShowScreen(IN_GAME_CHAT_SCREEN);
    }
    gUIManager->ShowScreen(BATTLE_SQUAD_CONTROLS_SCREEN);
    gUIManager->ShowScreen(BATTLE_COMMON_SCREEN);
    gUIManager->mCursorAndTooltips = 1;
    if (gArmyOverLimits)
    {
        CWideString text;
        text.Set(gStringStore != nullptr ? gStringStore->GetString(BAD_ARMY_STRING) : u"");
        gUIManager->Confirm(&text, nullptr, CONFIRM_OK_ONLY);
    }
}

void CGame::RefuseBattle(const char* reason)
{
    LogWarning("The battle cannot start: %s", reason);
    gUIManager->HideScreen(LOADING_BATTLE_SCREEN);
    CWideString text;
    text.SetChars(reason);
    gUIManager->ShowError(&text);
    gUIManager->mCursorAndTooltips = 1;
}

void CGame::LoadBattle()
{
    if (mBattleDisplay == nullptr || mData == nullptr)
    {
        return;
    }
    SBattleStartInfo info = {};
    gArmyOverLimits = 0;
    gUIManager->mCursorAndTooltips = 0;
    const TShownScreens before = TakeShownScreens();
    gUIManager->ClearLevels(1);
    gUIManager->ShowScreen(LOADING_BATTLE_SCREEN);
    mBattleDisplay->SetLoadingBar(BATTLE_BAR_START);
    PickQuestBattle();
    while (gUIManager->mTransition != UI_NO_TRANSITION)
    {
        DrawFrame();
        Sleep(0);
    }
    char problem[GAME_DATA_PROBLEM_SIZE] = "";
    // The army file replaces the army alone: the running campaign, its difficulty and losses
    // setting stay, or the campaign could not go on after the battle.
    if (mSkirmish && !mData->ResetArmy(mSkirmishArmyFile, problem, sizeof(problem)))
    {
        ShowScreensAgain(before);
        RefuseBattle(problem);
        return;
    }
    if (mSkirmish && mTwoPlayer)
    {
        RemoveNonMultiplayerCards(&mData->mArmy);
    }
    if (!BuildStartInfo(&info))
    {
        ShowScreensAgain(before);
        RefuseBattle("the selected quest names no battle that can be loaded");
        return;
    }
    mBattleDisplay->SetLoadingBar(BATTLE_BAR_SCENARIO);
    const u32 side = info.mSide;
    VASSERT(side < BATTLE_SIDES);
    HandArmyToBattle(side);
    if (!mBattleDisplay->LoadBattle(&info))
    {
        ShowScreensAgain(before);
        RefuseBattle(mBattleDisplay->mProblem);
        return;
    }
    mBattleDisplay->SetLoadingBar(BATTLE_BAR_LOADED);
    // The load resets the slots: the army goes in again.
    HandArmyToBattle(side);
    // A two-player battle sends the own army to the peer here, through the lock-step layer.
    mBattleDisplay->SendArmyToPeer();
    mBattleDisplay->SetLoadingBar(BATTLE_BAR_WAITING);
    WaitForBattle();
}

void CGame::ReturnBattleArmyFromDisplay()
{
    if (mBattleDisplay != nullptr)
    {
        ReturnBattleArmy(mBattleDisplay->mArmies, mBattleDisplay->mOwnSide);
    }
}

// Back from the army list to deployment, with the edited army in place of the battle's copy.
void CGame::ReturnToDeployment()
{
    if (mBattleDisplay == nullptr || mBattleDisplay->mBattleMap == nullptr || mData == nullptr)
    {
        return;
    }
    gUIManager->ShowScreenById(s32(mBattleDisplay->mId), false);
    gUIManager->ShowScreen(DEPLOY_CONTROLS_SCREEN);
    gUIManager->ShowScreen(BATTLE_SQUAD_CONTROLS_SCREEN);
    gUIManager->ShowScreen(BATTLE_COMMON_SCREEN);
    mBattleDisplay->mArmies[mBattleDisplay->mOwnSide] = mData->mArmy;
    mBattleDisplay->SnapshotArmy();
    mBattleDisplay->RebuildPlayerSquads();
}
