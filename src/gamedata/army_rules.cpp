// The rules of army squads: effective stats and skill tag totals over the skills that count,
// replacement and activation of skills, the experience curve and levelling, the cost of a squad,
// the two-player army limits and the random choice of a sound sample.
//
// A skill counts for a squad when the squad owns it, no other owned skill replaces it, and its
// activation conditions hold (cavalry or not, the addon types it needs equipped).
//
// Levelling stops at MAX_SQUAD_LEVEL and experience at MAX_SQUAD_EXPERIENCE, and the curve
// saturates instead of wrapping: a curve whose step shrinks to nothing, or a count from a stored
// record, cannot keep the levelling going round for ever.
#include "gamedata/army.h"
#include "gamedata/game_limits.h"
#include "gamedata/side_data.h"
#include "kernel/game_random.h"
#include "kernel/report.h"

#include <cstdint>

namespace
{
// Levels past this many keep the last step of the experience curve.
constexpr u32 LEVEL_STEPS_THAT_GROW = 15;
constexpr u32 PERCENT = 100;

bool IsMaskStat(u32 stat)
{
    return stat == eStatWeaponMask || stat == eStatShieldMask || stat == eStatArmourMask;
}

// The end of the skills the rules know, within those a squad can own.
u32 OwnedBonusEnd()
{
    const u32 count = gSideData->mBonusCount;
    return count < u32(MAX_KALDER_BONUSES) ? count : u32(MAX_KALDER_BONUSES);
}
} // namespace

bool CArmySquad::BonusCounts(u32 bonus) const
{
    return HasBonus(bonus) && IsBonusAllowed(bonus) && AreBonusPrerequisitesMet(bonus);
}

u32 CArmySquad::NextOwnedBonus(u32 from, u32 end) const
{
    constexpr u32 BITS = 8;
    u32 bonus = from;
    while (bonus < end)
    {
        const u32 owned = u32(mSkills[bonus / BITS]) >> (bonus % BITS);
        if (owned != 0)
        {
            const u32 next = bonus + u32(__builtin_ctz(owned));
            return next < end ? next : end;
        }
        bonus = (bonus / BITS + 1) * BITS;
    }
    return end;
}

s32 CArmySquad::GetStat(u32 stat) const
{
    VASSERT(stat < eStatMaxStats);
    s32 value = gSideData->GetSquadTemplate(mTemplate)->GetStat(stat);
    const u32 end = OwnedBonusEnd();
    for (u32 b = NextOwnedBonus(0, end); b < end; b = NextOwnedBonus(b + 1, end))
    {
        if (!BonusCounts(b))
        {
            continue;
        }
        s32 modifier = gSideData->GetBonus(b)->mStatModifiers[stat];
        value = IsMaskStat(stat) ? (value | modifier) : value + modifier;
    }
    return value;
}

s32 CArmySquad::GetBonusTagTotal(u32 bonus) const
{
    // The log shows each condition's source text, spacing included; tools match it.
    // clang-format off
    VASSERT(bonus>esdBonusStringID);
    VASSERT(bonus<esdNumberOfBonusTags);
    // clang-format on
    s32 total = 0;
    const u32 end = OwnedBonusEnd();
    for (u32 b = NextOwnedBonus(0, end); b < end; b = NextOwnedBonus(b + 1, end))
    {
        if (BonusCounts(b))
        {
            total += static_cast<s32>(gSideData->GetBonus(b)->mTagValues[bonus]);
        }
    }
    return total;
}

bool CArmySquad::IsBonusAllowed(u32 bonus) const
{
    for (u32 d = 0; d < gSideData->mBonusCount; ++d)
    {
        if (d == bonus || !HasBonus(d))
        {
            continue;
        }
        for (s32 replaced : gSideData->GetBonus(d)->mReplaced)
        {
            if (replaced == static_cast<s32>(bonus))
            {
                return false;
            }
        }
    }
    return true;
}

