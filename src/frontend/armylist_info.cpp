// The army list's info panel: the wheel "ALWheel" rebuilt for the info mode, the controls shown
// beside it, the info text under it, and the wheel's events dispatched by mode. Turning the
// wheel only updates texts and the preview; a click acts.
#include "frontend/armylist.h"

#include "frontend/armylist_ui.h"
#include "gamedata/side_data.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"
#include "ui/ui_wheel.h"

#include <cstdio>

namespace
{
constexpr const char* INFO_TEXT = "ARMYLISTINFOTEXT";
constexpr u32 ICON_PATH_SIZE = 260;

// One fixed entry of the squad detail wheel: tooltip is a string id looked up when the wheel is
// filled, and value is what OnSquadDetailWheelEvent chooses the next mode by.
struct TDetailEntry
{
    const char* tooltip;
    const char* icon;
    u32 value;
};

constexpr TDetailEntry DETAIL_ENTRIES[] = {
    {"IDS_ALTOOL_ARMOUR", "DATA\\UI\\TEXTURES\\basicarmour_icon.tga", DETAIL_ARMOUR},
    {"IDS_ALTOOL_ATTACKSKILL", "DATA\\UI\\TEXTURES\\attackskill_icon.tga", DETAIL_ATTACK_SKILLS},
    {"IDS_ALTOOL_DEFENCESKILL", "DATA\\UI\\TEXTURES\\defendskill_icon.tga", DETAIL_DEFENCE_SKILLS},
    {"IDS_ALTOOL_MISCSKILL", "DATA\\UI\\TEXTURES\\miscskill_icon.tga", DETAIL_MISC_SKILLS},
};

// A new set of entries, fanned out when animated. Without the animation the old entries are
// hidden, not freed: the panel is rebuilt from inside the events of those very entries, whose
// buttons must outlive the rebuild. They go with the wheel's next animated set.
void RestartWheel(CUIWheel* wheel, bool animate)
{
    if (animate)
    {
        wheel->Open(true);
        return;
    }
    // Each entry moves to the old items before the count is cleared, so the wheel still holds its
    // button while the new set is filled.
    for (u32 i = 0; i < wheel->mItems.NumElements(); ++i)
    {
        wheel->mItems[i].button->SetVisible(false, true);
        wheel->mOldItems.Add(wheel->mItems[i]);
    }
    wheel->mItems.mArrayCount = 0;
    wheel->mAnimating = 0;
    wheel->mPhase = 0.0f;
    wheel->mWheelAngle = 0.0f;
    wheel->mSavedAngle = 0.0f;
    wheel->mSelected = 0;
    wheel->mNextItemId = wheel->mFirstItemId;
}

// A negative index means no selection; without the test the cast would turn it into a huge
// position.
void SelectEntry(CUIWheel* wheel, s32 index)
{
    if (index >= 0)
    {
        wheel->Select(static_cast<u32>(index));
    }
}
} // namespace

// Sets the controls for the current mode from scratch. RefreshInfoPanel calls it before its
// switch, because the recruit mode then hides some of the controls shown here and shows
// BuySquadInfo again.
void CArmyList::ShowPanelControls()
{
    const bool recruit = mInfoMode == eInfoModeRecruit;
    SetControlVisible("ARMYLISTBACK", mInfoMode != eInfoModeSquads);
    HideScreenNamed("BuySquadInfo");
    SetControlVisible("ARMYLISTSQUADNAME", !recruit);
    SetControlVisible("BuySquadBuyButtonBack", true);
    SetControlVisible("ArmyListRecruitButtonBack", true);
    SetControlVisible("ArmyListDisbandButtonBack", true);
    // Shown only while healing the whole army would cost something.
    SetControlVisible("ArmyListHealButtonBack", GetHealCost(ALL_SQUADS) != 0);
    SetControlVisible("ARMYLISTSKIRMISHCONTROLS", true);
    const CArmy* army = GetArmy();
    SetControlEnabled("ArmyListBuySquadButton",
                      army != nullptr && army->mSquadCount < RECRUIT_BUTTON_SQUADS);
    SetControlVisible(INFO_TEXT, !recruit);
}

// Lists the equipment the squad carries, then the four fixed entries. An equipment entry's value
// is its addon kind, which stays below DETAIL_ARMOUR (1000), so the event handler can tell the two
// sorts apart by value alone.
void CArmyList::FillSquadDetailWheel()
{
    if (!HasSelectedSquad())
    {
        return;
    }
    CArmySquad& squad = *GetSelectedSquad();
    // Opening the squad's details acknowledges the level-up. The squad button stays highlighted
    // while any other flag is left, since FillArmySquadWheel tests the whole of mFlags.
    squad.mFlags &= static_cast<u8>(~SQUAD_FLAG_LEVELLED);
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if (squad.mAddons[kind] == 0)
        {
            continue;
        }
        // Addons are stored 1-based with 0 for none, so a stored 3 is addon 2 of its kind.
        const u32 index = squad.mAddons[kind] - 1;
        const TAddonDef* addon = gSideData->GetAddon(kind, index);
        char icon[ICON_PATH_SIZE];
        snprintf(icon, sizeof(icon), "DATA\\BATTLE\\ADDONS\\%s_ICON.tga", addon->mFile);
        CWideString tip;
        tip.Set(NumberedText("IDS_ADD_TYPE", static_cast<int>(kind)));
        tip.Append(u"\n\n");
        tip.Append(StringText("IDS_CURRENTLYEQUIPED"));
        tip.Append(u":\n");
        AppendAddonDescription(kind, index, false, tip);
        mArmyListWheel->AddItem(&tip, icon, kind);
    }
    for (const TDetailEntry& entry : DETAIL_ENTRIES)
    {
        CWideString tip;
        tip.Set(StringText(entry.tooltip));
        mArmyListWheel->AddItem(&tip, entry.icon, entry.value);
    }
    // Returns to the entry the player was last on, as kept by OnSquadDetailWheelEvent.
    SelectEntry(mArmyListWheel, mDetailWheelPos);
}

