// CFrontEnd: the screens outside battle that the game object shows, as the game object's base
// (the game object derives from it, through it from the army list, so the state below is the
// game object's): the load and save screen with the new-army choice, the side picker of a new
// army and of the skirmish set-up, the army editor's start and the way back to the main menu.
// What only the game object can do (the main menu's buttons, the per-user folder) it asks for
// through its virtual calls.
//
// The load/save screen "LOADSAVE" lists the files of one kind from the per-user folder by the
// mode it is opened with:
//
//   0 campaign saves "SAVES\*.LSF", newest first     1 army files "SAVES\*.SAV"
//   2 army files at the army editor's start          3 army files and the default armies of
//                                                      "DATA\DEFAULTARMIES" that fit the
//                                                      scenario's army size
//   4 the battle's replays "*.RPF"                   5 the battle's camera paths "*.CPF"
//
// A listed file's number is the leading number of its name; a new save takes the number after
// the highest listed one, and saving over an entry overwrites its file without a question. The
// "NewArmy" screen (the side and design size of a new editor army) shares the screen's handler.
#pragma once

#include "campaign/game_data.h"
#include "frontend/armylist.h"
#include "gamedata/game_limits.h"
#include "kernel/types.h"
#include "platform/win32/files.h"
#include "platform/win32/win32_types.h"

class CQuest;
class CUIButton;
class CUIWheel;
struct TListBoxItem;

// The army list's entry modes: where it goes back to when it is left.
enum eArmyListEntry : s32
{
    eArmyListFromDeployment = 0,
    eArmyListFromCampaignMap = 1,
    eArmyListFromMainMenu = 2,
};

// Load/save modes beyond the army list's (armylist.h).
constexpr s32 LOAD_SAVE_SKIRMISH_ARMY = 3;
constexpr s32 LOAD_SAVE_REPLAYS = 4;
constexpr s32 LOAD_SAVE_CAMERA_PATHS = 5;
constexpr s32 LOAD_SAVE_NONE = -1;
// Bit 7 of the flags: opened from the main menu (a loaded campaign save is continued).
constexpr u32 LOAD_SAVE_FLAG_MAIN_MENU = 0x80;
// A list entry's value: the file number in the low 28 bits, a default army, the new-save entry.
constexpr u32 SAVE_NUMBER_MASK = 0x0FFFFFFF;
constexpr u32 SAVE_DEFAULT_ARMY = 1u << 30;
constexpr u32 SAVE_NEW_ENTRY = 1u << 31;
constexpr u32 DEFAULT_ARMY_COLOUR = 0xFF20EE20;
// The title box's length limit.
constexpr u32 SAVE_TITLE_BOX_CHARS = 31;
// A scenario's army-size limit: 0 any, else the design size + 1.
constexpr s32 ARMY_SIZE_ANY = 0;

constexpr const char* LOAD_SAVE_SCREEN = "LOADSAVE";
constexpr const char* NEW_ARMY_SCREEN = "NewArmy";
constexpr const char* EDITOR_START_SCREEN = "EditorStart";
constexpr const char* NEW_ARMY_SIDE_PREFIX = "LSSide";
constexpr const char* MAIN_MENU_BACKDROP = "MainMenu";
constexpr const char* MAIN_MENU_BUTTONS = "MainMenuOverlay";
constexpr const char* FRONT_END_MUSIC_LIST = "DATA\\MUSIC.TXT";
constexpr const char* FRONT_END_CARDS = "DATA\\CARDS.TXT";
// The running campaign's automatic save, written when the player leaves it for the main menu.
constexpr const char* CURRENT_CAMPAIGN_SAVE = "SAVES\\CURRENT.CSF";
constexpr const char16_t* CURRENT_CAMPAIGN_TITLE = u"CurrentSave";
// The card deck screen: its deck-slot buttons' first id and the fewest usable slots.
constexpr const char* CARD_SCREEN = "CARDSCREEN";
constexpr u32 DECK_SLOT_FIRST_ID = 55808;
constexpr s32 MIN_DECK_SLOTS = 2;

class CFrontEnd : public CArmyList
{
public:
    CFrontEnd();
    ~CFrontEnd() override;

    // What the front end asks of the game object.
    // "MainSkirmish" and "MainPlay" by the options and the current save.
    virtual void UpdateMainMenuButtons() = 0;
    // The path of a file of the per-user folder (MAX_PATH bytes).
    virtual void GetUserPath(const char* name, char* path) = 0;
    // Continues a campaign save of the per-user folder, or opens the campaign wheel when it
    // cannot be continued.
    virtual void ContinueCampaign(const char* file) = 0;
    // Loads a campaign save of the per-user folder and starts its campaign; false when refused.
    virtual bool LoadCampaignSave(const char* file) = 0;

