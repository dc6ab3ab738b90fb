// A squad's melee bookkeeping: its attacker slots with their kill and loss counters, the charge
// that fills them, the break-off, the squad's removal by a script, the experience and morale of
// each death, and the animation choice of its men.
#include "battle/battle_squad.h"

#include "battle/combat.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/tweak.h"

namespace
{
// Keeps the record of who fights whom and what each death costs or earns. Engage links two squads
// by giving each a slot in the other, and BreakOffMelee undoes both halves. The kill and loss
// counters share the slot's index and restart with it, and mPrimaryAttacker names a filled slot or
// none. A death is booked on both sides, by CreditKill for the killer and RecordCasualty for the
// victim.
constexpr u32 REGROUP_DELAY_MASK = 15;
constexpr u32 REGROUP_DELAY_BASE = 10;
constexpr u32 ANIM_VARIANT_OFFSET = 111;
constexpr s32 RANDOM_VARIANT = -1;

s32 NotBelowZero(s32 value)
{
    return value < 0 ? 0 : value;
}
} // namespace

void CBattleSquad::AddAttacker(CBattleSquad* other)
{
    if (other->mDestroyed || other->mRemoved)
    {
        return;
    }
    s32 empty = -1;
    bool occupied = false;
    // Looks through all slots before taking one, because the squad may already sit behind an empty
    // slot; it then keeps its place and counters.
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] == other)
        {
            return;
        }
        occupied = occupied || mAttackers[slot] != nullptr;
        if (mAttackers[slot] == nullptr && empty < 0)
        {
            empty = s32(slot);
        }
    }
    if (empty < 0)
    {
        return;
    }
    mAttackers[empty] = other;
    mKillsAgainst[empty] = 0;
    mLossesAgainst[empty] = 0;
    // Being first is judged by whether any slot was filled, not by slot number: with a squad in
    // slot 1 only, a newcomer takes slot 0 but still counts as a flanker.
    if (!occupied)
    {
        mPrimaryAttacker = empty;
        return;
    }
    mFlanked = true;
    mMorale = NotBelowZero(mMorale - gTweaks[eTweakMoraleFlankedImpact]);
}

// Clears this squad's half of the link only; the other squad's slot needs a call of its own. With
// retarget, men who have no target now wait a random 10 to 25.
void CBattleSquad::RemoveAttacker(CBattleSquad* other, bool retarget)
{
    bool cleared = false;
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] != other)
        {
            continue;
        }
        mAttackers[slot] = nullptr;
        mKillsAgainst[slot] = 0;
        mLossesAgainst[slot] = 0;
        cleared = true;
        for (u32 i = 0; i < mNumUnits; ++i)
        {
            CUnit& man = mUnits[i];
            const bool lost = man.mTarget != nullptr && man.mTarget->mSquad == other;
            if (lost)
            {
                man.mTarget = nullptr;
                man.mEngaged = 0;
            }
            if (retarget && (lost || man.mTarget == nullptr))
            {
                man.mRegroupDelay =
                    u8((CCombat::Random() & REGROUP_DELAY_MASK) + REGROUP_DELAY_BASE);
            }
        }
        if (mPrimaryAttacker == s32(slot))
        {
            mPrimaryAttacker = NO_PRIMARY_ATTACKER;
        }
    }
    if (!cleared)
    {
        return;
    }
    if (!IsInMelee())
    {
        mReformCountdown = u32(gTweaks[eTweakReformDelay]);
        return;
    }
    // The primary has left while others fight on. The lowest filled slot takes over, so with slots
    // 1 and 3 filled the squad in slot 1 no longer counts as flanking.
    if (mPrimaryAttacker == NO_PRIMARY_ATTACKER)
    {
        for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
        {
            if (mAttackers[slot] != nullptr)
            {
                mPrimaryAttacker = s32(slot);
                break;
            }
        }
    }
}

