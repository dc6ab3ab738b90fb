// The army list screen: entering it, the squad panel of the selected squad (name, stats,
// experience, skill icons, heal and appearance buttons), the gold, the button table of its
// handler and the confirmation callbacks.
#include "frontend/armylist.h"

#include "engine/texture.h"
#include "frontend/armylist_ui.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/string_stuff.h"
#include "ui/font_manager.h"
#include "ui/ui_image.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"
#include "ui/ui_wheel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs the army list screen on the army that GetArmy returns. UI events arrive through plain
// callback functions, which forward to the instance in gArmyList; the button table there changes
// the army, the selection or mInfoMode and then calls a refresh. RefreshArmyList is the central
// redraw: it rebuilds the squad panel from the selected squad, or empties it when the army has no
// squads. mSelectedSquad is shared by nearly all of this and can be negative, so HasSelectedSquad
// has to be checked before GetSelectedSquad is used. AttachControls has to run before skill icons
// can appear, as it fetches the control they are modelled on.
CArmyList* gArmyList = nullptr;

namespace
{
constexpr const char* WHEEL_NAME = "ALWheel";
constexpr const char* SKILL_TEMPLATE_NAME = "ARMYLISTSKILLSHOWTEMPLATE";
constexpr const char* SQUAD_DISPLAY_NAME = "ARMYLISTSQUAD";
constexpr const char* SQUAD_NAME_TEXT = "ARMYLISTSQUADNAME";
constexpr const char* LEVEL_TEXT = "ARMYLISTLEVELTEXT";
constexpr const char* LEVEL_BAR = "ARMYLISTLEVELBAR";
constexpr const char* SKILL_ICON_PARENT = "ARMYLISTCONTROLS";
constexpr const char* HEAL_BUTTON = "ARMYLISTHEALBUTTON";
constexpr const char* HEAL_ALL_BUTTON = "ARMYLISTHEALALLBUTTON";
constexpr const char* HEAL_BUTTON_BACK = "ArmyListHealButtonBack";
constexpr const char* DISBAND_BUTTON = "ARMYLISTDISBANDSQUADBUTTON";
constexpr const char* GOLD_TEXT = "ArmyListGoldValue";
constexpr const char* SKIRMISH_LEVELS_TEXT = "ArmyListSkirmishLevelsText";
constexpr const char* APPEARANCE_BUTTONS[] = {"ARMYLISTCUSTOMDOWNBUTTON", "ARMYLISTCUSTOMUPBUTTON",
                                              "ARMYLISTCUSTOMARMOURDOWNBUTTON",
                                              "ARMYLISTCUSTOMARMOURUPBUTTON"};
// A squad's mDecor packs two choices into one byte: the shield decoration in the high four bits
// and the armour variant in the low four. For example 0x32 is decoration 3 with armour variant 2.
// Each stepper must keep the other's half.
constexpr u8 LOW_NIBBLE = 0x0F;
constexpr u32 NIBBLE_BITS = 4;
// As many values as the high half of mDecor can hold (0 to 15). It also sizes the array of allowed
// decorations in StepShieldDecoration, so the two limits have to change together.
constexpr u32 MAX_DECORATIONS = 16;

// One row of the stat panel: its value pair and the texts of its tooltip.
struct TStatRow
{
    // In a percentage row only this value is shown and b stays 0.
    s32 a;
    s32 b;
    bool pair;        // "%d/%d", else "%d%%"
    bool skillTotals; // the tooltip is "+%s %d\n+%s %d"
    // A null prefix means the row has no tooltip; FormatStatTooltip then leaves the string as it
    // was.
    const char* tipA; // numbered texts: prefix and number
    const char* tipB;
    int numberA;
    int numberB;
};

void FormatStatTooltip(const TStatRow& row, CWideString& tip)
{
    if (row.tipA == nullptr)
    {
        return;
    }
    if (!row.pair)
    {
        tip.Format(u"%s %d", NumberedText(row.tipA, row.numberA), row.a);
        return;
    }
    // The first name is copied into its own string before NumberedText is called again, so the
    // format never depends on two of its results being valid at the same time.
    CWideString first;
    first.Set(NumberedText(row.tipA, row.numberA));
    tip.Format(row.skillTotals ? u"+%s %d\n+%s %d" : u"%s %d\n%s %d", first.GetText(), row.a,
               NumberedText(row.tipB, row.numberB), row.b);
}

// The bonus rows: attack and defence totals against a squad type, (0, 0) without the type.
TStatRow SkillTotalRow(const CArmySquad& squad, const char* typeName)
{
    // The row starts as a pair of zeros without tooltip texts, so an unknown type still shows
    // "0/0" in its control, with an empty tooltip.
    TStatRow row{0, 0, true, true, nullptr, nullptr, 0, 0};
    const int type = gSideData->FindSquadType(typeName);
    // The type is added to the first attack and defence tags to pick a bonus tag. A type at or
    // past SKILL_SQUAD_TYPES would reach beyond those tag ranges, so it is treated like a type
    // that was not found.
    if (type < 0 || static_cast<u32>(type) >= SKILL_SQUAD_TYPES)
    {
        return row;
    }
    row.a = squad.GetBonusTagTotal(esdBonusAttack0 + static_cast<u32>(type));
    row.b = squad.GetBonusTagTotal(esdBonusDefend0 + static_cast<u32>(type));
    row.tipA = "IDS_SKILL_ATTACK";
    row.tipB = "IDS_SKILL_DEFEND";
    row.numberA = row.numberB = type;
    return row;
}

// The stat indices serve twice: to read the two values and as the numbers of their "IDS_STATS"
// names in the tooltip. The texts therefore have to be numbered in the order of the stats.
TStatRow PairRow(const CArmySquad& squad, u32 statA, u32 statB)
{
    return TStatRow{
        squad.GetStat(statA),    squad.GetStat(statB),   true, false, "IDS_STATS", "IDS_STATS",
        static_cast<int>(statA), static_cast<int>(statB)};
}

// Scales the stat by the chance, multiplying before the division so that small values are not
// lost; the remainder is dropped. A stat of 15 with a chance of half WHOLE_PERCENT shows 7%.
TStatRow ChanceRow(const CArmySquad& squad, u32 stat, u8 chance)
{
    return TStatRow{squad.GetStat(stat) * chance / WHOLE_PERCENT,
                    0,
                    false,
                    false,
                    "IDS_STATS",
                    nullptr,
                    static_cast<int>(stat),
                    0};
}

// The value control keeps its left edge; its right edge goes a margin past the text's end.
void FitControlToText(const char* name)
{
    // The name may belong to no control or to one of another type, so the type is checked before
    // the cast below.
    CUIObject* control = FindControl(name);
    if (control == nullptr || control->mType != eUITypeText || gUIManager->mFonts == nullptr)
    {
        return;
    }
    CUIText* text = static_cast<CUIText*>(control);
    // Measuring works on a copy, so the control's own text rectangle keeps its position until the
    // new width is known.
    RECT measured = text->mTextRect;
    const UINT format = text->mCentred ? UI_TEXT_CENTRED_FORMAT : 0;
    gUIManager->MeasureText(format, &text->mText, &measured, text->mFont);
    // With the left edge at 100, the right edge at 140 and a text 50 wide, the new right edge is
    // 150 plus the margin, so the control grows by 10 plus the margin. A shorter text gives a
    // negative difference and shrinks it. The text rectangle gets the same total width from its
    // own left edge, and the image is rebuilt last, once both rectangles are final.
    const s32 right = text->mRect.left + (measured.right - measured.left) + STAT_TEXT_MARGIN;
    text->ResizeBy(right - text->mRect.right, 0);
    text->mTextRect.right = text->mTextRect.left + (right - text->mRect.left);
    text->RebuildImage();
}

void SetControlTooltip(const char* name, const CWideString& tip)
{
    CUIObject* control = FindControl(name);
    if (control != nullptr)
    {
        control->SetString(tip, 0);
    }
}

void SetProgress(const char* name, s32 value)
{
    CUIObject* control = FindControl(name);
    if (control != nullptr && control->mType == eUITypeProgressBar)
    {
        static_cast<CUIProgressBar*>(control)->mValue = value;
    }
}

bool ControlIs(const CUIObject* control, const char* name)
{
    return CUIObject::IsNamed(control, name);
}
} // namespace

