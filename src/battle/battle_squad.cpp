// The battle squad's record, its order queue and its small queries.
#include "battle/battle_squad.h"

#include "battle/combat.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "gamedata/stats.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

#include <cstring>

// Builds a squad's blank record, keeps its queue of orders and answers cheap questions about its
// men, attackers and range. The constructor leaves mNumUnits at 0 and mArmySquad null, so both
// must be filled in before the men are counted or the missile range is asked. Orders join at the
// tail of mOrders and mOrderCount bounds the valid ones; clearing keeps order 0, the squad's own
// place. The attacker queries read the slots that the melee code fills.
CBattleSquad::CBattleSquad(s32 animVariant)
{
    // Every field starts at zero: no orders, no attackers, ordered, not running.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    for (CUnit& man : mUnits)
    {
        man.mTurnRate = UNIT_START_TURN_RATE;
    }
    mAnimVariant = animVariant;
    mStamina = gTweaks[eTweakStamina];
    // Zero would be a real value for these two: a shot at tick 0 and attacker slot 0. Like the
    // other defaults, they must follow the memset, which would wipe them.
    mLastFiredOnTick = NEVER_FIRED_ON;
    mPrimaryAttacker = NO_PRIMARY_ATTACKER;
    mMayShoot = true;
    mAggression = eAggressionReactive;
    mWalkStep = SQUAD_START_STEP;
    mRunStep = SQUAD_START_STEP;
    // Each man starts with his own formation cell; LayOutFormation looks the cell up through this
    // table.
    for (u32 i = 0; i < MAX_UNITS_IN_SQUAD; ++i)
    {
        mSlotOrder[i] = i;
    }
}

SSquadOrder& CBattleSquad::GetOrder(u32 index)
{
    // clang-format off
    VASSERT(index<MAX_ORDERS_IN_SQUAD);
    // clang-format on
    return mOrders[index];
}

const SSquadOrder& CBattleSquad::GetOrderConst(u32 index) const
{
    // clang-format off
    VASSERT(index<MAX_ORDERS_IN_SQUAD);
    // clang-format on
    return mOrders[index];
}

// Closes the gap so that the sequence is kept: with 4 orders, removing order 1 moves orders 2 and
// 3 down to 1 and 2. A reference from GetOrder to a moved place then shows another order. An index
// past the end is ignored.
void CBattleSquad::RemoveOrder(u32 index)
{
    if (index >= mOrderCount)
    {
        return;
    }
    --mOrderCount;
    for (u32 i = index; i < mOrderCount; ++i)
    {
        mOrders[i] = mOrders[i + 1];
    }
}

void CBattleSquad::ClearOrders()
{
    if (mOrderCount > 1)
    {
        mOrderCount = 1;
    }
    mPriorityMove = false;
    mPathCount = 0;
    mAutomaticOrder = false;
}

void CBattleSquad::AddMoveOrder(const STilePoint& tile, bool priority)
{
    // A tile off the grid (from a script or a peer) is refused as a full queue refuses one.
    if (IsFixed() || !gCombat->IsValidTile(tile))
    {
        return;
    }
    // The flag belongs to the squad and not to the order, so the latest call decides it for the
    // whole queue.
    mPriorityMove = priority;
    if (mOrderCount < MAX_ORDERS_IN_SQUAD)
    {
        SSquadOrder order;
        order.mEndPoint = tile;
        mOrders[mOrderCount++] = order;
    }
}

void CBattleSquad::AddAdvanceOrder(const STilePoint& tile, bool priority)
{
    const u32 before = mOrderCount;
    AddMoveOrder(tile, priority);
    // AddMoveOrder may refuse the order without saying so. Without this test the advance mark
    // would land on an older order.
    if (mOrderCount > before)
    {
        mOrders[mOrderCount - 1].mAdvance = 1;
    }
}

bool CBattleSquad::CanShoot() const
{
    return mMayShoot && GetTemplate()->mCanShoot;
}

bool CBattleSquad::IsDefensive() const
{
    return GetTemplate()->mDefensive && mAggression != eAggressionAggressive;
}

bool CBattleSquad::IsAggressionLocked() const
{
    return GetTemplate()->mIsCavalry && !mHasWavered;
}

u32 CBattleSquad::CountMovingMen() const
{
    u32 count = 0;
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        count += mUnits[i].IsAlive() && mUnits[i].mMoving ? 1 : 0;
    }
    return count;
}

bool CBattleSquad::IsAnyManFighting() const
{
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        if (mUnits[i].IsAlive() && mUnits[i].mEngaged)
        {
            return true;
        }
    }
    return false;
}

u32 CBattleSquad::GetAttackerCount() const
{
    u32 count = 0;
    for (const CBattleSquad* attacker : mAttackers)
    {
        count += attacker != nullptr ? 1 : 0;
    }
    return count;
}

// With a squad given, true unless this squad is its primary attacker: if B came to A first and C
// second, C flanks A and B does not. With null, asks whether this squad flanks at least one of its
// own attackers.
bool CBattleSquad::IsFlanking(const CBattleSquad* other) const
{
    if (other != nullptr)
    {
        return other->mPrimaryAttacker == NO_PRIMARY_ATTACKER ||
               other->mAttackers[other->mPrimaryAttacker] != this;
    }
    for (const CBattleSquad* attacker : mAttackers)
    {
        if (attacker != nullptr && IsFlanking(attacker))
        {
            return true;
        }
    }
    return false;
}

float CBattleSquad::GetMissileRange() const
{
    return float(mArmySquad->GetStat(eStatMaxRange)) * RANGE_SQUARES_PER_STAT;
}

bool CBattleSquad::IsWithinRange(const float point[2]) const
{
    const float d[2] = {point[0] - mPosition[0], point[1] - mPosition[1]};
    // A range stat of 3 gives 24 squares, so a point 24.05 away is still in range and one 24.2
    // away is not.
    return Length2(d) - GetMissileRange() < IN_RANGE_MARGIN;
}

CBattleSquad* CBattleSquad::GetOrderTarget(u32 index) const
{
    return gCombat->GetSquadFromRef(GetOrderConst(index).mTarget);
}

CUnit* CBattleSquad::FindNearestMan(float x, float y)
{
    CUnit* nearest = nullptr;
    float best = 0;
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        CUnit& man = mUnits[i];
        if (!man.IsAlive())
        {
            continue;
        }
        const float dx = man.mPosition[0] - x;
        const float dy = man.mPosition[1] - y;
        // Squared distances sort as the distances do, so no root is needed.
        const float distance = dx * dx + dy * dy;
        if (nearest == nullptr || distance < best)
        {
            nearest = &man;
            best = distance;
        }
    }
    return nearest;
}
