// The game object's construction and destruction, the army list's undo and selection, the main
// menu's buttons and the difficulty percentage.
#include "app/game.h"

#include "app/create_game.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/network_ui.h"
#include "app/options.h"
#include "app/user_folder.h"
#include "battle/terrain_types.h"
#include "battleview/battle_display.h"
#include "battleview/squad_manager.h"
#include "engine/render_device.h"
#include "engine/texture_cache.h"
#include "frontend/credits.h"
#include "frontend/squad_display.h"
#include "frontend/tutorial_popups.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"
#include "platform/win32/time.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"

#include <algorithm>
#include <cstring>

CGame* gGame = nullptr;

namespace
{
constexpr const char* SOUND_EFFECTS_LIST = "DATA\\SFX.TXT";
constexpr const char* MUSIC_LIST = "DATA\\MUSIC.TXT";
constexpr u8 CONFIRM_OK_ONLY = 0x1;
constexpr u32 LIST_STEP = 32;

bool HandleUIMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool acceptInput)
{
    return gUIManager != nullptr &&
           gUIManager->HandleMessage(window, message, wParam, lParam, acceptInput);
}

void DrawOneFrame()
{
    gUIManager->Update();
    if (HasDrawingDevice())
    {
        gUIManager->Render();
    }
}
} // namespace

CGame::CGame(eGameParts) : mCampaigns(0, LIST_STEP)
{
    InitState();
}

CGame::CGame() : CGame(eGameStateOnly)
{
    mOwnsManagers = 1;
    const DWORD start = GetTickCount();
    CreateUI();
    CreateSound();
    CreateRules();
    DebugPrint("INITIAL LOAD %d", static_cast<int>(GetTickCount() - start));
    CreateSquadManager();
    gUIManager->mFadesOn = 1;
    AttachControls();
    gUIManager->SetScreenHandler(ARMY_LIST_SCREEN, this);
    // The deck slots are made before the battle display takes the HUD's card template.
    BuildCardScreen();
    CreateBattleDisplay();
    CreateTutorials();
    mData = new CGameData();
    ShowMainMenu();
    // The wheel "CardWheel" is found here with the card screen.
    CreateCreditsScreen();
    ShowFirstRunNotice();
    mHealTexture = HasDrawingDevice() ? GetTexture(HEAL_TEXTURE, 0, -1, false) : nullptr;
}

CGame::~CGame()
{
    if (mCaptureSurface != nullptr)
    {
        mCaptureSurface->Release();
        mCaptureSurface = nullptr;
    }
    if (mOwnsManagers)
    {
        FreeBattleDisplay();
        InstallTutorialHooks(nullptr);
        delete mTutorials;
        mTutorials = nullptr;
    }
    DeleteSkillIcons();
    delete mSkillIconTemplate;
    mSkillIconTemplate = nullptr;
    delete mData;
    mData = nullptr;
    if (gGameLimits == &mLimits)
    {
        gGameLimits = mOldLimits;
    }
    if (!mOwnsManagers)
    {
        return;
    }
    delete gSquadManager;
    gSquadManager = nullptr;
    delete gSideData;
    gSideData = nullptr;
    delete gSound;
    gSound = nullptr;
    gUIMessageHandler = nullptr;
    RemoveNetworkUIHooks();
    delete gUIManager;
    gUIManager = nullptr;
}

void CGame::InitState()
{
    mOwnsManagers = 0;
    mSelectedQuest = nullptr;
    mChosenBattle = NO_CHOICE;
    mPendingTransition = eTransitionNone;
    memset(mBattleWords, 0, sizeof(mBattleWords));
    mBattleWordIndex = NO_CHOICE;
    mHost = 0;
    mSharedRandom = 0;
    mLoadSaveEntry = NO_CHOICE;
    mBattleDisplay = nullptr;
    mForcedLosses = 0;
    mCampaignWheel = nullptr;
    mTutorials = nullptr;
    mChosenCampaign = NO_CHOICE;
    mCaptureSurface = nullptr;
    mMovieFrame = 0;
    mMovieCapture = gTweaks[eTweakForceMovie] != 0 ? 1 : 0;
    memset(mMovieFolder, 0, sizeof(mMovieFolder));
    mOldLimits = gGameLimits;
    gGameLimits = &mLimits;
}