CArmyList::CArmyList()
    : mSelectedSquad(0), mInfoMode(eInfoModeSquads), mSkillIconTemplate(nullptr),
      mArmyListWheel(nullptr), mWheelAction(eWheelActionWeapons), mWheelCategory(0),
      mDetailWheelPos(0), mSkillGroupOpen(0), mFillingWheel(0), mFillingWithoutOpen(0),
      mInfoTextFade(0), mUndoCount(0), mEditorMode(0), mDesignSize(NONE_SELECTED),
      mDesignSizeChoice(0), mNewArmySide(NONE_SELECTED), mHealTexture(nullptr)
{
    // The UI callbacks are plain functions without an object, so they find the screen through this
    // pointer. A later instance replaces an earlier one.
    gArmyList = this;
}

CArmyList::~CArmyList()
{
    // The icons belong to their screens, which the UI manager frees; only the list goes.
    mSkillIcons.mArrayCount = 0;
    // AttachControls unlinked the template from its parent, so it no longer goes away with a
    // screen and has to be deleted here.
    delete mSkillIconTemplate;
    // The pointer is cleared only while it still names this object; if a newer instance has taken
    // over, its registration must survive.
    if (gArmyList == this)
    {
        gArmyList = nullptr;
    }
}

void CArmyList::AttachControls()
{
    CUIObject* wheel = FindControl(WHEEL_NAME);
    if (wheel != nullptr && wheel->mType == eUITypeWheel)
    {
        mArmyListWheel = static_cast<CUIWheel*>(wheel);
        // Removing the callback first keeps a repeated call from registering it twice, which would
        // handle one wheel event two times.
        mArmyListWheel->RemoveHandler(ArmyListWheelCallback);
        mArmyListWheel->AddHandler(ArmyListWheelCallback);
    }
    mSkillIconTemplate = FindControl(SKILL_TEMPLATE_NAME);
    if (mSkillIconTemplate != nullptr)
    {
        // The template is taken out of its screen because it serves only as a pattern:
        // RefreshSkillIcons reads its rectangle for the first cell and the cell size. From here on
        // this object owns it.
        mSkillIconTemplate->Unlink();
    }
}