// Rebuilds the wheel and the controls around it for mInfoMode; callers set the mode, and the
// category where it needs one, beforehand. With open the new entries fan out; without it they
// replace the old ones in place.
void CArmyList::RefreshInfoPanel(bool open)
{
    if (gSideData == nullptr)
    {
        return;
    }
    BuildSquadInfoText();
    if (mArmyListWheel == nullptr)
    {
        return;
    }
    mArmyListWheel->mAnyItemSelectable = 1;
    mArmyListWheel->mFixed = 1;
    mArmyListWheel->mBobSelected = 0;
    RestartWheel(mArmyListWheel, open);
    // Filling and selecting send wheel events back into the handlers below. mFillingWheel keeps
    // those from counting as clicks; mFillingWithoutOpen also keeps OnSquadWheelEvent from
    // refreshing the army list in the middle of a rebuild.
    mFillingWheel = 1;
    mFillingWithoutOpen = open ? 0 : 1;
    CUIObject* info = FindControl(INFO_TEXT);
    if (info != nullptr && info->mType == eUITypeText)
    {
        CUIText* text = static_cast<CUIText*>(info);
        const CWideString empty;
        text->SetText(&empty);
        text->mBoxMode = text->mBoxAnchored = 1;
        text->SetText(&mInfoText);
    }
    ShowPanelControls();
    CArmySquad* squad = HasSelectedSquad() ? GetSelectedSquad() : nullptr;
    switch (mInfoMode)
    {
    case eInfoModeSquads:
        FillArmySquadWheel();
        break;
    case eInfoModeSquadDetail:
        FillSquadDetailWheel();
        break;
    case eInfoModeSkills:
        // The skill and addon modes each clear only the flag they answer, so a squad with both
        // points and a new weapon stays highlighted until both have been looked at.
        if (squad != nullptr)
        {
            squad->mFlags &= static_cast<u8>(~SQUAD_FLAG_SKILL_POINTS);
        }
        FillSkillWheel(static_cast<u32>(mWheelCategory));
        SelectEntry(mArmyListWheel, 0);
        break;
    case eInfoModeAddons:
        if (squad != nullptr)
        {
            squad->mFlags &= static_cast<u8>(
                ~(mWheelCategory == eatWeapon ? SQUAD_FLAG_NEW_WEAPON : SQUAD_FLAG_NEW_SHIELD));
        }
        // The wheel is filled first, and the fill's result is the entry to select.
        SelectEntry(mArmyListWheel,
                    static_cast<s32>(FillAddonWheel(static_cast<u32>(mWheelCategory))));
        break;
    case eInfoModeUpgrades:
        SelectEntry(mArmyListWheel, static_cast<s32>(FillUpgradeWheel()));
        break;
    case eInfoModeRecruit:
        // These controls were just shown by ShowPanelControls, so they must be hidden after it.
        DeleteSkillIcons();
        SetControlVisible("ArmyListRecruitButtonBack", false);
        SetControlVisible("ArmyListHealButtonBack", false);
        SetControlVisible("ArmyListDisbandButtonBack", false);
        SetControlVisible("ARMYLISTSKIRMISHCONTROLS", false);
        ShowScreenNamed("BuySquadInfo");
        FillRecruitWheel();
        SelectEntry(mArmyListWheel, 0);
        break;
    default:
        break;
    }
    // Cleared only after the selection above, whose events must still see them. A return added
    // between setting and clearing them would leave the wheel ignoring clicks.
    mFillingWheel = 0;
    mFillingWithoutOpen = 0;
}

// The mode is read once, before the handler runs, so a handler that changes mInfoMode and rebuilds
// the panel does not pass the same event on to the new mode.
bool CArmyList::OnArmyListWheelEvent(TUIEvent* event)
{
    switch (mInfoMode)
    {
    case eInfoModeSquads:
        return OnSquadWheelEvent(event);
    case eInfoModeSquadDetail:
        return OnSquadDetailWheelEvent(event);
    case eInfoModeSkills:
        return OnSkillWheelEvent(event);
    case eInfoModeAddons:
        return OnAddonWheelEvent(event);
    case eInfoModeUpgrades:
        return OnUpgradeWheelEvent(event);
    case eInfoModeRecruit:
        return OnRecruitWheelEvent(event);
    default:
        return false;
    }
}

