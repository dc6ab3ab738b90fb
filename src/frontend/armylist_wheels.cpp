// The army list's purchase wheels: which templates may be recruited, which weapons and shields a
// squad may equip, which templates it may become and which skills it may learn, each entry with
// its icon, tooltip and enabled state against the gold and the rules; and what choosing an
// entry does to the army.
#include "frontend/armylist.h"

#include "engine/particle_manager.h"
#include "engine/texture_cache.h"
#include "frontend/armylist_ui.h"
#include "gamedata/side_data.h"
#include "kernel/game_random.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/string_stuff.h"
#include "ui/font_manager.h"
#include "ui/ui_button.h"
#include "ui/ui_manager.h"
#include "ui/ui_wheel.h"

#include "platform/win32/crt.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// One wheel serves recruiting, equipping, upgrading and learning: a Fill method lists the entries,
// and the item's value holds the index of the template, addon or skill it stands for. mWheelAction
// and mSkillGroupOpen remember what the wheel was filled with, and ApplyWheelChoice and BuySkill
// read them back to know what a choice means. Squads store an addon as its index plus one, with 0
// for an empty slot, so code here subtracts one before asking the side data. Gold lives in the
// army, and a replaced item or template is refunded at its full cost before the new one is
// charged. BuySquad and BuySkill push the undo state before they change anything.
constexpr const char* ADDON_ICON_FOLDER = "DATA\\BATTLE\\ADDONS";
constexpr const char* RECRUIT_ICON_FORMAT = "DATA\\UI\\TEXTURES\\ICONS\\%s.TGA";
constexpr const char* SKILL_ICON_FORMAT = "DATA\\UI\\TEXTURES\\SKILLS\\%s.TGA";
constexpr const char* COMPARISON_FONT = "SmallToolTipFont";
constexpr const char* CAVALRY_PREFIX = "CV_";
constexpr u32 CAVALRY_PREFIX_LENGTH = 3;
constexpr u32 ICON_PATH_SIZE = 260;
constexpr u32 TITLE_TAG_SIZE = 96;
// The comparison line's offset, in reference pixels of the screen's height.
constexpr s32 COMPARISON_OFFSET = 10;

// Dereferences without a test, so callers check HasSelectedSquad first.
CArmySquad& SelectedSquad(CArmyList& list)
{
    return *list.GetSelectedSquad();
}

// Unlock masks are ignored in debug mode and in the army editor.
bool Unlocked(u32 mask, u32 squadMask, bool editor)
{
    // Despite its name, mask is a bit number: 0 means no lock, and 3 needs bit 3, so a squadMask
    // of 0x8 passes (0x8 >> 3 is 1). Bit 0 of squadMask is therefore not consulted.
    return mask == 0 || gDebugMode || editor || ((squadMask >> mask) & 1) != 0;
}

void AppendCannotAfford(CWideString& text)
{
    text.Append(u"\n");
    text.Append(StringText("IDS_CANNOT_AFFORD"));
}

void SetComparisonStyle(CUIButton* button)
{
    const s32 font = gUIManager != nullptr && gUIManager->mFonts != nullptr
                         ? gUIManager->mFonts->FindFont(COMPARISON_FONT)
                         : 0;
    // Multiplying before dividing keeps the integer scaling from losing the offset: at twice the
    // reference height it gives 20 pixels.
    button->SetLineStyle(gScreenHeight * COMPARISON_OFFSET / UI_REFERENCE_HEIGHT, font, 1);
}

CUIButton* ItemButton(CUIWheel* wheel, s32 index)
{
    return wheel->mItems[static_cast<u32>(index)].button;
}

// Compares without regard to case for ASCII letters alone; other characters must match exactly.
// The test against 0x80 also keeps the argument of toupper within the range it is defined for.
bool SameTitle(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b)
    {
        const char16_t ca = *a < 0x80 ? static_cast<char16_t>(toupper(*a)) : *a;
        const char16_t cb = *b < 0x80 ? static_cast<char16_t>(toupper(*b)) : *b;
        if (ca != cb)
        {
            return false;
        }
        // Both characters are equal here, so one zero means both titles ended together.
        if (ca == 0)
        {
            return true;
        }
    }
}