// Does no checks of its own: there must be an army and mSelectedSquad must be a valid index.
// HasSelectedSquad tests exactly that.
CArmySquad* CArmyList::GetSelectedSquad()
{
    return &GetArmy()->mSquads[mSelectedSquad];
}

// The sign is tested before the cast to unsigned, since a selection of -1 (what clamping to an
// empty army gives) would otherwise become a huge index.
bool CArmyList::HasSelectedSquad()
{
    const CArmy* army = GetArmy();
    return army != nullptr && mSelectedSquad >= 0 &&
           static_cast<u32>(mSelectedSquad) < army->mSquadCount;
}

void CArmyList::OnArmyListShown()
{
    if (mArmyListWheel != nullptr)
    {
        mArmyListWheel->Open(false);
    }
    // The undo history ends with each new visit, so an undo cannot bring back an army from before
    // the screen was entered. Clearing mDesignSize makes ShowArmyList start an editor session
    // afresh.
    mUndoCount = 0;
    mDesignSize = NONE_SELECTED;
    const CArmy* army = GetArmy();
    if (army != nullptr)
    {
        // The army may have shrunk since the last visit. With 3 squads a selection of 5 becomes 2;
        // with none it becomes -1, which means nothing is selected.
        mSelectedSquad = std::min(mSelectedSquad, static_cast<s32>(army->mSquadCount) - 1);
    }
    ShowArmyList();
}

// Puts the screen back into its squad view and redraws all of it. It is also called after a
// disband and after a new army is made, so it must not assume the screen was just entered.
void CArmyList::ShowArmyList()
{
    mInfoTextFade = 0;
    CArmy* army = GetArmy();
    if (mEditorMode && army != nullptr)
    {
        ShowScreenNamed("ArmyListSkirmishControls");
        // No design size marks an editor session that has not begun: the army is blanked and a
        // copy kept, which the quest button later compares with to detect changes. Once a size is
        // set, further calls leave the army alone.
        if (mDesignSize == NONE_SELECTED)
        {
            *army = CArmy();
            mArmyAtEditorStart = *army;
            // The load screen is opened and hidden at once so that its list can be asked for its
            // selection. A negative answer means there is no entry to load, and the choice of a
            // side comes up directly; otherwise the player picks between loading and a new army.
            ShowLoadSave(LOAD_SAVE_ARMY_LOAD, LOAD_SAVE_FLAG_LOAD);
            HideScreenNamed("LoadSave");
            const s32 chosen =
                gUIManager != nullptr ? gUIManager->GetListSelectionByName("LSList") : -1;
            if (chosen < 0)
            {
                ShowNewArmySides(LOAD_SAVE_ARMY_LOAD);
            }
            else
            {
                ShowScreenNamed("EditorStart");
            }
        }
    }
    HideScreenNamed("BuySquadInfo");
    SetControlVisible(SQUAD_NAME_TEXT, true);
    // The mode has to be set before RefreshInfoPanel below, so that the panel is rebuilt for the
    // squad list.
    mInfoMode = eInfoModeSquads;
    SetControlVisible("ARMYLISTSKILLBOX", false);
    ApplyViewLighting();
    if (gSound != nullptr && (gSound->mFlags & SOUND_FLAG_MUSIC) != 0)
    {
        // Before any track has played there is nothing to fade.
        if (gSound->mLastChannel != NONE_SELECTED)
        {
            gSound->FadeOutMusic();
        }
        gSound->PlayMusic(0);
    }
    RefreshInfoPanel(true);
    RefreshArmyList(false);
    UpdateGoldText();
}

void CArmyList::UpdateGoldText()
{
    const CArmy* army = GetArmy();
    if (army == nullptr)
    {
        return;
    }
    CWideString text;
    text.Format(u"%d", army->mGold);
    SetControlText(GOLD_TEXT, text);
}

