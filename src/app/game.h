// CGame: the one game object, gGame, made by CreateGame after the render device. Its
// constructor makes and loads every long-lived manager in a fixed order behind the loading
// screen and shows the main menu; its destructor takes them down in reverse. Each frame the
// main loop calls CGame::Tick, which carries out the screen transition the battle view or the
// front end asked for, runs the UI manager's update and draw, and handles the program-wide keys
// (screenshots, movie capture, the debug cheats). The object also carries the front end's state
// (the campaign save record with the player's army, the army list's undo history and selection,
// the skirmish and two-player flags), which the battle view and the front end read and write.
//
// Construction order: the UI manager with every UI file, one frame of the loading screen; the
// sound manager with the options pushed in, its lists and the first track; the terrain types and
// the rule tables; the squad manager, loading one squad template's unit meshes a pass with the
// loading bar moving between passes; the fades; the game's own screens (the army list's controls
// and wheels, the card screen's deck slots); the battle display (the level-0 screen
// "BATTLEDISPLAY"); the two tutorial sets; the campaign save record; the main menu and its
// buttons; the credits screen; the first-run notice; the heal icon. Destruction: the loaded
// battle, the tutorials, the campaign save record, the squad manager, the rule tables, the sound
// manager, the UI manager (which frees every screen, the battle display and the credits
// included).
//
// The managers of the subsystems still to come join this order where they belong, and until
// they exist they are simply not made. The same holds for the transitions' steps that those
// subsystems carry out (the quest completed, the pending area selected).
//
// Transitions (the pending transition, consumed by the next Tick): 1 and 2 return from a battle
// to the campaign map, 4 and 5 to the army list (1 and 4 after a won battle), each handing the
// battle's army of the player's side back; 3 loads and starts the selected quest battle
// (LoadBattle). Any other value is cleared without effect.
#pragma once

#include "campaign/game_data.h"
#include "frontend/front_end.h"
#include "gamedata/army.h"
#include "gamedata/game_limits.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "platform/win32/win32_types.h"
#include "ui/ui_manager.h"

class CBattleDisplay;
struct SBattleStartInfo;
class CQuest;
class CTutorialPopups;
class CUIObject;
class CUIWheel;
class CVTexture;

// The percentage every battle outside a campaign, and side 1 always, plays at.
constexpr s32 NORMAL_DIFFICULTY_PERCENT = 100;

constexpr u32 UNDO_ARMIES = ARMY_UNDO_COPIES;
constexpr u32 FRONT_END_WORDS = 8;
constexpr s32 NO_CHOICE = -1;
constexpr u32 CAMPAIGN_FOLDER_SIZE = 256;
// The fade of "ARMYLISTINFOTEXT": the counter's range, the count it stays opaque to and the
// fall of its alpha past that.
constexpr u32 INFO_TEXT_FADE_MAX = 50;
constexpr u32 INFO_TEXT_FADE_OPAQUE = 15;
constexpr s32 INFO_TEXT_FADE_ZERO = 405;
constexpr s32 INFO_TEXT_FADE_STEP = 10;
// The debug cheat's gold.
constexpr s32 DEBUG_GOLD = 100;
constexpr s32 FIRST_MUSIC_TRACK = 0;

enum eTransition : s32
{
    eTransitionNone = 0,
    eTransitionMapAfterWin = 1,
    eTransitionMapAfterLoss = 2,
    eTransitionBattle = 3,
    eTransitionArmyListAfterWin = 4,
    eTransitionArmyListAfterLoss = 5,
};

