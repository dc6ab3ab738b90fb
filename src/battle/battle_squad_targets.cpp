// A squad's targets and its behaviour between orders: the choice of the best enemy squad (for a
// volley, the best in range; for a march, the nearest by path), the upkeep of the fire target at
// the end of each squad update, computer-controlled squads sending themselves against the enemy,
// and reactive or aggressive squads at rest charging an enemy beside them.
//
// Scores weigh distance by direction: an enemy straight along DirectionFromFacing of the aim
// facing counts at its distance, one the other way at twice it. A routed enemy is chosen only
// when no other qualifies.
#include "battle/battle_squad.h"

#include "battle/combat.h"
#include "battle/facing.h"
#include "battle/path_tiles.h"
#include "gamedata/squad_template.h"
#include "kernel/fast_math.h"

namespace
{
constexpr s32 PATH_PENALTY = 10;  // a path round a blocked straight line counts ten times over
constexpr u32 FEW_MOVING_MEN = 3; // a squad with fewer men moving counts as standing
constexpr s32 NO_REACTION_SCORE = 10000000;
constexpr float NEAR_TILE_CENTRE = 1.0f; // squared squares from its tile centre a squad may react
} // namespace

void CBattleSquad::TurnToward(const float point[2])
{
    if (PointsEqual(point, mPosition))
    {
        return;
    }
    float toward[2] = {point[0] - mPosition[0], point[1] - mPosition[1]};
    Normalise2(toward);
    mAimFacing = FacingFromDirection(toward);
}

bool CBattleSquad::IsEnemyTile(const STilePoint& tile) const
{
    if (!gCombat->IsValidTile(tile))
    {
        return false;
    }
    const CBattleSquad* holder = gCombat->GetSquadHolding(tile);
    return holder != nullptr && holder->mSide != mSide && !holder->IsRouted();
}

s32 CBattleSquad::GetPathCost(const STilePoint& tile, bool penalty)
{
    LineOfTiles(mCurrentTile, tile, 0);
    const u32 result = gCombat->FindPath(this);
    if ((result & CCombat::PATH_NOT_FOUND) != 0)
    {
        return -1;
    }
    const s32 cost = s32(gPathTileCount);
    return penalty && (result & CCombat::PATH_LINE_BLOCKED) != 0 ? cost * PATH_PENALTY : cost;
}

bool CBattleSquad::IsShootTargetInRange() const
{
    return mFireTarget != nullptr && IsWithinRange(mFireTarget->mPosition);
}

float CBattleSquad::GetVolleyArc() const
{
    return GetTemplate()->mBlastLength > 0 ? float(GetBlastArc()) : float(MIN_VOLLEY_ARC);
}

CBattleSquad* CBattleSquad::ChooseTarget(bool missile, bool usePathCost)
{
    float ahead[2];
    DirectionFromFacing(mAimFacing, ahead);
    Normalise2(ahead);
    const bool blasts = GetTemplate()->mBlastLength > 0;
    const u32 enemySide = 1 - mSide;
    CBattleSquad* ordered = nullptr;
    CBattleSquad* best = nullptr;
    float bestScore = 0;
    for (u32 i = 0; i < gCombat->mSquadCount[enemySide]; ++i)
    {
        CBattleSquad* enemy = gCombat->mSquad[enemySide][i];
        if (enemy->mDestroyed)
        {
            continue;
        }
        float d[2] = {enemy->mPosition[0] - mPosition[0], enemy->mPosition[1] - mPosition[1]};
        if (mOrderCount > 1 && GetOrderTarget(1) == enemy)
        {
            ordered = enemy;
        }
        float distance = Length2(d);
        Normalise2ByLength(d, distance);
        if (!missile && usePathCost)
        {
            const s32 cost = GetPathCost(enemy->mCurrentTile, true);
            if (cost < 0)
            {
                continue;
            }
            distance = float(cost);
        }
        if (missile && (!IsWithinRange(enemy->mPosition) || (blasts && !CanBlastAt(enemy))))
        {
            continue;
        }
        const float k = (Dot2(d, ahead) + 1.0f) / 2.0f;
        const float score = distance * (2.0f - k);
        const bool better = best == nullptr || (best->IsRouted() && !enemy->IsRouted()) ||
                            (best->IsRouted() == enemy->IsRouted() && score < bestScore);
        if (better)
        {
            best = enemy;
            bestScore = score;
        }
    }
    CBattleSquad* result =
        mOrderCount > 1 && mOrders[1].mAttack && ordered != nullptr ? ordered : best;
    if (result == nullptr)
    {
        return nullptr;
    }
    mTarget = result;
    if (missile && usePathCost)
    {
        mFireTarget = IsWithinRange(result->mPosition) ? result : nullptr;
    }
    else if (!missile && usePathCost)
    {
        // The log shows the condition's source text; tools match it.
        // clang-format off
        VASSERT(GetOrderCount()==1);
        // clang-format on
        SSquadOrder order;
        order.mEndPoint = result->mCurrentTile;
        mOrders[mOrderCount++] = order;
        mAutomaticOrder = true;
    }
    TurnToward(result->mPosition);
    return result;
}