bool CArmySquad::AreBonusPrerequisitesMet(u32 bonus) const
{
    const TBonusDef* skill = gSideData->GetBonus(bonus);
    u32 kinds = skill->mTagValues[esdActivatedBy];
    u32 cavalry = skill->mTagValues[esdCavalryActivated];
    if (kinds == 0 && cavalry == SKILL_ANY_SQUAD)
    {
        return true;
    }
    bool isCavalry = gSideData->GetSquadTemplate(mTemplate)->mIsCavalry;
    if ((cavalry == SKILL_CAVALRY_ONLY && !isCavalry) ||
        (cavalry == SKILL_NON_CAVALRY_ONLY && isCavalry))
    {
        return false;
    }
    bool twoHanded = false;
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if ((kinds & (1u << kind)) == 0)
        {
            continue;
        }
        if (mAddons[kind] == 0 || (kind == eatShield && twoHanded))
        {
            return false;
        }
        const TAddonDef* addon = gSideData->GetAddon(kind, mAddons[kind] - 1);
        if (kind == eatWeapon)
        {
            twoHanded = addon->mTwoHanded;
        }
        if ((skill->mActivatingTypes[kind] & (u64(1) << addon->mAddonType)) == 0)
        {
            return false;
        }
    }
    return true;
}

u32 CSideData::GetXPForLevel(u32 templateIndex, u32 level)
{
    const CSquadTemplate* squad = GetSquadTemplate(templateIndex);
    if (level == 0)
    {
        return 0;
    }
    // No level past the last can be reached; a steep curve ends at the largest count instead of
    // wrapping round to small needs.
    if (level > MAX_SQUAD_LEVEL)
    {
        return UINT32_MAX;
    }
    u64 xp = squad->mFirstLevel;
    u32 step = squad->mLevelStep;
    for (u32 i = 1; i < level && xp < UINT32_MAX; ++i)
    {
        xp += step;
        if (i <= LEVEL_STEPS_THAT_GROW)
        {
            step = step * squad->mLevelStepDelta / PERCENT;
        }
    }
    return xp < UINT32_MAX ? static_cast<u32>(xp) : UINT32_MAX;
}

void CArmySquad::AddExperience(u32 amount)
{
    u32 room = mExperience < MAX_SQUAD_EXPERIENCE ? MAX_SQUAD_EXPERIENCE - mExperience : 0;
    mExperience += amount < room ? amount : room;
    const CSquadTemplate* squad = gSideData->GetSquadTemplate(mTemplate);
    while (mLevel < MAX_SQUAD_LEVEL &&
           mExperience >= gSideData->GetXPForLevel(mTemplate, mLevel + 1))
    {
        ++mLevel;
        u32 slot = mLevel < MAX_BONUS_LEVELS ? mLevel : MAX_BONUS_LEVELS;
        u8 points = squad->mSkillPoints[slot];
        mFlags |= SQUAD_FLAG_LEVELLED;
        mSkillPoints = static_cast<u8>(mSkillPoints + points);
        if (points != 0)
        {
            mFlags |= SQUAD_FLAG_SKILL_POINTS;
        }
    }
}

void CArmySquad::GainLevel()
{
    u32 next = gSideData->GetXPForLevel(mTemplate, mLevel + 1);
    AddExperience(next > mExperience ? next - mExperience : 0);
}

s32 CArmySquad::GetCost() const
{
    s32 cost = gSideData->GetSquadTemplate(mTemplate)->mCost;
    for (u32 kind = 0; kind < eatMaxKalderAddons; ++kind)
    {
        if (mAddons[kind] != 0)
        {
            cost += gSideData->GetAddon(kind, mAddons[kind] - 1)->mCost;
        }
    }
    return cost;
}

void CSideData::CheckArmyLimits(u32 side, const TBattleSetup& battle)
{
    VASSERT(side < BATTLE_SIDES);
    const CArmy& army = *battle.mArmies[side];
    if (battle.mSkirmishData[side] == 0)
    {
        return;
    }
    int size = BattleArmySize(battle.mSkirmishData[1], army.mArmySize);
    if (size < 0)
    {
        return;
    }
    // Levels of a received record may be anything up to the check's bound, so the sums are wide.
    s64 gold = 0;
    s64 levels = 0;
    for (u32 s = 0; s < army.mSquadCount && s < MAX_ARMY_SQUADS; ++s)
    {
        gold += army.mSquads[s].GetCost();
        levels += army.mSquads[s].mLevel;
    }
    if (gold > gGameLimits->mGoldLimits[size] || levels > gGameLimits->mLevelLimits[size])
    {
        gArmyOverLimits = 1;
    }
}

s32 CSideData::GetRandomSample(u32 templateIndex, u32 kind)
{
    const CSquadTemplate* squad = GetSquadTemplate(templateIndex);
    VASSERT(kind < eSoundMaxKinds);
    u32 count = squad->mSampleCounts[kind];
    if (count == 0)
    {
        return -1;
    }
    return squad->mSampleIds[kind][GameRandom() % count];
}
