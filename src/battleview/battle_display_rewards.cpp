// Battle rewards: what a battle pays besides its gold. Up to four reward entries come with the
// scenario or from the battle script (gold, a skill, weapon, shield and upgrade groups, a card,
// each with a won flag the script may change), and the script can give single squads skills,
// for the battle only or to keep after a win, and unlock groups for them. At the end of the
// battle the entries that pay only on the first win are dropped once the scenario has been won,
// and a won battle pays experience, groups, skills, gold and cards into the battle's copy of the
// player's army, which the game object takes back after the results screen.
#include "battleview/battle_display.h"

#include "battle/battle_script_handler.h"
#include "battle/battle_squad.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/script_helper.h"

namespace
{
constexpr s32 FIRST_GROUP_BIT = 0;
constexpr s32 LAST_GROUP_BIT = MAX_REWARD_GROUP;

// The bit of a reward group; groups outside the 32-bit masks unlock nothing.
u32 GroupBit(s32 group)
{
    return group >= FIRST_GROUP_BIT && group <= LAST_GROUP_BIT ? 1u << u32(group) : 0;
}

bool IsSkill(s32 skill)
{
    return skill >= 0 && skill < MAX_KALDER_BONUSES;
}
} // namespace

// The army squad of a battle squad: its slot's side and army index.
CArmySquad* CBattleDisplay::RewardedArmySquad(CBattleSquad* squad)
{
    if (squad == nullptr || squad->mDisplaySlot == nullptr)
    {
        return nullptr;
    }
    return ArmySquadOf(SBattleDisplaySlot::FromModel(squad->mDisplaySlot));
}

void CBattleDisplay::AddTempSquadSkill(CBattleSquad* squad, const char* skill)
{
    SetTempSquadSkill(squad, skill, true);
}

void CBattleDisplay::RemoveTempSquadSkill(CBattleSquad* squad, const char* skill)
{
    SetTempSquadSkill(squad, skill, false);
}

// A name that is no skill changes nothing.
void CBattleDisplay::SetTempSquadSkill(CBattleSquad* squad, const char* skill, bool owned)
{
    const s32 bonus = gSideData->FindBonus(skill);
    CArmySquad* armySquad = RewardedArmySquad(squad);
    if (bonus < 0 || armySquad == nullptr)
    {
        return;
    }
    VASSERT(bonus < MAX_KALDER_BONUSES);
    if (owned)
    {
        armySquad->SetBonus(u32(bonus));
    }
    else
    {
        armySquad->ClearBonus(u32(bonus));
    }
}

// The skill works at once and stays only when the battle is won.
void CBattleDisplay::RewardSquadSkill(CBattleSquad* squad, const char* skill)
{
    AddTempSquadSkill(squad, skill);
    const s32 bonus = gSideData->FindBonus(skill);
    if (bonus >= 0 && squad != nullptr && squad->mDisplaySlot != nullptr)
    {
        mSquadRewards.Add(
            SSquadReward{squad->mDisplaySlot->mArmyIndex, SQUAD_REWARD_SKILL, u32(bonus)});
    }
}

void CBattleDisplay::RewardSquadAddon(CBattleSquad* squad, s32 type, u32 group)
{
    if (squad != nullptr && squad->mDisplaySlot != nullptr)
    {
        mSquadRewards.Add(SSquadReward{squad->mDisplaySlot->mArmyIndex, type, group});
    }
}

void CBattleDisplay::RewardSetWon(s32 index, s32 won)
{
    if (index >= 0 && u32(index) < mScenario.mRewardCount)
    {
        mScenario.mRewards[index].mWon = won != 0 ? 1 : 0;
    }
}