void CBattleSquad::KeepFireTarget()
{
    const bool shooter = CanShoot();
    const bool blasts = GetTemplate()->mBlastLength > 0;
    if (mFireTarget != nullptr &&
        (mPathCount > 0 ||
         (CountMovingMen() > 0 && !(mOrders[0].mAttack && GetOrderTarget(0) == mFireTarget))))
    {
        mFireTarget = nullptr;
    }
    if (mFireTarget != nullptr &&
        !(IsShootTargetInRange() && !mFireTarget->mDestroyed && !mFireTarget->IsRouted() &&
          shooter && (!blasts || CanBlastAt(mFireTarget))))
    {
        mFireTarget = nullptr;
    }
    if (mOrderCount > 1 && mOrders[1].mAttack && shooter)
    {
        CBattleSquad* target = GetOrderTarget(1);
        if (target != nullptr && IsWithinRange(target->mPosition))
        {
            if (!target->mDestroyed)
            {
                mFireTarget = target;
            }
            ClearOrders();
        }
        if (mFireTarget == nullptr && mOrderCount > 1)
        {
            float centre[2];
            GetTileCentre(mOrders[1].mEndPoint, centre);
            CBattleSquad* holder = gCombat->IsValidTile(mOrders[1].mEndPoint)
                                       ? gCombat->GetSquadHolding(mOrders[1].mEndPoint)
                                       : nullptr;
            if (IsWithinRange(centre))
            {
                if (holder != nullptr && holder->mSide != mSide && !holder->mDestroyed)
                {
                    mFireTarget = holder;
                }
                else
                {
                    ClearOrders();
                }
            }
        }
    }
    if (mFireTarget != nullptr)
    {
        TurnToward(mFireTarget->mPosition);
        return;
    }
    // A squad that is gone chooses nothing more.
    if (mDestroyed || mRemoved || (mOrderCount != 1 && mWaiting == 0))
    {
        return;
    }
    if (shooter && mPathCount == 0 && CountMovingMen() < FEW_MOVING_MEN)
    {
        ChooseTarget(true, true);
    }
    // A computer-controlled shooter with nothing in range marches on the best enemy and opens
    // fire once it is in range; a squad that does not shoot chooses its enemy below, after its
    // reform countdown.
    if (shooter && mFireTarget == nullptr && mComputerControlled && mOrderCount == 1 &&
        mWaiting == 0 && !IsFixed())
    {
        CBattleSquad* target = ChooseTarget(false, true);
        if (target != nullptr)
        {
            mOrders[1].mAttack = 1;
            mOrders[1].mTarget = gCombat->GetSquadRef(target);
        }
    }
    if (!shooter && mComputerControlled && !IsRouted() && mReformCountdown == 0 && mWaiting == 0 &&
        !IsFixed() && mPrevAttackerCount == 0 && mOrderCount == 1 && mPathCount == 0 &&
        CountMovingMen() < FEW_MOVING_MEN)
    {
        ClearOrders();
        ChooseTarget(false, true);
    }
}

void CBattleSquad::ReactToNearbyEnemy()
{
    if (IsRouted() || mReformCountdown > 0 || IsFixed() || IsDefensive() || mPathCount > 0 ||
        mAggression == eAggressionPassive)
    {
        return;
    }
    float centre[2];
    GetTileCentre(mCurrentTile, centre);
    const float offset[2] = {mPosition[0] - centre[0], mPosition[1] - centre[1]};
    if (Dot2(offset, offset) > NEAR_TILE_CENTRE)
    {
        return;
    }
    const s32 reach = mAggression == eAggressionAggressive ? 2 : 1;
    float ahead[2];
    DirectionFromFacing(mFacing, ahead);
    STilePoint chosen = mCurrentTile;
    s32 bestScore = NO_REACTION_SCORE;
    bool found = false;
    for (s32 dy = -reach; dy <= reach; ++dy)
    {
        for (s32 dx = -reach; dx <= reach; ++dx)
        {
            const STilePoint tile = {mCurrentTile.x + dx, mCurrentTile.y + dy};
            if (!IsEnemyTile(tile))
            {
                continue;
            }
            const s32 cost = GetPathCost(tile, false);
            if (cost < 0 || cost > 2 * reach)
            {
                continue;
            }
            float v[2] = {float(dx), float(dy)};
            Normalise2(v);
            const s32 score = s32((Dot2(ahead, v) + 1.0f) * float(cost));
            if (score < bestScore)
            {
                bestScore = score;
                chosen = tile;
                found = true;
            }
        }
    }
    if (found)
    {
        ClearOrders();
        AddMoveOrder(chosen, false);
    }
}
