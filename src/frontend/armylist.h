// CArmyList: the army list, the screen on which the player looks at the squads of the army and
// edits it: recruits, equips, converts, trains, heals and disbands squads, changes their looks
// and undoes the last edits. The same screen is the skirmish army editor. The game object is the
// army list (it derives from this class), so the state below is the game object's, and the
// calls that lead to other screens (the card deck, the load/save screen, the campaign start, the
// way back) are the game object's too: this class asks for them through its virtual calls.
//
// The screen is rebuilt from the army every time something changes: the squad panel
// (RefreshArmyList: name, stats, experience, skill icons, heal and appearance buttons), and the
// wheel "ALWheel" with the info text under it (RefreshInfoPanel). What the wheel lists depends
// on the info mode:
//
//   0 the army's squads          a second click on the selected squad opens mode 1
//   1 the squad's equipment, armour and skill groups   opens 2, 3 or 4
//   2 skills of one group to learn    3 addons of one kind to equip
//   4 templates to convert to         5 templates to recruit ("ARMYLISTBUYSQUADBUTTON")
//
// Turning the wheel (an event with the selection argument) only updates texts and the preview;
// a click acts. While the panel is rebuilt the wheel is filled and its entries are selected by
// code, which sends events too: the filling flags keep those from acting.
//
// Purchases are compared with the gold by the wheel entries and buttons that offer them, which
// are disabled when unaffordable; the operations trust their caller, except recruiting, which
// refuses a full army or missing gold. Recruiting, learning a skill, disbanding and the budget
// level-up push a copy of the whole army on the undo history (eight copies, newest first,
// emptied each time the screen is shown); equipping, converting, healing and the appearance
// buttons push none.
//
// The work is split by what it serves: the screen and its buttons (armylist_screen.cpp), the
// editing rules and the undo history (armylist_rules.cpp), the purchase wheels
// (armylist_wheels.cpp), the info panel and its modes (armylist_info.cpp), the squad wheel of
// mode 0 (army_squad_wheel.cpp) and the army editor's new armies (armylist_editor.cpp).
#pragma once

#include "gamedata/army.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "ui/ui_object.h"

class CUIImage;
class CUIWheel;
struct TWheelItem;
class CVTexture;

constexpr u32 ARMY_UNDO_COPIES = 8;
// The recruit button is enabled while the army has fewer squads than this.
constexpr u32 RECRUIT_BUTTON_SQUADS = 16;
constexpr u32 STAT_ROWS = 8;
constexpr u32 SKILL_ICON_FIRST_ID = 39424;
constexpr u32 SKILL_ICONS_PER_ROW = 6;
constexpr u32 SKILL_ICON_COLOUR = 0xFF00FF00;
// Pixels between a stat value's text and the right edge of its control.
constexpr s32 STAT_TEXT_MARGIN = 5;
constexpr s32 WHOLE_PERCENT = 100;
constexpr s32 NONE_SELECTED = -1;
// BuySquad's argument for the wheel's selected entry.
constexpr s32 WHEEL_SELECTED_TEMPLATE = -1;
// HealSquads' and DisbandSquad's arguments.
constexpr s32 SELECTED_SQUAD = -1;
constexpr s32 ALL_SQUADS = -2;
// The UI effect started at the gold when a squad is recruited.
constexpr s32 RECRUIT_GOLD_EFFECT = 2;
constexpr float UI_EFFECT_DEPTH = 0.1f;
// A squad title holds at most this many characters before its terminator.
constexpr u32 SQUAD_TITLE_CHARS = SQUAD_NAME_CHARS - 1;
// The confirmation popup's flags for OK and Cancel.
constexpr u8 CONFIRM_OK_AND_CANCEL = 255;

// The mode-1 wheel's entries other than the equipment (whose value is the addon kind).
constexpr u32 DETAIL_ARMOUR = 1000;
constexpr u32 DETAIL_ATTACK_SKILLS = 1001;
constexpr u32 DETAIL_DEFENCE_SKILLS = 1002;
constexpr u32 DETAIL_MISC_SKILLS = 1003;