void CBattleDisplay::AddReward(s32 textNumber, const char* skill, s32 gold, s32 weapon, s32 shield,
                               s32 upgrade, const char* card)
{
    const bool namedSkill = skill != nullptr && skill[0] != 0;
    const bool namedCard = card != nullptr && card[0] != 0;
    const s32 bonus = namedSkill ? gSideData->FindBonus(skill) : -1;
    if (bonus == -1 && namedSkill)
    {
        LogWarning("REWARD ERROR:   skill %s not found...", skill);
    }
    const s32 cardIndex = namedCard && gSideData->mCardTable != nullptr
                              ? gSideData->mCardTable->FindCard(card) + 1
                              : 0;
    if (cardIndex == 0 && namedCard)
    {
        LogWarning("REWARD ERROR:   card %s not found...", card);
    }
    if (mScenario.mRewardCount >= MAX_SCENARIO_REWARDS)
    {
        return;
    }
    mScenario.mRewards[mScenario.mRewardCount++] =
        TScenarioReward{bonus, textNumber, gold, weapon, shield, upgrade, cardIndex, 1, 0};
}

// The gold the battle's scripts added to the winnings ("AddGold").
s32 CBattleDisplay::VictoryPot() const
{
    return mScriptHandler != nullptr ? mScriptHandler->mGold : 0;
}

// Runs before the won battle raises the scenario's win count, so a first-win reward pays once.
void CBattleDisplay::DropRepeatRewards()
{
    const bool wonBefore = mWonVariable != nullptr && mWonVariable->value != 0;
    u32 kept = 0;
    for (u32 i = 0; i < mScenario.mRewardCount && i < MAX_SCENARIO_REWARDS; ++i)
    {
        if (!mScenario.mRewards[i].mFirstWinOnly || !wonBefore)
        {
            mScenario.mRewards[kept++] = mScenario.mRewards[i];
        }
    }
    mScenario.mRewardCount = kept;
}

// The army update of a won battle, on the own side's army copy.
void CBattleDisplay::ApplyWonBattle()
{
    if (mWonVariable != nullptr)
    {
        ++mWonVariable->value;
    }
    CArmy& army = mArmies[mOwnSide];
    for (SBattleDisplaySlot& slot : mSlots[mOwnSide])
    {
        if (!slot.mInUse || slot.squad == nullptr)
        {
            continue;
        }
        CArmySquad* armySquad = ArmySquadOf(&slot);
        armySquad->mFlags = 0;
        armySquad->AddExperience(slot.squad->mExperience);
    }
    const u32 squads = army.mSquadCount < MAX_ARMY_SQUADS ? army.mSquadCount : MAX_ARMY_SQUADS;
    for (u32 i = 0; i < mScenario.mRewardCount; ++i)
    {
        const TScenarioReward& reward = mScenario.mRewards[i];
        if (!reward.mWon)
        {
            continue;
        }
        const u32 bits[RECRUIT_MASKS] = {GroupBit(reward.mWeaponGroup),
                                         GroupBit(reward.mShieldGroup),
                                         GroupBit(reward.mUpgradeGroup)};
        for (u32 mask = 0; mask < RECRUIT_MASKS; ++mask)
        {
            army.mRecruitMasks[mask] |= bits[mask];
            for (u32 k = 0; k < squads; ++k)
            {
                army.mSquads[k].mRecruitMasks[mask] |= bits[mask];
            }
        }
        if (IsSkill(reward.mSkill) && squads > 0)
        {
            army.mSquads[0].SetBonus(u32(reward.mSkill));
        }
    }
    for (u32 i = 0; i < mSquadRewards.NumElements(); ++i)
    {
        const SSquadReward& record = mSquadRewards[i];
        if (record.mArmyIndex >= MAX_ARMY_SQUADS)
        {
            continue;
        }
        CArmySquad& armySquad = army.mSquads[record.mArmyIndex];
        if (record.mKind == SQUAD_REWARD_SKILL && IsSkill(s32(record.mValue)))
        {
            armySquad.SetBonus(record.mValue);
        }
        else if (record.mKind >= 0 && record.mKind < s32(RECRUIT_MASKS))
        {
            armySquad.mRecruitMasks[record.mKind] |= GroupBit(s32(record.mValue));
        }
    }
    army.mGold += mScenario.mGold + VictoryPot();
    for (u32 i = 0; i < mScenario.mRewardCount; ++i)
    {
        const TScenarioReward& reward = mScenario.mRewards[i];
        if (!reward.mWon)
        {
            continue;
        }
        army.mGold += reward.mGold;
        if (reward.mCard > 0 && u32(reward.mCard) <= MAX_CARDS)
        {
            ++army.mCards[reward.mCard - 1];
        }
    }
}