void CArmyList::UpdateSkirmishLevelsText()
{
    const CArmy* army = GetArmy();
    if (!mEditorMode || army == nullptr || gGameLimits == nullptr)
    {
        return;
    }
    // Only a design size within the table has a budget to show; while none is chosen the text
    // stays empty.
    CWideString text;
    if (mDesignSize >= 0 && mDesignSize < static_cast<s32>(ARMY_SIZE_COUNT))
    {
        text.Format(u"%d / %d", army->mSkirmishLevels, gGameLimits->mLevelLimits[mDesignSize]);
    }
    SetControlText(SKIRMISH_LEVELS_TEXT, text);
}

void CArmyList::BuildSquadInfoText()
{
    // Cleared before the check, so that without a selected squad the text is empty and not that of
    // the previous squad.
    mInfoText.Clear();
    if (!HasSelectedSquad())
    {
        return;
    }
    const CArmySquad& squad = *GetSelectedSquad();
    mInfoText.Set(TemplateName(squad.mTemplate));
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if (squad.mAddons[kind] == 0)
        {
            continue;
        }
        // Addons are stored one higher than their index, with 0 for none: a stored 3 is addon 2 of
        // its kind. DisbandSquad uses the same rule when it refunds them.
        const TAddonDef* addon = gSideData->GetAddon(kind, squad.mAddons[kind] - 1);
        char tag[64];
        // The name of an addon type joins its kind and type: kind 1 with type 4 gives
        // "IDS_ADDON_TYPE1_4".
        snprintf(tag, sizeof(tag), "IDS_ADDON_TYPE%u_%d", kind, addon->mAddonType);
        mInfoText.Append(u"\n");
        mInfoText.Append(addon->mDisplayName != nullptr ? addon->mDisplayName : u"");
        mInfoText.Append(u"\n(");
        mInfoText.Append(StringText(tag));
        mInfoText.Append(u")");
    }
}

// Deletes the icon controls themselves, unlike the destructor. Resetting the count afterwards
// keeps the list from holding deleted pointers, and numbering starts at 0 again for the next set.
void CArmyList::DeleteSkillIcons()
{
    for (u32 i = 0; i < mSkillIcons.NumElements(); ++i)
    {
        delete mSkillIcons[i];
    }
    mSkillIcons.mArrayCount = 0;
}

// Clears what RefreshArmyList fills in for a squad, so nothing of the last squad stays visible
// after it is disbanded or an undo returns to an empty army.
void CArmyList::RefreshEmptyPanel()
{
    for (const char* name : APPEARANCE_BUTTONS)
    {
        SetControlEnabled(name, false);
    }
    SetControlEnabled(DISBAND_BUTTON, false);
    ShowSquadInView(SQUAD_DISPLAY_NAME, nullptr);
    DeleteSkillIcons();
    const CWideString empty;
    SetControlText(SQUAD_NAME_TEXT, empty);
    for (u32 row = 0; row < STAT_ROWS; ++row)
    {
        char name[32];
        snprintf(name, sizeof(name), "ARMYLISTSTAT%u", row);
        SetControlText(name, empty);
    }
    SetControlText(LEVEL_TEXT, empty);
    SetProgress(LEVEL_BAR, 0);
}

// Redraws the squad panel after a change. Pass true to leave the info panel untouched, as healing
// does; false also refreshes it through RefreshInfoPanel(false).
void CArmyList::RefreshArmyList(bool keepInfoPanel)
{
    // Without the rule tables (a start-up whose device failed) there is nothing to show.
    if (gSideData == nullptr)
    {
        return;
    }
    BuildSquadInfoText();
    UpdateSkirmishLevelsText();
    CArmy* army = GetArmy();
    if (army == nullptr || army->mSquadCount == 0)
    {
        RefreshEmptyPanel();
    }
    else if (mSelectedSquad >= 0)
    {
        // Only the lower bound was tested above, so the selection must already be below the squad
        // count. OnArmyListShown, DisbandSquad and UndoArmyEdit clamp it before they refresh.
        const CArmySquad& squad = *GetSelectedSquad();
        if (!mEditorMode)
        {
            for (const char* name : APPEARANCE_BUTTONS)
            {
                SetControlEnabled(name, true);
            }
        }
        SetControlEnabled(DISBAND_BUTTON,
                          !gSideData->GetSquadTemplate(squad.mTemplate)->mCannotDisband);
        RefreshHealButtons(*army);
        CWideString name;
        CWideString title;
        title.Set(squad.mName);
        // Levels are stored from 0 but shown from 1, so a stored 0 reads "Level 1".
        name.Format(gDebugMode ? u"%10s [L:%d]" : u"%s [Level %d]", title.GetText(),
                    squad.mLevel + 1);
        SetControlText(SQUAD_NAME_TEXT, name);
        ShowSquadInView(SQUAD_DISPLAY_NAME, GetSelectedSquad());
        RefreshStats(squad);
        RefreshExperience(squad);
        RefreshSkillIcons(squad);
    }
    if (!keepInfoPanel)
    {
        RefreshInfoPanel(false);
    }
}