bool TitleTaken(const CArmy& army, const char16_t* title)
{
    // Titles are compared as they would be stored.
    CArmySquad probe;
    SetSquadTitle(probe, title);
    // The squad being named sits one past mSquadCount at this point, so it is not compared with
    // itself.
    for (u32 i = 0; i < army.mSquadCount; ++i)
    {
        if (SameTitle(army.mSquads[i].mName, probe.mName))
        {
            return true;
        }
    }
    return false;
}

// The addon of the other form for a squad changing between foot and horse: "CV_" added to the
// name for a mounted template, taken off for a foot one.
TAddonDef* OtherFormAddon(u32 kind, const TAddonDef& addon, bool toCavalry)
{
    if (toCavalry)
    {
        // Room for the prefix on top of a full name; snprintf would cut a longer result, and the
        // lookup would then miss.
        char name[ADDON_NAME_SIZE + CAVALRY_PREFIX_LENGTH];
        snprintf(name, sizeof(name), "%s%s", CAVALRY_PREFIX, addon.mName);
        return gSideData->GetAddonByName(kind, name);
    }
    // A foot squad's addon can only be derived from a prefixed name: "CV_Lance" becomes "Lance",
    // while plain "Lance" gives null and leaves the choice to the caller's fallback.
    if (_strnicmp(addon.mName, CAVALRY_PREFIX, CAVALRY_PREFIX_LENGTH) != 0)
    {
        return nullptr;
    }
    return gSideData->GetAddonByName(kind, addon.mName + CAVALRY_PREFIX_LENGTH);
}
} // namespace

// Stores at most SQUAD_TITLE_CHARS UTF-16 units and drops the rest.
void SetSquadTitle(CArmySquad& squad, const char16_t* title)
{
    u32 length = 0;
    while (title[length] != 0 && length < SQUAD_TITLE_CHARS)
    {
        ++length;
    }
    // A cut must not part a surrogate pair. If the last unit kept is a high surrogate (0xD800 to
    // 0xDBFF) and text follows, it is dropped too, leaving the title one unit shorter.
    if (length == SQUAD_TITLE_CHARS && title[length] != 0 && title[length - 1] >= 0xD800 &&
        title[length - 1] <= 0xDBFF)
    {
        --length;
    }
    // Clearing the whole array first removes the tail of a longer earlier title.
    memset(squad.mName, 0, sizeof(squad.mName));
    memcpy(squad.mName, title, length * sizeof(char16_t));
}

// The result is the index plus one, which is both the form mAddons stores and the start for the
// next search. With addons 2 and 5 allowed, start 0 gives 3, start 3 gives 6, and start 6 gives 0
// for no more.
u32 NextAllowedAddon(u32 templateIndex, u32 kind, u32 start)
{
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(templateIndex);
    for (u32 i = start; i < MAX_KALDER_ADDONS; ++i)
    {
        if (squadTemplate->IsAddonAllowed(kind, i))
        {
            return i + 1;
        }
    }
    return 0;
}

void StartUIEffectAtControl(const char* name, s32 effect)
{
    CUIObject* control = FindControl(name);
    // A control can only come from an existing UI manager, so gUIManager needs no test of its own
    // here. The screen sizes are tested because they are divisors below.
    if (control == nullptr || gUIManager->mEffects == nullptr || gScreenWidth <= 0 ||
        gScreenHeight <= 0)
    {
        return;
    }
    const s32 handle = gUIManager->mEffects->StartEffect(effect, 0);
    if (handle < 0)
    {
        return;
    }
    // The effect's space has its origin at the screen's centre, y pointing up, and is measured in
    // reference units. On an 800 by 600 screen a control centred at (600, 150) lands a quarter of
    // the reference width to the right and a quarter of the reference height up.
    const s32 cx = control->Left() + control->Width() / 2;
    const s32 cy = control->Top() + control->Height() / 2;
    const float point[3] = {
        static_cast<float>((cx - gScreenWidth / 2) * UI_REFERENCE_WIDTH / gScreenWidth),
        static_cast<float>(-(cy - gScreenHeight / 2) * UI_REFERENCE_HEIGHT / gScreenHeight),
        UI_EFFECT_DEPTH};
    TEffectInstance* instance = gUIManager->mEffects->GetEmitter(handle);
    // Start and end get the same point, so the emitters stay on the control instead of travelling.
    // A null instance ends the loop at once.
    for (u32 e = 0; instance != nullptr && e < instance->emitterCount; ++e)
    {
        memcpy(instance->states[e].start, point, sizeof(point));
        memcpy(instance->states[e].end, point, sizeof(point));
    }
}

