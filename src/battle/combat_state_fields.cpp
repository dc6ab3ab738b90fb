// The battle model's state words, field by field.
#include "battle/combat_state_fields.h"

#include "battle/battle_squad.h"
#include "battle/combat.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Flattens men, orders and squads into a fixed sequence of 32-bit words for a CStateSink.
// AddFloat, AddFloats and AddTile reduce their values to plain Add calls, and the functions for
// men, orders and squads build on them. Position alone tells one field from another, so adding,
// dropping or moving a field changes the sequence for every state. Links to men and squads go in
// as references made from indices, not as addresses, which may differ between runs.
constexpr u32 NO_MAN = 0xffffffffu;
} // namespace

void CStateSink::AddFloat(float value)
{
    u32 bits;
    // Copies the exact bits, without rounding: 1.0 becomes 0x3f800000, and 0.0 and -0.0 give
    // different words.
    memcpy(&bits, &value, sizeof(bits));
    Add(bits);
}

void CStateSink::AddFloats(const float* values, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        AddFloat(values[i]);
    }
}

void CStateSink::AddTile(const STilePoint& tile)
{
    Add(u32(tile.x));
    Add(u32(tile.y));
}

// A man as side, squad index and man index in one word.
u32 StateManName(const CCombat& combat, const CUnit* man)
{
    if (man == nullptr)
    {
        // A man without a target still adds a word, so the fields after it keep their places.
        return NO_MAN;
    }
    const CBattleSquad* squad = man->mSquad;
    // The man's index goes into the top byte: man 5 flips the bits of 0x05000000 in the squad's
    // reference. Indices must stay below 256, as higher bits are shifted out.
    return combat.GetSquadRef(squad) ^ (man->mIndex << 24);
}

void AddManFields(CStateSink& hash, const CCombat& combat, const CUnit& man, bool drawnHeight)
{
    hash.AddFloats(man.mPosition, 2);
    hash.AddFloats(man.mVelocity, 2);
    hash.AddFloats(man.mAvoid, 2);
    hash.AddFloats(man.mDestination, 2);
    hash.AddFloats(man.mFormationCell, 2);
    hash.AddFloats(man.mSlotOffset, 2);
    hash.AddFloat(man.mRadius);
    // The height of a man who is not thrown counts only if the caller asks for it; otherwise a
    // zero holds its place.
    hash.AddFloat(drawnHeight || man.mThrown ? man.mHeight : 0.0f);
    hash.Add(man.mIndex);
    hash.Add(man.mKillMark);
    hash.Add(man.mThrown | man.mHiddenAddons << 8);
    hash.AddFloats(man.mFlightVelocity, 3);
    hash.Add(StateManName(combat, man.mTarget));
    hash.AddFloat(man.mFacing);
    hash.AddFloat(man.mWantedFacing);
    hash.AddFloat(man.mTurnRate);
    hash.Add(man.mFrame);
    hash.Add(man.mAnim);
    hash.Add(man.mPrevFrame);
    hash.Add(man.mPrevAnim);
    hash.Add(u32(man.mBlend));
    hash.Add(u32(man.mShotWait));
    hash.Add(man.mColliding | man.mOverlapping << 8 | man.mMoving << 16 | man.mEngaged << 24);
    // Four values share a word, a byte each: state 2, jitter 3 and 1 and delay 4 give 0x04010302.
    // A value above 255 would run into its neighbour.
    hash.Add(man.mState | man.mJitter[0] << 8 | man.mJitter[1] << 16 | man.mStartDelay << 24);
    hash.Add(man.mAiming | man.mRegroupDelay << 8);
}

void AddOrderFields(CStateSink& hash, const CBattleSquad& squad)
{
    // The count goes before the entries so that lists of different length cannot be confused, and
    // entries past it are left out. Two orders and three path tiles make 1 + 2 * 5 + 1 + 3 * 2 =
    // 18 words.
    hash.Add(squad.mOrderCount);
    for (u32 i = 0; i < squad.mOrderCount; ++i)
    {
        const SSquadOrder& order = squad.mOrders[i];
        hash.AddTile(order.mEndPoint);
        hash.Add(order.mLineShape);
        hash.Add(order.mTarget);
        hash.Add(order.mAttack | order.mStarted << 8 | order.mAdvance << 16);
    }
    hash.Add(squad.mPathCount);
    for (u32 i = 0; i < squad.mPathCount; ++i)
    {
        hash.AddTile(squad.mPath[i]);
    }
}