// Load/save screen modes and flags the army list opens it with.
constexpr s32 LOAD_SAVE_CAMPAIGN = 0;
constexpr s32 LOAD_SAVE_ARMY_SAVE = 1;
constexpr s32 LOAD_SAVE_ARMY_LOAD = 2;
constexpr u32 LOAD_SAVE_FLAG_LOAD = 1;
constexpr u32 LOAD_SAVE_FLAG_SAVE = 2;

enum eInfoMode : u32
{
    eInfoModeSquads = 0,
    eInfoModeSquadDetail = 1,
    eInfoModeSkills = 2,
    eInfoModeAddons = 3,
    eInfoModeUpgrades = 4,
    eInfoModeRecruit = 5,
};

// Which purchase wheel was filled last.
enum eWheelAction : s32
{
    eWheelActionWeapons = 0, // the addon wheel of a kind is the kind
    eWheelActionShields = 1,
    eWheelActionUpgrade = 2,
};

// The skill groups.
constexpr u32 SKILL_GROUPS = 3;

class CArmyList
{
public:
    CArmyList();
    virtual ~CArmyList();
    CArmyList(const CArmyList&) = delete;
    CArmyList& operator=(const CArmyList&) = delete;

    // Finds the wheel "ALWheel" (with the wheel callback as its handler) and takes
    // "ARMYLISTSKILLSHOWTEMPLATE" out of its screen; after the UI files are loaded.
    void AttachControls();

    // What the army list asks of the game object.
    // The player's army (the campaign save record's), null while there is none.
    virtual CArmy* GetArmy() = 0;
    // Leaves the army list back to where it was entered from.
    virtual void SetView() = 0;
    virtual void ShowLoadSave(s32 mode, u32 flags) = 0;
    virtual void ShowNewArmySides(s32 mode) = 0;
    // Opens the card screen (with true) or refreshes it.
    virtual void RefreshCardWheel(bool open) = 0;
    // The difficulty buttons of the campaign start; the losses switch.
    virtual void ChooseDifficulty(s32 difficulty) = 0;
    virtual void ToggleCampaignLosses() = 0;
    virtual void ReturnToMainMenu() = 0;

    // The screen (armylist_screen.cpp).
    void OnArmyListShown();
    void ShowArmyList();
    void RefreshArmyList(bool keepInfoPanel);
    void UpdateGoldText();
    void BuildSquadInfoText();
    void DeleteSkillIcons();
    void UpdateSkirmishLevelsText();
    bool HandleArmyListEvent(TUIEvent* event);
    CArmySquad* GetSelectedSquad();
    bool HasSelectedSquad();

    // The editing rules (armylist_rules.cpp).
    s32 GetHealCost(s32 index);
    void HealSquads(s32 which);
    void DisbandSquad(s32 index);
    void LevelUpFromBudget();
    void PushArmyUndo();
    void UndoArmyEdit();

    // The purchase wheels (armylist_wheels.cpp).
    void FillRecruitWheel();
    void ShowRecruitInfo(u32 templateIndex);
    void BuySquad(s32 templateIndex);
    u32 FillAddonWheel(u32 kind);
    u32 FillUpgradeWheel();
    void FillSkillWheel(u32 group);
    void ApplyWheelChoice(u32 value);
    void EquipAddon(CArmySquad* squad, u32 kind, u32 addon);
    void ChangeSquadTemplate(CArmySquad* squad, u32 newTemplate);
    void BuySkill(u32 position, bool confirm);
    u32 GetSelectedShieldVariantCount();

    // The army editor (armylist_editor.cpp): opened from the main menu; a new army of the chosen
    // design size (mDesignSizeChoice) and side (mNewArmySide).
    void OpenArmyEditor();
    void NewSkirmishArmy();

    // The info panel and its modes (armylist_info.cpp).
    void RefreshInfoPanel(bool open);
    bool OnArmyListWheelEvent(TUIEvent* event);
    bool OnSquadWheelEvent(TUIEvent* event);
    bool OnSquadDetailWheelEvent(TUIEvent* event);
    bool OnSkillWheelEvent(TUIEvent* event);
    bool OnAddonWheelEvent(TUIEvent* event);
    bool OnUpgradeWheelEvent(TUIEvent* event);
    bool OnRecruitWheelEvent(TUIEvent* event);