// Entries are added to what the wheel holds; it is not emptied here.
void CArmyList::FillRecruitWheel()
{
    const CArmy* army = GetArmy();
    if (mArmyListWheel == nullptr || army == nullptr)
    {
        return;
    }
    // The level of the army's first squad decides which templates are open; an army without squads
    // counts as level 0.
    const u32 firstLevel = army->mSquadCount > 0 ? army->mSquads[0].mLevel : 0;
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(t);
        // mRecruitingSides has one bit per side. Debug mode lifts this test but not mCanRecruit.
        const bool fielded = gDebugMode || ((squadTemplate->mRecruitingSides >> army->mSide) & 1);
        if (!fielded || !squadTemplate->mCanRecruit)
        {
            continue;
        }
        char icon[ICON_PATH_SIZE];
        snprintf(icon, sizeof(icon), RECRUIT_ICON_FORMAT, squadTemplate->mIconName);
        CWideString tip;
        CWideString name;
        name.Set(TemplateName(t));
        tip.Format(u"%s (%d %s)", name.GetText(), squadTemplate->mCost,
                   StringText("IDS_RESOURCE0"));
        bool enabled = true;
        if (squadTemplate->mCost > army->mGold)
        {
            AppendCannotAfford(tip);
            enabled = false;
        }
        // Too low a level greys the entry out without a line in the tooltip, unlike missing gold.
        if (squadTemplate->mGeneralLevelRequired > firstLevel)
        {
            enabled = false;
        }
        // The template index goes in as the item's value, since skipped templates make wheel
        // positions and indices differ.
        const s32 index = mArmyListWheel->AddItem(&tip, icon, t);
        ItemButton(mArmyListWheel, index)->SetEnabled(enabled, true);
    }
}

void CArmyList::ShowRecruitInfo(u32 templateIndex)
{
    const CArmy* army = GetArmy();
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(templateIndex);
    CWideString name;
    name.Set(TemplateName(templateIndex));
    CWideString text;
    text.Format(u"%s\n(%d %s)", name.GetText(), squadTemplate->mCost, StringText("IDS_RESOURCE0"));
    SetControlText("BUYSQUADINFO", text);
    // The preview squad is a member, so the pointer handed to the view outlives this call.
    mPreviewSquad.mTemplate = templateIndex;
    ShowSquadInView("ARMYLISTSQUAD", &mPreviewSquad);
    const u32 firstLevel = army != nullptr && army->mSquadCount > 0 ? army->mSquads[0].mLevel : 0;
    // The same gold and level conditions as in FillRecruitWheel; without an army the button is
    // disabled.
    SetControlEnabled("BUYSQUADBUYBUTTON", army != nullptr && squadTemplate->mCost <= army->mGold &&
                                               squadTemplate->mGeneralLevelRequired <= firstLevel);
}

// The first title of the side's list, from a random place, that no squad bears yet; the
// template's name when the side has no titles or all are taken.
void CArmyList::NameNewSquad(CArmySquad& squad, const CArmy& army)
{
    const TSideDef* side = gSideData->GetSide(army.mSide);
    u32 titles = 0;
    char tag[TITLE_TAG_SIZE];
    // The titles are counted by asking for numbers 0, 1, 2 and so on until one is missing, so a
    // gap in the numbering ends the list. Without a string store the count stays 0, which also
    // keeps the code below from using it.
    while (gStringStore != nullptr)
    {
        snprintf(tag, sizeof(tag), "%s_SQUAD_TITLE_%u", side->mStringPrefix, titles);
        if (gStringStore->FindEntry(tag) == nullptr)
        {
            break;
        }
        ++titles;
    }
    if (titles > 0)
    {
        // A random start with wrap-around tries each title once: with 5 titles and start 3 the
        // order is 3, 4, 0, 1, 2.
        const u32 start = GameRandom() % titles;
        for (u32 k = 0; k < titles; ++k)
        {
            snprintf(tag, sizeof(tag), "%s_SQUAD_TITLE_%u", side->mStringPrefix,
                     (start + k) % titles);
            const char16_t* title = gStringStore->GetString(tag);
            if (!TitleTaken(army, title))
            {
                SetSquadTitle(squad, title);
                return;
            }
        }
    }
    // Reads the squad's template, so mTemplate must be set before this method is called.
    SetSquadTitle(squad, TemplateName(squad.mTemplate));
}