    CArmy* GetArmy() override;

    // The load and save screen (load_save_screen.cpp).
    void ShowLoadSave(s32 mode, u32 flags) override;
    bool HandleLoadSaveEvent(TUIEvent* event);
    void ShowNewArmySides(s32 mode) override;

    // The card deck screen (card_deck_screen.cpp). The usable deck slots: the squads' card
    // bonus, 2 to 8.
    s32 DeckSlotCount();
    // Makes the deck-slot buttons once and shows the deck on them.
    void BuildCardScreen();
    // Rebuilds the slots and the wheel; with open, shows the screen with the wheel's handler.
    void RefreshCardWheel(bool open) override;
    void HandleCardScreenEvent(TUIEvent* event);
    bool HandleCardWheelEvent(TUIEvent* event);

    // The side picker (skirmish_setup.cpp): the next side after *side playable in skirmish,
    // shown on the controls "<prefix>Text" and "<prefix>Button".
    void NextSkirmishSide(const char* prefix, s32* side);
    // The skirmish set-up's difficulty (0 easy, 1 medium, 2 hard; any other value easy), shown
    // on its three buttons.
    void SetSkirmishDifficulty(s32 difficulty);
    // "QUESTTEXTGO" is enabled once the player's army is chosen (and, in a two-player game, by
    // the peer's readiness: side 0 waits for it, side 1 only while it is not given).
    void UpdateQuestGoButton();
    // The army file at the path is the player's skirmish army, shown on the set-up by its title
    // and the picture of its design size (0 small, 1 medium, 2 large).
    void ChooseSkirmishArmy(const char* path, const CWideString& title, s32 size);
    // The army chosen at the last set-up stays chosen while its file can still be read and fits
    // the scenario's size limit; otherwise no army is chosen. True when it was kept.
    bool KeepSkirmishArmy();

    // The army editor, opened from the main menu, and the way back to the main menu, which saves
    // a single-player campaign that is not over as "SAVES\CURRENT.CSF" (front_end.cpp).
    void StartArmyEditor();
    void ReturnToMainMenu() override;
    // Writes the running campaign as the file of the per-user folder under the title (its first
    // 31 characters); nothing without a campaign, false then and when it cannot be written (the
    // old file is kept).
    bool SaveCampaignFile(const char* name, const char16_t* title);

    CGameData* mData; // the campaign save record, the player's army in it; owned
    s32 mArmyListEntryMode;
    s32 mLoadSaveMode;
    u32 mLoadSaveFlags;
    // The army-size limits, the skirmish difficulty and enemy side, which the rules read.
    TGameLimits mLimits;
    s32 mSkirmishSizeLimits[BATTLE_SIDES]; // the scenario's, 0 any
    char mSkirmishArmyFile[MAX_PATH];
    u8 mSkirmish;
    u8 mTwoPlayer;
    u8 mLocalSide0; // the local player is side 0 (always in a single-player game)
    u8 mArmyChosen;
    u8 mPeerReady;
    u8 mCampaignEditor; // the map editor shows a campaign's map: nothing is played or saved
    CUIWheel* mCardWheel;
    CUIButton* mDeckSlots[DECK_SLOTS];

private:
    CUIButton* DeckSlotButton(u32 slot, CUIObject* decor);
    CUIObject* mDeckSlotTemplate;
    void ListSaveFiles(s32 mode);
    void ListBattleFiles(const char* pattern);
    struct TSaveEntry
    {
        CWideString text;
        s32 size; // an army's design size, -1 none
    };
    void AddSaveEntry(const char* path, const char* fileName, u32 number, bool defaultArmy,
                      const FILETIME* written);
    bool ReadSaveEntry(s32 mode, const char* path, const char* fileName, bool defaultArmy,
                       TSaveEntry* entry) const;
    s32 LocalSizeLimit() const;
    void SaveFileName(const TListBoxItem& entry, char* name);
    void LoadSelected(const TListBoxItem& entry, const char* name);
    void LoadBattleFile(const char* name);
    void SaveCameraPath(const char* name);
    void SaveSelected(const TListBoxItem& entry, const char* name);
    void ChooseDesignSize(s32 size);
    u32 mHighestSaveNumber;
};

// The one front end (the game object), for the UI's handler functions.
extern CFrontEnd* gFrontEnd;

// The handler of "LOADSAVE": every event of the load/save and new-army screens.
bool LoadSaveHandler(TUIEvent* event);
// The handler of "CARDSCREENHANDLER": the deck-slot presses; never stops the event.
bool CardScreenHandler(TUIEvent* event);
// The card wheel's handler while the card screen is open.
bool CardWheelHandler(TUIEvent* event);
// The leading decimal number of a file name, 0 without one.
u32 SaveFileNumber(const char* fileName);