constexpr const char* LOADING_BAR = "LoadingBar";
constexpr const char* CAMPAIGNS_FOLDER = "DATA\\CAMPAIGNS\\";
constexpr const char* CAMPAIGN_MAP_SCREEN = "GAMEVIEW";
constexpr const char* QUEST_CONTROLS_SCREEN = "QUESTCONTROLS";
constexpr const char* ARMY_LIST_SCREEN = "ARMYLIST";
constexpr const char* ARMY_LIST_INFO_TEXT = "ARMYLISTINFOTEXT";
constexpr const char* LOCKED_INFO_STRING = "IDS_LOCKED_INFO";
constexpr const char* UNLOCKED_INFO_STRING = "IDS_UNLOCKED_INFO";
constexpr const char* HEAL_TEXTURE = "DATA\\UI\\TEXTURES\\HEAL.TGA";
// The battle start's screens and controls.
constexpr const char* LOADING_BATTLE_SCREEN = "LOADINGBATTLE";
constexpr const char* LOADING_BATTLE_BAR = "LoadingBattleBar";
constexpr const char* DEPLOY_CONTROLS_SCREEN = "deploycontrols";
constexpr const char* BATTLE_SQUAD_CONTROLS_SCREEN = "battlesquadcontrols";
constexpr const char* BATTLE_COMMON_SCREEN = "battlecommon";
constexpr const char* IN_GAME_CHAT_SCREEN = "InGameChat";
constexpr const char* DEPLOY_CAMPAIGN_BACK = "DeployCampaignButtonBack";
constexpr const char* BAD_ARMY_STRING = "IDS_BAD_ARMY";
constexpr const char* SCENARIO_PATH_FORMAT = "%s\\scenarios\\%s.WSS";
constexpr const char* POST_BATTLE_TEXT_FORMAT = "%s_POST%d";
// The loading bar's steps of the battle start.
constexpr s32 BATTLE_BAR_START = 0;
constexpr s32 BATTLE_BAR_SCENARIO = 10;
constexpr s32 BATTLE_BAR_LOADED = 55;
constexpr s32 BATTLE_BAR_WAITING = 65;
constexpr s32 BATTLE_BAR_DONE = 100;
// The help buttons of the options popups, enabled while a pad is in use.
constexpr const char* PAD_HELP_CONTROLS[] = {"OptionsALHelp", "OptionsBattleHelp",
                                             "OptionsCardHelp", "OptionsCamHelp"};

// One listed campaign folder.
struct CCampaignEntry
{
    char mFolder[CAMPAIGN_FOLDER_SIZE];
    CWideString mDescription; // the campaign's "IDS_CAMPAIGN_TEXT"
};

// How a game object is made: with every manager (the program's one), or its state alone (for
// the parts that only read and write that state).
enum eGameParts
{
    eGameStateOnly
};

// The game object is the front end too: the army list's and the other screens' state is its
// base's.
class CGame : public CUIScreenHandler, public CFrontEnd
{
public:
    // Makes and loads every manager, shows the main menu (see above).
    CGame();
    // The state alone, as the first construction step leaves it; no manager is made or freed.
    explicit CGame(eGameParts parts);
    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // The army list's screen handler: its state starts afresh each time it is shown.
    void OnScreenShown(s32 unused) override;
    void OnScreenHidden(s32 unused) override;

    // One frame; always true (the main loop quits on false).
    bool Tick();
    // Leaves the army list back to where it was entered from: the campaign map, the battle's
    // deployment, or the main menu for the army editor.
    void SetView() override;
    // What the army list asks of the game object.
    void ChooseDifficulty(s32 difficulty) override;
    void ToggleCampaignLosses() override;
    void GetUserPath(const char* name, char* path) override;
    // Transition 3: loads the selected quest's battle (or the skirmish or two-player battle)
    // behind the "LOADINGBATTLE" screen and starts it in its deployment phase. A scenario the
    // battle display refuses loads nothing: the reason is shown in the error popup over the
    // screens that were up before.
    void LoadBattle();
    // Chooses the battle of the selected quest unless one is chosen: one of its named battles by
    // the shared random value (drawn here outside a two-player game), 0 without any.
    void PickQuestBattle();
    // The player's side in the battle: 1 for the guest of a two-player game, else 0.
    u32 PlayerSide() const;
    // "MainSkirmish" is enabled once a tutorial campaign is done (bit 0 of the Campaigns
    // option); "MainPlay" once the campaign save "SAVES\CURRENT.CSF" has been loaded.
    void UpdateMainMenuButtons() override;
    // Until the FirstRun option is set: a notice of what stays locked until the first campaign
    // is done, or that everything is open when the options already have it done.
    void ShowFirstRunNotice();
    // The hit-chance percentage of a side: 100 in a skirmish, in a two-player game or when
    // forced (the battle model forces it for side 1); otherwise the campaign difficulty's
    // tweak (DiffLevelEasy, DiffLevelHard, DiffLevelInsane), and 100 for Normal or any value
    // that is not a difficulty.
    s32 GetDifficultyPercent(bool forced) const;
    // The battle's army copy of the side the player fought on into the player's army, keeping
    // the player's squad count: a two-player guest fought as side 1.
    void ReturnBattleArmy(const CArmy (&armies)[BATTLE_SIDES], u32 ownSide);
    // The same from the battle display's army copies.
    void ReturnBattleArmyFromDisplay();
    // Saves the front buffer: frame -1 as the next free screenshot, any other value as that
    // movie frame. False, with a warning, when the picture could not be written whole.
    bool CaptureScreen(s32 frame);