void CArmyList::BuySquad(s32 templateIndex)
{
    CArmy* army = GetArmy();
    if (army == nullptr)
    {
        return;
    }
    // The special value asks for the wheel's selected entry instead of naming a template. If
    // nothing valid is selected, nothing is bought and the list is shown again.
    if (templateIndex == WHEEL_SELECTED_TEMPLATE)
    {
        if (mArmyListWheel == nullptr || mArmyListWheel->mSelected < 0 ||
            static_cast<u32>(mArmyListWheel->mSelected) >= mArmyListWheel->mItems.NumElements())
        {
            ShowArmyList();
            return;
        }
        templateIndex = static_cast<s32>(mArmyListWheel->mItems[mArmyListWheel->mSelected].value);
    }
    const u32 t = static_cast<u32>(templateIndex);
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(t);
    // Both limits are tested before the undo state is pushed, so a refused purchase leaves no undo
    // step.
    if (army->mSquadCount < MAX_ARMY_SQUADS && squadTemplate->mCost <= army->mGold)
    {
        PushArmyUndo();
        // The new squad is built in the first free slot and counted only at the end.
        CArmySquad& squad = army->mSquads[army->mSquadCount];
        // Resets the slot, which may still hold data from an earlier squad.
        squad = CArmySquad();
        squad.mTemplate = t;
        squad.mMen = squadTemplate->mOrigMen;
        NameNewSquad(squad, *army);
        if (squadTemplate->mStartingBonus != -1)
        {
            squad.SetBonus(static_cast<u32>(squadTemplate->mStartingBonus));
        }
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            // A preset of 0 or more is an addon index and is stored plus one, so preset 0 becomes
            // 1. A negative preset takes the first addon allowed, or leaves the slot empty when
            // there is none.
            const s32 preset = squadTemplate->mDefaultAddons[kind];
            squad.mAddons[kind] =
                preset >= 0 ? static_cast<u32>(preset) + 1 : NextAllowedAddon(t, kind, 0);
        }
        squad.mDecor = static_cast<u8>(gSideData->GetSide(army->mSide)->mDecor & 0xFF);
        // The squad gets its own copy of the army's unlock masks, and the addon and upgrade wheels
        // test that copy.
        memcpy(squad.mRecruitMasks, army->mRecruitMasks, sizeof(squad.mRecruitMasks));
        army->mGold -= squadTemplate->mCost;
        // A list that had no squad to select shows the first one recruited.
        if (mSelectedSquad < 0)
        {
            mSelectedSquad = static_cast<s32>(army->mSquadCount);
        }
        ++army->mSquadCount;
        StartUIEffectAtControl("ARMYLISTGOLDVALUE", RECRUIT_GOLD_EFFECT);
    }
    ShowArmyList();
}