    // The squad wheel of mode 0 (army_squad_wheel.cpp).
    void FillArmySquadWheel();
    void DrawSquadButtonOverlay(CUIObject* button);

    s32 mSelectedSquad;
    u32 mInfoMode; // eInfoMode
    CWideString mInfoText;
    CArmySquad mPreviewSquad; // shows a template on the recruit panel
    KernelArray<CUIImage*> mSkillIcons;
    CUIObject* mSkillIconTemplate; // owned, out of its screen
    CUIWheel* mArmyListWheel;
    s32 mWheelAction;   // eWheelAction
    s32 mWheelCategory; // the addon kind of mode 3, the skill group of mode 2
    s32 mDetailWheelPos;
    u8 mSkillGroupOpen; // the open skill wheel's group + 1
    u8 mFillingWheel;
    u8 mFillingWithoutOpen;
    u32 mInfoTextFade;
    CArmy mArmyAtEditorStart;
    CArmy mUndoArmies[ARMY_UNDO_COPIES]; // newest first
    u32 mUndoCount;
    u8 mEditorMode;
    s32 mDesignSize; // of the editor army, NONE_SELECTED while none is chosen
    s32 mDesignSizeChoice;
    s32 mNewArmySide;
    CVTexture* mHealTexture; // drawn over the buttons of wounded squads

private:
    void RefreshEmptyPanel();
    void RefreshHealButtons(const CArmy& army);
    void RefreshStats(const CArmySquad& squad);
    void RefreshExperience(const CArmySquad& squad);
    void RefreshSkillIcons(const CArmySquad& squad);
    void StepShieldDecoration(s32 step);
    void StepArmourVariant(s32 step);
    void StepSelection(s32 step, bool pressed);
    void FillSquadDetailWheel();
    void ShowPanelControls();
    void NameNewSquad(CArmySquad& squad, const CArmy& army);
    TWheelItem* InfoTextEntry(TUIEvent* event, bool* taken);
    void DealMultiplayerCards(CArmy& army);
    void RecruitGeneral(CArmy& army);
};

// The army list's 3D view: the squad display that shows a squad, the lighting it is lit by and
// the unit texture variants of a template. The squad display installs them when its control
// type is registered; without them the screen shows no man and a template has no variants.
struct TArmyViewHooks
{
    void (*showSquad)(const char* displayName, const CArmySquad* squad);
    void (*applyLighting)();
    u32 (*textureVariants)(u32 templateIndex);
};
extern TArmyViewHooks gArmyViewHooks;

// The one army list (the game object), for the UI's handler functions and popup callbacks.
extern CArmyList* gArmyList;

// Makes the army list's screen handler "ARMYLISTHANDLER" known to the UI file reader; before the
// UI files are read.
void RegisterArmyListUI();
// The handler of "ARMYLISTHANDLER": the army list's button table; never stops the event.
bool ArmyListHandler(TUIEvent* event);
// The handler of "ALWheel".
bool ArmyListWheelCallback(TUIEvent* event);
// The squad buttons' draw hook: after a button is drawn, its overlay.
void SquadButtonDrawHook(CUIObject* control, s32 phase);
void DisbandConfirmCallback(bool ok);
void ArmyChangedConfirmCallback(bool ok);
void NewArmyConfirmCallback(bool ok);

// Copies a title into the squad's name, cut to the field (47 characters and the terminator)
// and never between the two halves of a surrogate pair.
void SetSquadTitle(CArmySquad& squad, const char16_t* title);
// The 1-based index of the first addon of the kind at or after start in the template's allowed
// set; 0 when there is none.
u32 NextAllowedAddon(u32 templateIndex, u32 kind, u32 start);
// Starts a UI effect at the centre of the named control; nothing when it is absent.
void StartUIEffectAtControl(const char* name, s32 effect);