    // Campaign selection and start (game_campaign.cpp). The campaign wheel of the mode: single
    // player ('@' and normal folders), skirmish ('$') or two-player ('#', on the lobby's wheel);
    // without bit 0 of the Campaigns option only '@' folders can be pressed.
    void FillCampaignWheel(bool skirmish, bool twoPlayer, bool localSide0);
    // "CAMPAIGNPLAY", "CAMPAIGNEXIT" and presses of the wheel's items.
    bool HandleCampaignWheelEvent(TUIEvent* event);
    void DisableCampaignWheel();
    // The dialog "Difficulty" with the current difficulty pulsing and the losses switch.
    void ShowDifficultyDialog();
    // Starts the campaign chosen on the wheel with the difficulty and losses setting chosen.
    void StartChosenCampaign();
    // The start sequence of every campaign: its music, map and quests, cards, the game data
    // cleared or its starting army loaded, its name. False, with the reason, when the folder's
    // campaign or starting army is refused; the game data is then as the refusal left it.
    bool StartCampaign(const char* folder, bool loadStartingArmy, bool clearGameData);
    bool StartCampaign(const char* folder, bool loadStartingArmy, bool clearGameData, char* problem,
                       u32 size);
    void StartCampaignFromLobby(const char* folder);
    // The map editor: the folder's campaign map with the area-name entry, the save record
    // untouched; refused with the reason on screen.
    void OpenCampaignEditor(const char* folder);
    // Presses the wheel's entry of the folder, as the peer chose it.
    void SelectCampaignByName(const char* folder);
    // Continues the save of the per-user folder, or opens the campaign wheel when it cannot be
    // (or its normal campaign has ended).
    void ContinueCampaign(const char* file) override;
    // Loads the campaign save of the per-user folder and starts its campaign; false, changing
    // nothing, when it is refused.
    bool LoadCampaignSave(const char* file) override;
    // The selected quest is done: its results and gold; the campaign's end when it says so.
    void CompleteSelectedQuest();
    // The skirmish set-up for the selected quest (game_skirmish.cpp): outside skirmish mode only
    // the go button, enabled; in it the screen "SKIRMISHSCENARIO" with the battle picked, the
    // scenario's army-size limits, the enemy side and the difficulty, and the go button disabled
    // until an army is chosen.
    void ShowSkirmishScenario();

    CQuest* mSelectedQuest;
    s32 mChosenBattle; // 0 to 3, NO_CHOICE
    s32 mPendingTransition;
    KernelArray<CCampaignEntry> mCampaigns;
    // Reset by the battle unload: the hand-over words and their index.
    u32 mBattleWords[FRONT_END_WORDS];
    s32 mBattleWordIndex;
    u8 mHost;
    u32 mSharedRandom;
    s32 mLoadSaveEntry;
    TGameLimits* mOldLimits; // what the rules read before this object, again after it
    CArmySquad mScratchSquad;
    CBattleDisplay* mBattleDisplay; // a screen, owned by the UI manager
    u8 mForcedLosses;
    CUIWheel* mCampaignWheel;
    CTutorialPopups* mTutorials; // owned with the managers
    s32 mChosenCampaign;
    IDirect3DSurface9* mCaptureSurface;
    u32 mMovieFrame;
    u8 mMovieCapture; // every frame is saved, and the UI clock steps 33 ms a frame
    char mMovieFolder[MAX_PATH];

private:
    void InitState();
    void CreateUI();
    void CreateSound();
    void CreateRules();
    void CreateSquadManager();
    void CreateBattleDisplay();
    void FreeBattleDisplay();
    void CreateTutorials();
    bool BuildStartInfo(SBattleStartInfo* info);
    void HandArmyToBattle(u32 side);
    void WaitForBattle();
    void ShowDeployment();
    void RefuseBattle(const char* reason);
    void ReturnToDeployment();
    void ShowMainMenu();
    void RunTransition();
    void ReturnFromBattle(s32 transition);
    void FadeInfoText();
    void RunDebugKeys();
    void RunCaptureKeys();
    void UpdateHelpControls();
    void ListCampaignFolders();
    void PlayChosenCampaign();
    void ShowCampaignChoice(const CCampaignEntry& campaign);
    void RefuseCampaign(const char* problem);
    bool LoadCampaignMap(const char* folder, char* problem, u32 size);
    void EndSkirmishCampaign(s32 end);
    void ReadSkirmishLimits();

    u8 mOwnsManagers;
};

extern CGame* gGame;

// The options have the first campaign done: skirmish and every campaign are open.
bool CampaignsUnlocked();