// Returns the wheel position of the equipped addon, not its index; 0 also stands for not equipped,
// not listed or nothing filled.
u32 CArmyList::FillAddonWheel(u32 kind)
{
    // Set before the early return, so the action changes even if no entry is added.
    mWheelAction = static_cast<s32>(kind);
    const CArmy* army = GetArmy();
    if (mArmyListWheel == nullptr || army == nullptr || !HasSelectedSquad())
    {
        return 0;
    }
    const CArmySquad& squad = SelectedSquad(*this);
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
    // Becomes -1 for an empty slot, which matches no entry and gives no refund.
    const s32 equipped = static_cast<s32>(squad.mAddons[kind]) - 1;
    u32 selected = 0;
    // Icon names below carry no folder, so the path must be in place while items are added and
    // popped once afterwards.
    PushTexturePath(ADDON_ICON_FOLDER);
    for (u32 i = 0; i < MAX_KALDER_ADDONS && i < gSideData->mAddonCount[kind]; ++i)
    {
        const TAddonDef* addon = gSideData->GetAddon(kind, i);
        if (!squadTemplate->IsAddonAllowed(kind, i) ||
            !Unlocked(addon->mMask, squad.mRecruitMasks[kind], mEditorMode != 0))
        {
            continue;
        }
        s32 refund =
            equipped >= 0 ? gSideData->GetAddon(kind, static_cast<u32>(equipped))->mCost : 0;
        // A two-handed weapon displaces the shield, so the shield's cost counts towards the refund
        // as well. With a weapon of 30 and a shield of 20 held, a two-handed weapon of 60 shows as
        // 10 (60 - 50) and needs 10 gold.
        if (kind == eatWeapon && addon->mTwoHanded && squad.mAddons[eatShield] != 0)
        {
            refund += gSideData->GetAddon(eatShield, squad.mAddons[eatShield] - 1)->mCost;
        }
        CWideString tip;
        AppendAddonDescription(kind, i, true, tip);
        CWideString cost;
        cost.Format(u"\n%s %d (%d - %d)", StringText("IDS_COST"), addon->mCost - refund,
                    addon->mCost, refund);
        tip.AppendString(cost);
        const bool affordable = addon->mCost <= army->mGold + refund;
        if (!affordable)
        {
            AppendCannotAfford(tip);
        }
        char tag[TITLE_TAG_SIZE];
        snprintf(tag, sizeof(tag), "IDS_AD_D_%s", addon->mName);
        tip.Append(u"\n");
        tip.Append(StringText(tag));
        char icon[ICON_PATH_SIZE];
        snprintf(icon, sizeof(icon), "%s_ICON.tga", addon->mFile);
        const s32 index = mArmyListWheel->AddItem(&tip, icon, i);
        CUIButton* button = ItemButton(mArmyListWheel, index);
        button->SetEnabled(affordable, true);
        CWideString comparison;
        if (equipped >= 0)
        {
            comparison.Format(u"%s\n\n", StringText("IDS_CURRENTLYEQUIPED"));
            AppendAddonDescription(kind, static_cast<u32>(equipped), false, comparison);
        }
        // Set even when empty, for a slot that holds nothing to compare with.
        button->SetString(comparison, 1);
        SetComparisonStyle(button);
        if (static_cast<s32>(i) == equipped)
        {
            selected = static_cast<u32>(index);
        }
    }
    PopTexturePath();
    return selected;
}

// The result is 0 in every case, so no entry is marked as the current one.
u32 CArmyList::FillUpgradeWheel()
{
    mWheelAction = eWheelActionUpgrade;
    const CArmy* army = GetArmy();
    if (mArmyListWheel == nullptr || army == nullptr || !HasSelectedSquad())
    {
        return 0;
    }
    mArmyListWheel->Open(true);
    const CArmySquad& squad = SelectedSquad(*this);
    const u32 s = squad.mTemplate;
    const CSquadTemplate* from = gSideData->GetSquadTemplate(s);
    PushTexturePath(SQUAD_ICON_FOLDER);
    for (u32 j = 0; j < gSideData->GetNumSquadTemplates(); ++j)
    {
        const CSquadTemplate* to = gSideData->GetSquadTemplate(j);
        // Slot 2 of the squad's masks governs templates, while the addon wheel uses the slot of
        // the addon kind.
        if (!from->mUpgradeTargets[j] ||
            !Unlocked(to->mRecruitMask, squad.mRecruitMasks[2], mEditorMode != 0))
        {
            continue;
        }
        CWideString tip;
        tip.Set(TemplateName(j));
        gSideData->GetTemplateStatsText(j, tip);
        CWideString cost;
        // The price shown is the difference: going from a template of 300 to one of 450 reads 150
        // (450 - 300).
        cost.Format(u"\n%s %d (%d - %d)", StringText("IDS_COST"), to->mCost - from->mCost,
                    to->mCost, from->mCost);
        tip.AppendString(cost);
        char icon[ICON_PATH_SIZE];
        snprintf(icon, sizeof(icon), "%s.TGA", to->mIconName);
        const s32 index = mArmyListWheel->AddItem(&tip, icon, j);
        CUIButton* button = ItemButton(mArmyListWheel, index);
        CWideString comparison;
        comparison.Set(TemplateName(s));
        gSideData->GetTemplateStatsText(s, comparison);
        button->SetString(comparison, 1);
        SetComparisonStyle(button);
        // The old template's cost counts as gold in hand, matching the refund in
        // ChangeSquadTemplate.
        button->SetEnabled(to->mCost <= army->mGold + from->mCost, true);
    }
    PopTexturePath();
    return 0;
}