// Needs a valid selection: GetHealCost takes a negative index as a request for the whole army, so
// a selection of -1 would put the total on the single heal button.
void CArmyList::RefreshHealButtons(const CArmy& army)
{
    const s32 all = GetHealCost(ALL_SQUADS);
    const s32 one = GetHealCost(mSelectedSquad);
    CWideString tip;
    tip.Format(u"%s%d %s", StringText("IDS_ALTOOL_HEALALL"), all, StringText("IDS_RESOURCE0"));
    if (all > army.mGold)
    {
        tip.Append(u"\n");
        tip.Append(StringText("IDS_CANNOT_AFFORD"));
    }
    // With nobody wounded the total is 0 and the button stays enabled as long as the gold is not
    // negative; it is the backing control that disappears then. The single button below is instead
    // disabled at a cost of 0.
    SetControlEnabled(HEAL_ALL_BUTTON, all <= army.mGold);
    SetControlTooltip(HEAL_ALL_BUTTON, tip);
    SetControlVisible(HEAL_BUTTON_BACK, all != 0);

    const CArmySquad& squad = army.mSquads[mSelectedSquad];
    tip.Clear();
    if (one != 0)
    {
        CWideString first;
        first.Set(StringText("IDS_ALTOOL_HEAL"));
        // The last line of the tooltip gives the present men and the full number, separated by a
        // backslash: 7 of 10 reads "7\10".
        tip.Format(u"%s%d %s\n%d\\%d", first.GetText(), one, StringText("IDS_RESOURCE0"),
                   squad.GetCurrentNumberOfMen(), squad.mMen);
        if (one > army.mGold)
        {
            tip.Append(u"\n");
            tip.Append(StringText("IDS_CANNOT_AFFORD"));
        }
    }
    SetControlEnabled(HEAL_BUTTON, one != 0 && one <= army.mGold);
    SetControlTooltip(HEAL_BUTTON, tip);
}

void CArmyList::RefreshStats(const CArmySquad& squad)
{
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
    // A row's position is the number in its control names, so the fifth row, the infantry totals,
    // goes to ARMYLISTSTAT4. Moving a row here moves it on the screen.
    const TStatRow rows[STAT_ROWS] = {
        PairRow(squad, eStatAttack, eStatMissileAttack),
        PairRow(squad, eStatDefence, eStatMissileDefence),
        PairRow(squad, eStatArmourPenetration, eStatMissileDamage),
        PairRow(squad, eStatMeleeArmour, eStatMissileArmour),
        SkillTotalRow(squad, "INFANTRY"),
        SkillTotalRow(squad, "MOUNTED"),
        ChanceRow(squad, eStatTrampleFactor, squadTemplate->mTrampleChances[0]),
        ChanceRow(squad, eStatTrampleAvoidFactor, squadTemplate->mTrampleAvoidChances[0]),
    };
    for (u32 i = 0; i < STAT_ROWS; ++i)
    {
        CWideString value;
        if (rows[i].pair)
        {
            value.Format(u"%d/%d", rows[i].a, rows[i].b);
        }
        else
        {
            value.Format(u"%d%%", rows[i].a);
        }
        CWideString tip;
        FormatStatTooltip(rows[i], tip);
        char name[32];
        snprintf(name, sizeof(name), "ARMYLISTSTAT%u", i);
        SetControlText(name, value);
        // Has to follow SetControlText, because the width is measured from the text the control
        // holds now.
        FitControlToText(name);
        SetControlTooltip(name, tip);
        snprintf(name, sizeof(name), "ARMYLISTSTATTEXT%u", i);
        SetControlTooltip(name, tip);
    }
}

// Shows progress within the current level, not total experience. If this level starts at 100, the
// next at 300 and the squad has 150, the text reads "50 / 200" and the bar is a quarter full. The
// sums use 64 bits so that the multiplication by WHOLE_PERCENT does not overflow.
void CArmyList::RefreshExperience(const CArmySquad& squad)
{
    const s64 base = gSideData->GetXPForLevel(squad.mTemplate, squad.mLevel);
    const s64 next = gSideData->GetXPForLevel(squad.mTemplate, squad.mLevel + 1);
    const s64 gained = static_cast<s64>(squad.mExperience) - base;
    const s64 step = next - base;
    CWideString text;
    text.Format(u"%d / %d", static_cast<s32>(gained), static_cast<s32>(step));
    SetControlText(LEVEL_TEXT, text);
    // A curve whose next level needs no more than this one shows a full bar.
    const s64 percent = step > 0 ? WHOLE_PERCENT * gained / step : WHOLE_PERCENT;
    // Experience below the start of the level would give a negative share and experience past the
    // next level more than a full one; both are cut to the ends of the bar.
    SetProgress(LEVEL_BAR, static_cast<s32>(std::clamp<s64>(percent, 0, WHOLE_PERCENT)));
}