// The UI manager and every UI file; the loading screen is drawn once.
void CGame::CreateUI()
{
    gUIManager = new CUIManager();
    RegisterMainMenuHandlers();
    RegisterBattleUIHandlers();
    TUILoadContext context{};
    LoadUI(&context, UI_FOLDER);
    gUIMessageHandler = HandleUIMessage;
    InstallNetworkUIHooks();
    gUIManager->mCaptureMovieFrames = mMovieCapture;
    gUIManager->mCursorAndTooltips = 0;
    DrawOneFrame();
}

// The sound manager with the options pushed in, its lists, and the first track started at once.
void CGame::CreateSound()
{
    gSound = new CSound();
    SyncOptionsScreen();
    gSound->LoadSamples(SOUND_EFFECTS_LIST);
    gSound->LoadMusic(MUSIC_LIST);
    gSound->PlayMusicNow(FIRST_MUSIC_TRACK);
}

// The terrain types, then the rule tables, which take the squad type names from them. Their
// models need a device: a start-up whose device failed goes on without them.
void CGame::CreateRules()
{
    if (!HasDrawingDevice())
    {
        return;
    }
    LoadTerrainTypes();
    gSideData = new CSideData();
}

// Both tutorial sets, bound to the controls of the loaded UI files.
void CGame::CreateTutorials()
{
    mTutorials = new CTutorialPopups();
    InstallTutorialHooks(mTutorials);
    mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, TUTORIAL_FILE);
    mTutorials->LoadTutorial(TUTORIAL_GAMEPAD_SET, GAMEPAD_TUTORIAL_FILE);
}

void CGame::ShowMainMenu()
{
    gUIManager->ShowScreen(MAIN_MENU_SCREEN);
    gUIManager->ShowScreen(MAIN_MENU_OVERLAY);
    gUIManager->mCursorAndTooltips = 1;
    FillMainMenu();
    UpdateMainMenuButtons();
}

// A first run is told what stays locked until the first campaign is done, or, when the options
// already have it done, that it is all open.
void CGame::ShowFirstRunNotice()
{
    if (gOptions == nullptr || gOptions->Get(eOptionFirstRun) != 0)
    {
        return;
    }
    const char* tag = CampaignsUnlocked() ? UNLOCKED_INFO_STRING : LOCKED_INFO_STRING;
    CWideString text;
    text.Set(gStringStore != nullptr ? gStringStore->GetString(tag) : u"");
    gUIManager->Confirm(&text, nullptr, CONFIRM_OK_ONLY);
}

void CGame::OnScreenShown(s32)
{
    OnArmyListShown();
}

void CGame::OnScreenHidden(s32) {}

void CGame::UpdateMainMenuButtons()
{
    if (gUIManager == nullptr)
    {
        return;
    }
    gUIManager->SetEnabledByName(
        MAIN_MENU_SKIRMISH, CampaignsUnlocked() && MainMenuButtonLeadsSomewhere(MAIN_MENU_SKIRMISH),
        true);
    // Loading the current save leaves its campaign behind the menu, for "MainPlay" to continue.
    const bool saveLoaded = mData != nullptr && LoadCampaignSave(CURRENT_CAMPAIGN_SAVE);
    gUIManager->SetEnabledByName(MAIN_MENU_CONTINUE, saveLoaded, true);
}

void CGame::GetUserPath(const char* name, char* path)
{
    GetUserFilePath(name, path);
}

void CGame::ReturnBattleArmy(const CArmy (&armies)[BATTLE_SIDES], u32 ownSide)
{
    if (mData == nullptr || ownSide >= BATTLE_SIDES)
    {
        return;
    }
    const u32 squads = mData->mArmy.mSquadCount;
    mData->mArmy = armies[ownSide];
    mData->mArmy.mSquadCount = squads;
}

s32 CGame::GetDifficultyPercent(bool forced) const
{
    if (mSkirmish || mTwoPlayer || forced || mData == nullptr)
    {
        return NORMAL_DIFFICULTY_PERCENT;
    }
    switch (mData->mDifficulty)
    {
    case eDifficultyEasy:
        return gTweaks[eTweakDiffLevelEasy];
    case eDifficultyHard:
        return gTweaks[eTweakDiffLevelHard];
    case eDifficultyInsane:
        return gTweaks[eTweakDiffLevelInsane];
    default:
        return NORMAL_DIFFICULTY_PERCENT;
    }
}