void AddSquadFields(CStateSink& hash, const CCombat& combat, const CBattleSquad& squad)
{
    hash.Add(combat.GetSquadRef(squad.mTarget));
    hash.Add(combat.GetSquadRef(squad.mFireTarget));
    // Every attacker slot is added, used or not, so no count is needed.
    for (u32 i = 0; i < MAX_SQUAD_ATTACKERS; ++i)
    {
        hash.Add(combat.GetSquadRef(squad.mAttackers[i]));
        hash.Add(squad.mKillsAgainst[i]);
        hash.Add(squad.mLossesAgainst[i]);
    }
    for (s32 value : squad.mScriptValues)
    {
        hash.Add(u32(value));
    }
    hash.Add(squad.mFirstManIndex);
    hash.AddFloats(squad.mVolleyVelocity, 3);
    hash.AddTile(squad.mCurrentTile);
    hash.AddTile(squad.mPreviousTile);
    hash.AddTile(squad.mAdvanceTile);
    hash.AddFloats(squad.mPosition, 2);
    hash.AddFloat(squad.mFacing);
    hash.AddFloat(squad.mAimFacing);
    hash.AddFloats(squad.mAimPoint, 2);
    // The order of this list is the order of the words. Signed fields need the cast because a
    // braced list does not allow narrowing.
    for (u32 value : {squad.mNumUnits,
                      squad.mSide,
                      squad.mTemplate,
                      squad.mExperience,
                      squad.mPrevAttackerCount,
                      squad.mNearbyEnemies,
                      squad.mBlockedTicks,
                      squad.mAggression,
                      squad.mReformCountdown,
                      squad.mRallyCounter,
                      squad.mRalliesUsed,
                      squad.mState,
                      squad.mDead,
                      squad.mKills,
                      squad.mWaiting,
                      squad.mLastFiredOnTick,
                      u32(squad.mMorale),
                      u32(squad.mMaxMorale),
                      u32(squad.mStamina),
                      u32(squad.mPrimaryAttacker),
                      u32(squad.mAnimVariant),
                      u32(squad.mWalkStartRange)})
    {
        hash.Add(value);
    }
    for (u32 i = 0; i < TRAMPLE_STATE_COUNT; ++i)
    {
        hash.Add(u32(squad.mTrample[i]));
        hash.Add(u32(squad.mTrampleAvoid[i]));
    }
    // A flag's place here is its bit below. GetSoundKind clears mClashTrigger and mShotFlag, so
    // this word can differ before and after UpdateSquadSounds.
    const bool flags[] = {squad.mDeployed,
                          squad.mDestroyed,
                          squad.mFlanked,
                          squad.mFlanking,
                          squad.mRunning,
                          squad.mRoutedOffMap,
                          squad.mRemoved,
                          squad.mMayShoot,
                          squad.mPriorityMove,
                          squad.mSkirmish,
                          squad.mComputerControlled,
                          squad.mClashTrigger,
                          squad.mAdvancePending,
                          squad.mAutomaticOrder,
                          squad.mExhausted,
                          squad.mShotFlag,
                          squad.mPlacedByScenario,
                          squad.mHasWavered};
    u32 bits = 0;
    // sizeof gives the number of flags only because a bool takes one byte. A squad that is just
    // destroyed and running gives bits 1 and 4, or 0x12. One word has room for 32 flags; a further
    // one would need a second word.
    for (u32 i = 0; i < sizeof(flags); ++i)
    {
        bits |= u32(flags[i]) << i;
    }
    hash.Add(bits);
    hash.AddFloat(squad.mWalkStep);
    hash.AddFloat(squad.mRunStep);
}
