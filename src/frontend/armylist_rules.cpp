// The army list's editing rules: healing the wounded men of squads for gold, disbanding a squad
// for a full refund, raising a squad's level from the level budget of an editor army, and the
// undo history of the last eight army changes.
#include "frontend/armylist.h"

#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

#include <algorithm>
#include <cstring>

// A squad's heal cost: its share of wounded men of the price of the whole squad at its level
// (half the template's cost at level 0 with the default tweaks, a tenth more per level); never
// below 1 for a squad that has wounded men.
static s32 SquadHealCost(const CArmySquad& squad)
{
    if (squad.mWounded == 0)
    {
        return 0;
    }
    const s32 cost = gSideData->GetSquadTemplate(squad.mTemplate)->mCost;
    const s32 per = (static_cast<s32>(squad.mLevel) * gTweaks[eTweakHealSquadLevelCost] +
                     gTweaks[eTweakHealSquadCostMult]) *
                    cost / WHOLE_PERCENT;
    const u32 men = std::max<u32>(squad.mMen, 1);
    const u32 share = static_cast<u32>(per) * squad.mWounded / men;
    return std::max<s32>(static_cast<s32>(share), 1);
}

s32 CArmyList::GetHealCost(s32 index)
{
    const CArmy* army = GetArmy();
    if (army == nullptr)
    {
        return 0;
    }
    if (index >= 0)
    {
        return static_cast<u32>(index) < army->mSquadCount ? SquadHealCost(army->mSquads[index])
                                                           : 0;
    }
    s32 total = 0;
    for (u32 i = 0; i < army->mSquadCount; ++i)
    {
        total += SquadHealCost(army->mSquads[i]);
    }
    return total;
}

void CArmyList::HealSquads(s32 which)
{
    CArmy* army = GetArmy();
    if (army == nullptr)
    {
        return;
    }
    const s32 count = static_cast<s32>(army->mSquadCount);
    if (which == SELECTED_SQUAD)
    {
        which = mSelectedSquad >= 0 && mSelectedSquad < count ? mSelectedSquad : NONE_SELECTED;
        if (which == NONE_SELECTED)
        {
            return;
        }
    }
    s32 first = which;
    s32 end = which + 1;
    if (which == ALL_SQUADS)
    {
        first = 0;
        end = count;
    }
    else if (which < 0 || which >= count)
    {
        return;
    }
    // A squad the gold left does not cover is passed over; later, cheaper ones are still tried.
    for (s32 i = first; i < end; ++i)
    {
        const s32 cost = GetHealCost(i);
        if (cost != 0 && cost <= army->mGold)
        {
            army->mSquads[i].mWounded = 0;
            army->mGold -= cost;
        }
    }
    UpdateGoldText();
    RefreshArmyList(true);
}

void CArmyList::DisbandSquad(s32 index)
{
    CArmy* army = GetArmy();
    VASSERT(army != nullptr);
    if (index == SELECTED_SQUAD)
    {
        index = mSelectedSquad;
    }
    // The log shows each condition's source text.
    // clang-format off
    VASSERT(index < (s4)army->mSquadCount);
    VASSERT(index >=0);
    // clang-format on
    CArmySquad& squad = army->mSquads[index];
    const CSquadTemplate* squadTemplate = gSideData->GetSquadTemplate(squad.mTemplate);
    if (!squadTemplate->mCannotDisband)
    {
        PushArmyUndo();
        for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
        {
            if (squad.mAddons[kind] != 0)
            {
                army->mGold += gSideData->GetAddon(kind, squad.mAddons[kind] - 1)->mCost;
            }
        }
        if (mEditorMode)
        {
            army->mSkirmishLevels += squad.mLevel;
        }
        army->mGold += squadTemplate->mCost;
        for (u32 i = static_cast<u32>(index); i + 1 < army->mSquadCount; ++i)
        {
            army->mSquads[i] = army->mSquads[i + 1];
        }
        --army->mSquadCount;
        army->mSquads[army->mSquadCount] = CArmySquad();
    }
    if (mSelectedSquad >= static_cast<s32>(army->mSquadCount))
    {
        mSelectedSquad = static_cast<s32>(army->mSquadCount) - 1;
    }
    ShowArmyList();
}

void CArmyList::LevelUpFromBudget()
{
    CArmy* army = GetArmy();
    if (!mEditorMode || army == nullptr || army->mSkirmishLevels == 0 || !HasSelectedSquad())
    {
        return;
    }
    PushArmyUndo();
    --army->mSkirmishLevels;
    army->mSquads[mSelectedSquad].GainLevel();
    RefreshInfoPanel(false);
    RefreshArmyList(true);
}

void CArmyList::PushArmyUndo()
{
    const CArmy* army = GetArmy();
    if (army == nullptr)
    {
        return;
    }
    for (u32 i = ARMY_UNDO_COPIES - 1; i > 0; --i)
    {
        mUndoArmies[i] = mUndoArmies[i - 1];
    }
    mUndoArmies[0] = *army;
    mUndoCount = std::min(mUndoCount + 1, ARMY_UNDO_COPIES);
}

void CArmyList::UndoArmyEdit()
{
    CArmy* army = GetArmy();
    if (mUndoCount == 0 || army == nullptr)
    {
        return;
    }
    *army = mUndoArmies[0];
    for (u32 i = 1; i < ARMY_UNDO_COPIES; ++i)
    {
        mUndoArmies[i - 1] = mUndoArmies[i];
    }
    --mUndoCount;
    mSelectedSquad = std::min(mSelectedSquad, static_cast<s32>(army->mSquadCount) - 1);
    UpdateGoldText();
    RefreshArmyList(false);
}