void CArmyList::FillSkillWheel(u32 group)
{
    // Kept one higher than the group; BuySkill takes the one off when it fills the wheel again.
    mSkillGroupOpen = static_cast<u8>(group + 1);
    if (mArmyListWheel == nullptr || !HasSelectedSquad())
    {
        return;
    }
    const CArmySquad& squad = SelectedSquad(*this);
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
    for (u32 b = 0; b < gSideData->mBonusCount; ++b)
    {
        const TBonusDef* skill = gSideData->GetBonus(b);
        const u32 learnLevel = squadTemplate->mBonusLevels[b];
        // A learn level of 0 means this template cannot learn the skill. The squad's level counts
        // from 0, so mLevel 2 lists skills up to learn level 3. Skills already known are left out.
        bool listed = learnLevel != 0 && learnLevel <= squad.mLevel + 1 &&
                      skill->mTagValues[esdBonus] == 0 && !squad.HasBonus(b) &&
                      skill->mTagValues[esdGroup] == group;
        // A negative link is an unused slot; the others name skills the squad must already have,
        // and one missing is enough to hide the entry.
        for (u32 r = 0; listed && r < MAX_BONUS_LINKS; ++r)
        {
            listed =
                skill->mRequired[r] < 0 || squad.HasBonus(static_cast<u32>(skill->mRequired[r]));
        }
        if (!listed)
        {
            continue;
        }
        const s32 cost = static_cast<s32>(skill->mTagValues[esdBonusCost]);
        const int stringId = static_cast<int>(skill->mTagValues[esdBonusStringID]);
        CWideString name;
        name.Set(NumberedText("IDS_KALDER_BONUS", stringId));
        CWideString costWord;
        costWord.Set(StringText(cost == 1 ? "IDS_SKILLPOINT" : "IDS_SKILLPOINTS"));
        CWideString have;
        have.Set(StringText("IDS_YOUHAVE"));
        CWideString tip;
        tip.Format(u"%s\n%s %d %s\n%s %d %s\n", name.GetText(), StringText("IDS_COST"), cost,
                   costWord.GetText(), have.GetText(), squad.mSkillPoints,
                   StringText(squad.mSkillPoints == 1 ? "IDS_SKILLPOINT" : "IDS_SKILLPOINTS"));
        gSideData->GetBonusText(b, tip);
        // A skill without a description text adds nothing (not the missing-string text).
        char tag[TITLE_TAG_SIZE];
        snprintf(tag, sizeof(tag), "IDS_KALDER_BONUS_DESC%d", stringId);
        if (gStringStore != nullptr && gStringStore->FindEntry(tag) != nullptr)
        {
            const char16_t* description = gStringStore->GetString(tag);
            if (description[0] != 0)
            {
                tip.Append(u"\n\n");
                tip.Append(description);
            }
        }
        char icon[ICON_PATH_SIZE];
        snprintf(icon, sizeof(icon), SKILL_ICON_FORMAT, skill->mName);
        const s32 index = mArmyListWheel->AddItem(&tip, icon, b);
        // A skill that costs too many points stays listed but disabled, and BuySkill relies on
        // that state.
        ItemButton(mArmyListWheel, index)->SetEnabled(cost <= squad.mSkillPoints, true);
    }
}

// The position counts wheel entries; the skill's own index is the item's value. Without confirm
// nothing changes.
void CArmyList::BuySkill(u32 position, bool confirm)
{
    if (mArmyListWheel == nullptr || position >= mArmyListWheel->mItems.NumElements() ||
        !HasSelectedSquad())
    {
        return;
    }
    const TWheelItem& item = mArmyListWheel->mItems[position];
    // An enabled button means the cost was within the squad's points when the wheel was filled, so
    // the subtraction below cannot wrap around in its unsigned byte.
    if (!item.button->IsEnabled() || !confirm)
    {
        return;
    }
    PushArmyUndo();
    // Taken out before the wheel is opened and filled again, because item refers into the wheel's
    // own array.
    const u32 skill = item.value;
    CArmySquad& squad = SelectedSquad(*this);
    squad.SetBonus(skill);
    squad.mSkillPoints =
        static_cast<u8>(squad.mSkillPoints - gSideData->GetBonus(skill)->mTagValues[esdBonusCost]);
    mArmyListWheel->Open(true);
    // Filling again drops the skill just learnt and brings in those that required it.
    FillSkillWheel(static_cast<u32>(mSkillGroupOpen) - 1);
    RefreshArmyList(true);
    UpdateGoldText();
}