void CBattleSquad::Engage(CBattleSquad* defender, CBattleSquad* attacker, bool advance)
{
    if (defender->IsRouted() || defender->mRoutedOffMap)
    {
        return;
    }
    defender->AddAttacker(attacker);
    // The link runs both ways, so an attacker already in a melee takes the defender as a further
    // opponent and pays the flanked morale cost itself.
    attacker->AddAttacker(defender);
    const s32 primary = defender->mPrimaryAttacker;
    if (primary == NO_PRIMARY_ATTACKER || defender->mAttackers[primary] != attacker)
    {
        attacker->mFlanking = true;
    }
    if (advance)
    {
        attacker->mAdvancePending = true;
        attacker->mAdvanceTile = defender->mCurrentTile;
    }
}

void CBattleSquad::BreakOffMelee()
{
    mAdvancePending = false;
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        // Engaged men are left to RemoveAttacker, which frees those whose target belongs to the
        // squad removed.
        if (!mUnits[i].mEngaged)
        {
            mUnits[i].mTarget = nullptr;
        }
    }
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        CBattleSquad* attacker = mAttackers[slot];
        if (attacker != nullptr)
        {
            attacker->RemoveAttacker(this, false);
            RemoveAttacker(attacker, false);
        }
    }
}

// Writes the men's state directly and not through RecordCasualty, so these deaths change no morale
// and earn nobody experience.
void CBattleSquad::KillAllMenAtOnce()
{
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        CUnit& man = mUnits[i];
        if (man.IsAlive())
        {
            man.mState = eUnitDead;
            man.mMoving = 0;
            man.mEngaged = 0;
            man.mTarget = nullptr;
        }
    }
}

void CBattleSquad::Eliminate()
{
    if (mDestroyed || mRemoved)
    {
        return;
    }
    gCombat->LeaveTile(mCurrentTile, this);
    gCombat->RemoveAttackerFromAll(this);
    // From here on AddAttacker refuses this squad, and a second Eliminate returns at once.
    mRemoved = true;
    mDestroyed = true;
    KillAllMenAtOnce();
}

void CBattleSquad::CreditKill(const CBattleSquad* victim)
{
    ++mKills;
    const u32 victimLevel = victim->mArmySquad->mLevel;
    const u32 ownLevel = mArmySquad->mLevel;
    const u32 value = u32(victim->GetTemplate()->mXPValue);
    // Stronger victims are worth more: at value 10, a level 0 squad killing a level 2 man gains 3
    // * 10 / 1 = 30, the reverse 1 * 10 / 3 = 3. Adding 1 avoids a division by zero at level 0.
    mExperience += (victimLevel + 1) * value / (ownLevel + 1);
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] == victim)
        {
            ++mKillsAgainst[slot];
        }
    }
}

void CBattleSquad::RecordCasualty(const CBattleSquad* killer)
{
    // A death without a known killer skips the slots but still counts below.
    for (u32 slot = 0; killer != nullptr && slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        if (mAttackers[slot] == killer)
        {
            ++mLossesAgainst[slot];
        }
    }
    ++mDead;
    mMaxMorale = NotBelowZero(mMaxMorale - mArmySquad->GetStat(eStatUnitDeathMaxImpact));
    mMorale = NotBelowZero(mMorale - mArmySquad->GetStat(eStatUnitDeathImpact));
}

u32 CBattleSquad::PickAnim(u32 kind, s32 variant) const
{
    const u32 count = mArmySquad->mAnimationSet.mCounts[kind];
    if (count == 0)
    {
        return 0;
    }
    // A given variant always leads to the same choice for the same count and draws no random
    // number: variant 2 of 4 gives 113 % 4 = 1.
    const u32 choice = variant != RANDOM_VARIANT ? u32(variant + ANIM_VARIANT_OFFSET) % count
                                                 : CCombat::Random() % count;
    return kind * MAX_ANIM_VARIANTS + choice;
}
