// A squad's movement along order tiles: its order queue, the path to order 1's end tile, the step
// into the next tile of the path, the walk of its reference point to that tile's centre, running
// and tiring, and leaving the map when it flees over an edge.
#include "battle/battle_squad.h"

#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "battle/path_tiles.h"
#include "gamedata/army.h"
#include "gamedata/stats.h"
#include "kernel/fast_math.h"
#include "kernel/tweak.h"

// Orders become tiles and tiles become steps in two separate stages. UpdateMovement lets
// ProcessOrders turn order 1 into mPath, then claims the next tile through StepIntoTile while
// mPosition stays behind. TurnAndStep closes that gap until ArriveAtAimPoint drops the reached
// entry and clears mStarted, so that the path is sought afresh from the new tile. Order 0 holds
// the tile the squad is on and order 1 the order being carried out, so a count of 1 means there is
// nowhere to go.
void CBattleSquad::UpdateMovement()
{
    if (mDestroyed || mRemoved)
    {
        return;
    }
    // A priority move overrides the wait, but not attackers: a squad that had some stays where it
    // is.
    if ((mWaiting > 0 && !mPriorityMove) || mPrevAttackerCount != 0)
    {
        return;
    }
    ProcessOrders();
    // The first entry stays in the path after the squad has claimed its tile, so equality here
    // means the walk to it is still under way.
    if (mPathCount == 0 || mPath[0] == mCurrentTile)
    {
        return;
    }
    const STilePoint next = mPath[0];
    if (!gCombat->CanStepBetweenTiles(mCurrentTile, next))
    {
        return;
    }
    if (gCombat->IsTileClear(next))
    {
        mBlockedTicks = 0;
        StepIntoTile(next);
        return;
    }
    CBattleSquad* holder = gCombat->GetSquadHolding(next);
    if (IsRouted())
    {
        // Blocked on its way out: it looks for another way.
        Rout();
        return;
    }
    if (gCombat->GetSquadOnTile(next)->mSide != mSide)
    {
        Engage(holder, this, true);
        mBlockedTicks = 0;
        return;
    }
    if (mOrderCount > 1 && mOrders[1].mAdvance)
    {
        ClearOrders();
        return;
    }
    // The count is tested before it grows, so a mask of 7 would match at 7, 15 and 23 blocked
    // ticks. Clearing mStarted makes ProcessOrders seek a new path on its next run.
    if ((mBlockedTicks & BLOCKED_REPATH_MASK) == BLOCKED_REPATH_MASK && mOrderCount > 1)
    {
        mOrders[1].mStarted = 0;
    }
    // Only an order the squad gave itself, as ChooseTarget does, is abandoned for being blocked
    // too long.
    if ((mBlockedTicks & BLOCKED_GIVE_UP_MASK) == BLOCKED_GIVE_UP_MASK && mAutomaticOrder)
    {
        ClearOrders();
    }
    ++mBlockedTicks;
}

void CBattleSquad::ProcessOrders()
{
    if (mOrderCount <= 1)
    {
        return;
    }
    float centre[2];
    GetTileCentre(mCurrentTile, centre);
    const bool atCentre = PointsEqual(mPosition, centre);
    if (mOrders[1].mEndPoint == mCurrentTile && atCentre)
    {
        RemoveOrder(1);
    }
    DropOrdersOffTheGrid();
    if (mOrderCount <= 1 || mOrders[1].mStarted)
    {
        return;
    }
    // Orders start only at a tile centre, except for a squad in flight.
    if (!IsRouted() && !atCentre)
    {
        return;
    }
    CBattleSquad* target = GetOrderTarget(1);
    // A shooter already in range needs no march: the order gives way to a fire target, and the
    // count test below then ends the call.
    if (CanShoot() && mOrders[1].mAttack && target != nullptr && IsWithinRange(target->mPosition))
    {
        ClearOrders();
        mFireTarget = target;
    }
    if (mOrderCount <= 1)
    {
        return;
    }
    SSquadOrder& order = mOrders[1];
    order.mStarted = 1;
    if (order.mAttack && target != nullptr && !target->mDestroyed)
    {
        // The target may have moved since the order was given. As each arrival restarts the order,
        // the chase is corrected tile by tile.
        order.mEndPoint = target->mCurrentTile;
    }
    SetOrderAndPath(order, mPriorityMove);
}