void CArmyList::RefreshSkillIcons(const CArmySquad& squad)
{
    // The old icons go first, before the early return, so a missing template or parent leaves no
    // icons of another squad behind.
    DeleteSkillIcons();
    CUIObject* parent = FindControl(SKILL_ICON_PARENT);
    if (mSkillIconTemplate == nullptr || parent == nullptr)
    {
        return;
    }
    const RECT cell = mSkillIconTemplate->mRect;
    const s32 width = cell.right - cell.left;
    const s32 height = cell.bottom - cell.top;
    s32 x = cell.left;
    s32 y = cell.top;
    for (u32 b = 0; b < gSideData->mBonusCount; ++b)
    {
        if (!squad.HasBonus(b) || !squad.IsBonusAllowed(b))
        {
            continue;
        }
        // The number of icons so far is both the offset of the new control's id and its place in
        // the grid. Bonuses that are skipped take no number, so the icons stay without gaps.
        const u32 n = mSkillIcons.NumElements();
        const RECT rect{x, y, x + width, y + height};
        CUIImage* icon = new CUIImage(parent, SKILL_ICON_FIRST_ID + n, &rect, nullptr);
        icon->SetRect(&rect);
        const TBonusDef* skill = gSideData->GetBonus(b);
        icon->SetImage(skill->mIcon);
        if (skill->mIcon != nullptr)
        {
            // Only the upper left quarter of the texture is drawn: half its width by half its
            // height.
            icon->mSource = RECT{0, 0, static_cast<LONG>(skill->mIcon->mWidth / 2),
                                 static_cast<LONG>(skill->mIcon->mHeight / 2)};
        }
        // A bonus the squad has is still shown when its prerequisites are not met, but greyed.
        icon->mGreyed = squad.AreBonusPrerequisitesMet(b) ? 0 : 1;
        CWideString tip;
        tip.Set(NumberedText("IDS_KALDER_BONUS",
                             static_cast<int>(skill->mTagValues[esdBonusStringID])));
        gSideData->GetBonusText(b, tip);
        icon->SetString(tip, 0);
        icon->SetColour(SKILL_ICON_COLOUR, 0);
        mSkillIcons.Add(icon);
        x += width + 1;
        // Cells are one pixel apart. After the last icon of a row, x returns to the template's
        // left edge and y moves down by one cell.
        if ((n + 1) % SKILL_ICONS_PER_ROW == 0)
        {
            x = cell.left;
            y += height + 1;
        }
    }
}

// The shield decorations the side allows below the shield's variant count (0 alone when none
// is); the current one steps along them with wrapping, and nothing happens while the current
// decoration is not one of them.
void CArmyList::StepShieldDecoration(s32 step)
{
    CArmy* army = GetArmy();
    if (!HasSelectedSquad())
    {
        return;
    }
    CArmySquad& squad = *GetSelectedSquad();
    // The cap keeps the loop inside the allowed array and each index within the four bits it is
    // stored in.
    const u32 count = std::min(GetSelectedShieldVariantCount(), MAX_DECORATIONS);
    const s32 mask = gSideData->GetSide(army->mSide)->mDecorShieldMask;
    u32 allowed[MAX_DECORATIONS];
    u32 allowedCount = 0;
    for (u32 i = 0; i < count; ++i)
    {
        if ((static_cast<u32>(mask) >> i) & 1)
        {
            allowed[allowedCount++] = i;
        }
    }
    if (allowedCount == 0)
    {
        allowed[allowedCount++] = 0;
    }
    const u32 current = squad.mDecor >> NIBBLE_BITS;
    const u32* found = std::find(allowed, allowed + allowedCount, current);
    if (found == allowed + allowedCount)
    {
        return;
    }
    const s32 position = static_cast<s32>(found - allowed) + step;
    // Adding the count before the remainder keeps a step of -1 from going negative. With
    // decorations 0, 1 and 3 allowed, going up from 3 gives (2 + 1 + 3) % 3 = 0, decoration 0;
    // going down from 0 gives (0 - 1 + 3) % 3 = 2, decoration 3.
    const s32 wrapped =
        (position + static_cast<s32>(allowedCount)) % static_cast<s32>(allowedCount);
    squad.mDecor = static_cast<u8>((allowed[wrapped] << NIBBLE_BITS) | (squad.mDecor & LOW_NIBBLE));
    RefreshArmyList(false);
}