void CArmyList::ApplyWheelChoice(u32 value)
{
    if (!HasSelectedSquad())
    {
        return;
    }
    // FillAddonWheel stored the addon kind as the action, so the action can be passed on as the
    // kind. These values must stay equal to the addon kinds.
    if (mWheelAction == eWheelActionWeapons || mWheelAction == eWheelActionShields)
    {
        EquipAddon(GetSelectedSquad(), static_cast<u32>(mWheelAction), value);
    }
    else if (mWheelAction == eWheelActionUpgrade)
    {
        ChangeSquadTemplate(GetSelectedSquad(), value);
        RefreshInfoPanel(true);
    }
    RefreshArmyList(false);
    UpdateGoldText();
}

// Takes the plain addon index, not the stored form. Gold is not tested here; the caller must offer
// only what the army can pay for.
void CArmyList::EquipAddon(CArmySquad* squad, u32 kind, u32 addon)
{
    CArmy* army = GetArmy();
    // Looks at the weapon held before the change, which the shield rule below depends on.
    const bool twoHandedHeld =
        squad->mAddons[eatWeapon] != 0 &&
        gSideData->GetAddon(eatWeapon, squad->mAddons[eatWeapon] - 1)->mTwoHanded;
    if (kind == eatShield && twoHandedHeld)
    {
        return;
    }
    // The shield slot is handled while the old weapon is still in place. If that weapon is
    // two-handed too, the inner call returns at once and the shield slot and gold stay as they
    // are.
    if (kind == eatWeapon && gSideData->GetAddon(eatWeapon, addon)->mTwoHanded)
    {
        EquipAddon(squad, eatShield, 0);
    }
    if (squad->mAddons[kind] != 0)
    {
        const TAddonDef* old = gSideData->GetAddon(kind, squad->mAddons[kind] - 1);
        // The skill tied to the outgoing addon goes with it; a negative number means it has none.
        if (old->mSkill >= 0)
        {
            squad->ClearBonus(static_cast<u32>(old->mSkill));
        }
        // Old cost back, then new cost off: with 100 gold, swapping an addon of 30 for one of 50
        // leaves 80.
        army->mGold += old->mCost;
    }
    squad->mAddons[kind] = addon + 1;
    army->mGold -= gSideData->GetAddon(kind, addon)->mCost;
}

void CArmyList::ChangeSquadTemplate(CArmySquad* squad, u32 newTemplate)
{
    CArmy* army = GetArmy();
    const CSquadTemplate* from = gSideData->GetSquadTemplate(squad->mTemplate);
    const CSquadTemplate* to = gSideData->GetSquadTemplate(newTemplate);
    // With 500 gold, changing from a template of 300 to one of 450 passes through 800 and ends at
    // 350.
    army->mGold += from->mCost;
    army->mGold -= to->mCost;
    // Addons are exchanged only when the squad changes between foot and horse; otherwise it keeps
    // them as they are.
    if (from->mIsCavalry != to->mIsCavalry)
    {
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            if (squad->mAddons[kind] == 0)
            {
                continue;
            }
            const TAddonDef* held = gSideData->GetAddon(kind, squad->mAddons[kind] - 1);
            const TAddonDef* other = OtherFormAddon(kind, *held, to->mIsCavalry);
            const u32 fallback = to->mIsCavalry && kind == eatWeapon ? 1 : 0;
            // Without a counterpart by name the fallback index is used: 1 for a mounted squad's
            // weapon, 0 for the rest. The test below skips an index this kind does not have,
            // leaving the old addon in place.
            const u32 replacement = other != nullptr ? other->mIndex : fallback;
            if (replacement < gSideData->mAddonCount[kind])
            {
                EquipAddon(squad, kind, replacement);
            }
        }
    }
    squad->mTemplate = newTemplate;
}

// No selection and no shield both give 0.
u32 CArmyList::GetSelectedShieldVariantCount()
{
    if (!HasSelectedSquad())
    {
        return 0;
    }
    const CArmySquad& squad = SelectedSquad(*this);
    if (squad.mAddons[eatShield] == 0)
    {
        return 0;
    }
    return gSideData->GetAddon(eatShield, squad.mAddons[eatShield] - 1)->mTextureVariants;
}