void CBattleSquad::DropOrdersOffTheGrid()
{
    // Orders that arrive whole (a peer's, a replay's) are checked here, before a path is sought
    // to them; an attack finds its way by its target's tile.
    while (mOrderCount > 1 && !gCombat->IsValidTile(mOrders[1].mEndPoint))
    {
        const CBattleSquad* target = GetOrderTarget(1);
        // Such an order may keep its bad end tile because ProcessOrders overwrites it, under this
        // same condition, before seeking a path.
        if (mOrders[1].mAttack && target != nullptr && !target->mDestroyed)
        {
            return;
        }
        RemoveOrder(1);
    }
}

void CBattleSquad::SetOrderAndPath(const SSquadOrder& order, bool priority)
{
    if (IsFixed())
    {
        return;
    }
    mPriorityMove = priority;
    mOrders[0] = order;
    mOrders[0].mEndPoint = mCurrentTile;
    // The path search works in the shared gPathTiles, which the next search by any squad
    // overwrites, hence the copy into mPath.
    LineOfTiles(mCurrentTile, order.mEndPoint, order.mLineShape);
    gCombat->FindPath(this);
    // The squad's own tile is left out, or UpdateMovement would take it for a walk in progress: a
    // path of current, A, B is kept as A, B.
    u32 first = gPathTileCount > 0 && gPathTiles[0] == mCurrentTile ? 1 : 0;
    mPathCount = 0;
    for (u32 i = first; i < gPathTileCount; ++i)
    {
        mPath[mPathCount++] = gPathTiles[i];
    }
}

void CBattleSquad::StepIntoTile(const STilePoint& tile)
{
    if (IsFixed())
    {
        return;
    }
    // The old tile is given up while mCurrentTile still names it; only then is the new one taken.
    gCombat->LeaveTile(mCurrentTile, this);
    mPreviousTile = mCurrentTile;
    mCurrentTile = tile;
    gCombat->EnterTile(tile, this);
    mOrders[0].mEndPoint = tile;
    float centre[2];
    GetTileCentre(tile, centre);
    FaceTowards(centre);
}

void CBattleSquad::UpdateAutoRun()
{
    if (!mSkirmish)
    {
        return;
    }
    if (mLastFiredOnTick < gCombat->mTick)
    {
        mRunning = true;
    }
    const CBattleSquad* enemy = FindNearestEnemySquad();
    if (enemy != nullptr)
    {
        const float dx = enemy->mPosition[0] - mPosition[0];
        const float dy = enemy->mPosition[1] - mPosition[1];
        const float distance = float(gTweaks[eTweakSkirmishRunDistance]);
        if (dx * dx + dy * dy < distance * distance)
        {
            mRunning = true;
        }
    }
}

void CBattleSquad::LeaveMapIfRouted()
{
    // Setting mDestroyed below makes this happen once, though both TurnAndStep and
    // ArriveAtAimPoint call it.
    if (mDestroyed || !IsRouted() || !gCombat->IsEdgeTile(mCurrentTile))
    {
        return;
    }
    mRoutedOffMap = true;
    mDestroyed = true;
    KillAllMenAtOnce();
    gCombat->LeaveTile(mCurrentTile, this);
    gCombat->RemoveAttackerFromAll(this);
    gCombat->AddEvent(eEventSquadLeftMap, this, nullptr, 0);
}