// Steps through the unit's texture variants with wrapping and keeps the shield half of mDecor.
// With 3 variants, down from 0 gives 2 and up from 2 gives 0.
void CArmyList::StepArmourVariant(s32 step)
{
    if (!HasSelectedSquad())
    {
        return;
    }
    CArmySquad& squad = *GetSelectedSquad();
    const s32 count = static_cast<s32>(UnitTextureVariants(squad.mTemplate));
    s32 variant = (squad.mDecor & LOW_NIBBLE) + step;
    if (variant < 0)
    {
        variant = count - 1;
    }
    // The unsigned comparison also covers a unit without variants: stepping down then leaves -1,
    // which counts as out of range and becomes 0.
    if (static_cast<u32>(variant) >= static_cast<u32>(count))
    {
        variant = 0;
    }
    squad.mDecor = static_cast<u8>((squad.mDecor & ~LOW_NIBBLE) | (variant & LOW_NIBBLE));
    RefreshArmyList(false);
}

// Moves the selection with a single wrap, which is enough for steps of one: with 5 squads, up from
// 4 gives 0 and down from 0 gives 4. With pressed false, only the index is corrected and nothing
// is redrawn.
void CArmyList::StepSelection(s32 step, bool pressed)
{
    const CArmy* army = GetArmy();
    const s32 count = army != nullptr ? static_cast<s32>(army->mSquadCount) : 0;
    mSelectedSquad += step;
    if (mSelectedSquad < 0)
    {
        mSelectedSquad += count;
    }
    else if (mSelectedSquad >= count)
    {
        mSelectedSquad -= count;
    }
    if (!pressed)
    {
        return;
    }
    // The wheel follows the selection only in the squad view, where its items stand for squads,
    // and only if it has an item at that index.
    if (mInfoMode == eInfoModeSquads && mArmyListWheel != nullptr && mSelectedSquad >= 0 &&
        static_cast<u32>(mSelectedSquad) < mArmyListWheel->mItems.NumElements())
    {
        mArmyListWheel->Select(static_cast<u32>(mSelectedSquad));
    }
    RefreshArmyList(false);
}