namespace
{
// The entry of the event's button, or null; and whether the event is a player's choice made
// outside a rebuild.
TWheelItem* EventEntry(CUIWheel* wheel, const TUIEvent* event)
{
    return wheel != nullptr ? wheel->FindItem(event->mSource) : nullptr;
}
} // namespace

// True for a click by the player: not while the wheel is being filled, and not for a selection
// made by turning it.
static bool Acting(const CArmyList& list, const TUIEvent* event)
{
    return !list.mFillingWheel && event->mArg != UI_WHEEL_SELECT_ARG;
}

// Any event of an entry selects its squad; a click on the squad that was already selected opens
// its details. With squad 2 selected, a click on squad 5 finds old = 2 and only selects; the next
// click finds old = 5 and opens mode 1.
bool CArmyList::OnSquadWheelEvent(TUIEvent* event)
{
    TWheelItem* entry = EventEntry(mArmyListWheel, event);
    if (entry == nullptr)
    {
        return false;
    }
    const s32 old = mSelectedSquad;
    mSelectedSquad = static_cast<s32>(entry->value);
    if (!mFillingWithoutOpen)
    {
        RefreshArmyList(true);
    }
    SetControlText(INFO_TEXT, mInfoText);
    if (Acting(*this, event) && mSelectedSquad == old)
    {
        mInfoMode = eInfoModeSquadDetail;
        RefreshInfoPanel(true);
        return true;
    }
    return false;
}

bool CArmyList::OnSquadDetailWheelEvent(TUIEvent* event)
{
    TWheelItem* entry = EventEntry(mArmyListWheel, event);
    if (entry == nullptr)
    {
        return false;
    }
    // Stored for turns and fills as well as clicks, so the position is current whenever the detail
    // wheel is filled again.
    mDetailWheelPos = static_cast<s32>(entry->index);
    if (!Acting(*this, event))
    {
        return false;
    }
    const u32 value = entry->value;
    // Below 1000 the value is the addon kind itself. For the skill entries the group is the
    // distance from DETAIL_ATTACK_SKILLS: 1002 gives group 1, the defence skills.
    if (value < DETAIL_ARMOUR)
    {
        mWheelCategory = static_cast<s32>(value);
        mInfoMode = eInfoModeAddons;
    }
    else if (value == DETAIL_ARMOUR)
    {
        mInfoMode = eInfoModeUpgrades;
    }
    else if (value <= DETAIL_MISC_SKILLS)
    {
        mWheelCategory = static_cast<s32>(value - DETAIL_ATTACK_SKILLS);
        mInfoMode = eInfoModeSkills;
    }
    else
    {
        return true;
    }
    RefreshInfoPanel(true);
    return true;
}

// The skill and addon wheels show the info text for every event of one of their entries and
// act on a click: the entry of a click, else null (with taken false for another control).
TWheelItem* CArmyList::InfoTextEntry(TUIEvent* event, bool* taken)
{
    TWheelItem* entry = EventEntry(mArmyListWheel, event);
    *taken = false;
    if (entry == nullptr)
    {
        return nullptr;
    }
    SetControlText(INFO_TEXT, mInfoText);
    if (!Acting(*this, event))
    {
        return nullptr;
    }
    *taken = true;
    return entry;
}

bool CArmyList::OnSkillWheelEvent(TUIEvent* event)
{
    bool taken = false;
    if (TWheelItem* entry = InfoTextEntry(event, &taken))
    {
        // A skill is bought by its position in the wheel, unlike addons and templates, which go by
        // the entry's value.
        BuySkill(entry->index, true);
    }
    return taken;
}

bool CArmyList::OnAddonWheelEvent(TUIEvent* event)
{
    bool taken = false;
    if (TWheelItem* entry = InfoTextEntry(event, &taken))
    {
        ApplyWheelChoice(entry->value);
    }
    return taken;
}

bool CArmyList::OnUpgradeWheelEvent(TUIEvent* event)
{
    TWheelItem* entry = EventEntry(mArmyListWheel, event);
    if (entry == nullptr)
    {
        return false;
    }
    // The name is put before a copy, so mInfoText stays as built and names do not pile up as the
    // wheel turns.
    CWideString text;
    text.Set(TemplateName(entry->value));
    text.Append(u"\n\n");
    text.AppendString(mInfoText);
    SetControlText(INFO_TEXT, text);
    if (!Acting(*this, event))
    {
        return false;
    }
    ApplyWheelChoice(entry->value);
    return true;
}

// Selecting an entry already shows its template, so the selection at the end of a rebuild fills
// the recruit panel too. The result is false even after a purchase, unlike the other purchase
// wheels, which return true for a click.
bool CArmyList::OnRecruitWheelEvent(TUIEvent* event)
{
    TWheelItem* entry = EventEntry(mArmyListWheel, event);
    if (entry == nullptr)
    {
        return false;
    }
    const u32 value = entry->value;
    ShowRecruitInfo(value);
    if (Acting(*this, event))
    {
        BuySquad(static_cast<s32>(value));
    }
    return false;
}