// Compares squared distances, which order alike without a root. Routed enemies count, the first in
// the list wins a tie, and the result is null when all are destroyed.
CBattleSquad* CBattleSquad::FindNearestEnemySquad() const
{
    const u32 enemySide = 1 - mSide;
    CBattleSquad* nearest = nullptr;
    float best = 0;
    for (u32 i = 0; i < gCombat->mSquadCount[enemySide]; ++i)
    {
        CBattleSquad* enemy = gCombat->mSquad[enemySide][i];
        if (enemy->mDestroyed)
        {
            continue;
        }
        const float dx = enemy->mPosition[0] - mPosition[0];
        const float dy = enemy->mPosition[1] - mPosition[1];
        const float distance = dx * dx + dy * dy;
        if (nearest == nullptr || distance < best)
        {
            nearest = enemy;
            best = distance;
        }
    }
    return nearest;
}

void CBattleSquad::ArriveAtAimPoint()
{
    // Landing exactly on the point, not near it, keeps rounding errors from building up from tile
    // to tile.
    mPosition[0] = mAimPoint[0];
    mPosition[1] = mAimPoint[1];
    if (mPathCount > 0)
    {
        for (u32 i = 1; i < mPathCount; ++i)
        {
            mPath[i - 1] = mPath[i];
        }
        --mPathCount;
        if (mPathCount == 0)
        {
            mPriorityMove = false;
        }
        const CBattleSquad* enemy = IsInMelee() ? nullptr : FindNearestEnemySquad();
        // Two squads at the same point give no direction to normalise, so the facing is left
        // alone.
        if (enemy != nullptr && !PointsEqual(enemy->mPosition, mPosition))
        {
            float toward[2] = {enemy->mPosition[0] - mPosition[0],
                               enemy->mPosition[1] - mPosition[1]};
            Normalise2(toward);
            mAimFacing = FacingFromDirection(toward);
        }
    }
    LeaveMapIfRouted();
    if (mOrderCount > 1)
    {
        mOrders[1].mStarted = 0;
    }
}

// Returns true unless the squad is running with ground still to cover; a fixed squad or one at its
// aim point counts as resting.
bool CBattleSquad::TurnAndStep()
{
    if (IsFixed())
    {
        mAimFacing = mFacing;
        return true;
    }
    mFacing = mAimFacing;
    if (PointsEqual(mPosition, mAimPoint))
    {
        if (mPathCount > 0 && mPath[0] == mCurrentTile)
        {
            for (u32 i = 1; i < mPathCount; ++i)
            {
                mPath[i - 1] = mPath[i];
            }
            --mPathCount;
        }
        LeaveMapIfRouted();
        return true;
    }
    const bool resting = !IsRunning();
    const float step = IsAtRunPace() ? mRunStep : mWalkStep;
    const float d[2] = {mAimPoint[0] - mPosition[0], mAimPoint[1] - mPosition[1]};
    const float length = Length2(d);
    // Stops the last step from overshooting. With 3 and 4 to go the length is 5: a step of 2 moves
    // 1.2 and 1.6, a step of 5 or more arrives.
    if (step >= length)
    {
        ArriveAtAimPoint();
        return resting;
    }
    mPosition[0] += d[0] / length * step;
    mPosition[1] += d[1] / length * step;
    return resting;
}

// Exhaustion sets in at zero and lifts only at full stamina, so a partly rested squad stays
// exhausted. With 3 left and a fatigue of 5, stamina stops at 0, not -2.
void CBattleSquad::UpdateStamina(bool resting)
{
    const s32 full = gTweaks[eTweakStamina];
    if (resting)
    {
        mStamina += gTweaks[eTweakStaminaRegen];
        if (mStamina >= full)
        {
            mStamina = full;
            mExhausted = false;
        }
        return;
    }
    mStamina -= mArmySquad->GetStat(eStatFatigue);
    if (mStamina <= 0)
    {
        mStamina = 0;
        mExhausted = true;
    }
}