// Finds the control by the id in the event and compares its name with the known buttons. Every
// path returns false, including those where a button was handled.
bool CArmyList::HandleArmyListEvent(TUIEvent* event)
{
    CUIObject* control =
        gUIManager != nullptr ? gUIManager->FindObjectById(event->mSource) : nullptr;
    if (control == nullptr)
    {
        return false;
    }
    if (ControlIs(control, "EditorStartLoad"))
    {
        HideScreenNamed("EditorStart");
        ShowLoadSave(LOAD_SAVE_ARMY_LOAD, LOAD_SAVE_FLAG_LOAD);
    }
    else if (ControlIs(control, "EditorStartNewArmy"))
    {
        HideScreenNamed("EditorStart");
        ShowNewArmySides(LOAD_SAVE_ARMY_LOAD);
    }
    // The position in this array is the value passed to ChooseDifficulty, so normal is 0 and easy
    // is 1; the order must stay.
    const char* const difficulties[] = {"DiffNormal", "DiffEasy", "DiffHard", "DiffInsane"};
    for (s32 difficulty = 0; difficulty < 4; ++difficulty)
    {
        if (ControlIs(control, difficulties[difficulty]))
        {
            ChooseDifficulty(difficulty);
        }
    }
    if (ControlIs(control, "DiffHeal"))
    {
        ToggleCampaignLosses();
    }
    if (ControlIs(control, "EndCampaign") || ControlIs(control, "EndCampaignWonExit") ||
        ControlIs(control, "EndCampaignLostExit"))
    {
        ReturnToMainMenu();
        // Returns at once, so that nothing below works on the army screen after the switch to the
        // main menu.
        return false;
    }
    if (ControlIs(control, "ArmyListHelpButton"))
    {
        SetControlEnabled("OptionsALNew", mEditorMode != 0);
    }
    // The selection is brought into range after every event; a cycle button steps it first.
    const bool down = ControlIs(control, "ARMYLISTCYCLEDOWNBUTTON");
    const bool up = ControlIs(control, "ARMYLISTCYCLEUPBUTTON");
    StepSelection(down ? -1 : (up ? 1 : 0), down || up);
    if (ControlIs(control, "ARMYLISTCARDBUTTON") || ControlIs(control, "ARMYLISTSLOT3"))
    {
        RefreshCardWheel(true);
        return false;
    }
    if (ControlIs(control, "ARMYLISTBACK"))
    {
        // Goes back one level at a time: from a page of the squad's details to the details, and
        // from there or from recruiting to the squad list. The range test relies on the modes from
        // eInfoModeSkills to eInfoModeUpgrades being consecutive.
        if (mInfoMode == eInfoModeSquadDetail || mInfoMode == eInfoModeRecruit)
        {
            mInfoMode = eInfoModeSquads;
            RefreshInfoPanel(true);
        }
        else if (mInfoMode >= eInfoModeSkills && mInfoMode <= eInfoModeUpgrades)
        {
            mInfoMode = eInfoModeSquadDetail;
            mSkillGroupOpen = 0;
            RefreshInfoPanel(true);
        }
    }
    else if (ControlIs(control, "ARMYLISTUNDO"))
    {
        UndoArmyEdit();
    }
    else if (ControlIs(control, "ARMYLISTCUSTOMDOWNBUTTON") ||
             ControlIs(control, "ARMYLISTCUSTOMUPBUTTON"))
    {
        StepShieldDecoration(ControlIs(control, "ARMYLISTCUSTOMUPBUTTON") ? 1 : -1);
    }
    else if (ControlIs(control, "ARMYLISTCUSTOMARMOURDOWNBUTTON") ||
             ControlIs(control, "ARMYLISTCUSTOMARMOURUPBUTTON"))
    {
        StepArmourVariant(ControlIs(control, "ARMYLISTCUSTOMARMOURUPBUTTON") ? 1 : -1);
    }
    else if (ControlIs(control, "ARMYLISTBUYSQUADBUTTON"))
    {
        mInfoMode = eInfoModeRecruit;
        RefreshInfoPanel(true);
    }
    else if (ControlIs(control, HEAL_BUTTON))
    {
        HealSquads(SELECTED_SQUAD);
    }
    else if (ControlIs(control, HEAL_ALL_BUTTON))
    {
        HealSquads(ALL_SQUADS);
    }
    else if (ControlIs(control, DISBAND_BUTTON))
    {
        // A question that is still open is not replaced by a new one. The disband itself happens
        // in DisbandConfirmCallback.
        if (HasSelectedSquad() && gUIManager->mConfirmCallback == nullptr)
        {
            CWideString text;
            text.Set(StringText("IDS_SQUAD_DISBAND_CONFIRM"));
            gUIManager->Confirm(&text, DisbandConfirmCallback, CONFIRM_OK_AND_CANCEL);
        }
    }
    else if (ControlIs(control, "ArmyListLevelUpButton"))
    {
        LevelUpFromBudget();
    }
    else if (ControlIs(control, "BuySquadBuyButton"))
    {
        BuySquad(WHEEL_SELECTED_TEMPLATE);
    }
    else if (ControlIs(control, "ARMYLISTQUESTBUTTON"))
    {
        HideScreenNamed("BuySquadInfo");
        const CArmy* army = GetArmy();
        // Leaving the editor with an army that differs from the copy ShowArmyList kept asks about
        // saving first. Outside the editor the screen is left without a question.
        if (mEditorMode && army != nullptr &&
            memcmp(army, &mArmyAtEditorStart, sizeof(CArmy)) != 0 &&
            gUIManager->mConfirmCallback == nullptr)
        {
            CWideString text;
            text.Set(StringText("IDS_ARMY_CHANGED_CONFIRM"));
            gUIManager->Confirm(&text, ArmyChangedConfirmCallback, CONFIRM_OK_AND_CANCEL);
        }
        else
        {
            SetView();
        }
    }
    return false;
}

void RegisterArmyListUI()
{
    RegisterUIHandler("ARMYLISTHANDLER", ArmyListHandler);
}

bool ArmyListHandler(TUIEvent* event)
{
    return gArmyList != nullptr && gArmyList->HandleArmyListEvent(event);
}

bool ArmyListWheelCallback(TUIEvent* event)
{
    return gArmyList != nullptr && gArmyList->OnArmyListWheelEvent(event);
}

void DisbandConfirmCallback(bool ok)
{
    // The selection is checked again because the answer comes later than the click, and
    // DisbandSquad asserts that its index is valid.
    if (ok && gArmyList != nullptr && gArmyList->HasSelectedSquad())
    {
        gArmyList->DisbandSquad(SELECTED_SQUAD);
    }
}

// Both answers lead on: OK opens the save screen, while cancel leaves the editor without saving.
void ArmyChangedConfirmCallback(bool ok)
{
    if (gArmyList == nullptr)
    {
        return;
    }
    if (ok)
    {
        gArmyList->ShowLoadSave(LOAD_SAVE_ARMY_SAVE, LOAD_SAVE_FLAG_SAVE);
    }
    else
    {
        gArmyList->SetView();
    }
}

void NewArmyConfirmCallback(bool ok)
{
    if (!ok || gArmyList == nullptr)
    {
        return;
    }
    // The army has to be set up before ShowArmyList runs, which blanks it again for as long as
    // mDesignSize is NONE_SELECTED.
    gArmyList->NewSkirmishArmy();
    HideScreenNamed("NewArmy");
    gArmyList->ShowArmyList();
}
