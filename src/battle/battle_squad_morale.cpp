// A squad's morale: its recovery, the support a general's squad draws from its neighbours, the
// losses that spread to friends when a squad routs or a general falls, the states ordered, shaken
// and routed with the cries that go with them, the routing movement toward the map's edge, and
// the two kinds of rally. The squad update (battle_squad_update.cpp) runs these in its order.
#include "battle/battle_squad.h"

#include "battle/a_star.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/path_tiles.h"
#include "gamedata/army.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/fast_math.h"
#include "kernel/tweak.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr s32 PERCENT = 100;
constexpr u32 MOST_EDGE_TILES = 4 * ASTAR_MAX_SIDE;
constexpr u32 CRY_COUNT_MASK = 3;  // one to four men cry out
constexpr u32 BOXED_KILL_MASK = 3; // a boxed-in squad loses a man one update in four
constexpr s32 RECOVERY_TICKS = 60; // of morale recovery granted to a squad with no way out

// The four edges of the order-tile grid, as runs of tiles in increasing coordinate.
enum eEdge
{
    eEdgeRight,
    eEdgeTop,
    eEdgeBottom,
    eEdgeLeft,
};

// The edges in the order a squad fleeing along a direction looks at them: the one it points to
// first, the opposite one last.
void EdgeOrder(const float direction[2], eEdge order[4])
{
    static const eEdge ORDERS[4][4] = {{eEdgeRight, eEdgeTop, eEdgeBottom, eEdgeLeft},
                                       {eEdgeLeft, eEdgeTop, eEdgeBottom, eEdgeRight},
                                       {eEdgeBottom, eEdgeLeft, eEdgeRight, eEdgeTop},
                                       {eEdgeTop, eEdgeLeft, eEdgeRight, eEdgeBottom}};
    const u32 which = direction[0] > 0 ? 0 : (direction[0] < 0 ? 1 : (direction[1] > 0 ? 2 : 3));
    for (u32 i = 0; i < 4; ++i)
    {
        order[i] = ORDERS[which][i];
    }
}

// Writes the tiles of an edge into the scratch; gives their count.
u32 FillEdge(eEdge edge, s32 width, s32 height, STilePoint* tiles)
{
    const bool across = edge == eEdgeTop || edge == eEdgeBottom;
    const s32 count = across ? width : height;
    for (s32 i = 0; i < count; ++i)
    {
        switch (edge)
        {
        case eEdgeRight:
            tiles[i] = {width - 1, i};
            break;
        case eEdgeTop:
            tiles[i] = {i, 0};
            break;
        case eEdgeBottom:
            tiles[i] = {i, height - 1};
            break;
        case eEdgeLeft:
            tiles[i] = {0, i};
            break;
        }
    }
    return u32(count);
}

// The fewest tiles a path from one tile to another can hold, as the path buffer keeps it: the
// straight "L" between them, or a full buffer.
u32 FewestPathTiles(const STilePoint& from, const STilePoint& to)
{
    if (from == to)
    {
        return 0;
    }
    const s32 dx = to.x > from.x ? to.x - from.x : from.x - to.x;
    const s32 dy = to.y > from.y ? to.y - from.y : from.y - to.y;
    const u32 tiles = u32(dx + dy) + 1;
    return tiles < MAX_PATH_TILES ? tiles : MAX_PATH_TILES;
}

// How far from the retreat the way toward the tile leads: 1 straight along it, 3 against it.
float LeadToward(const STilePoint& from, const STilePoint& tile, const float direction[2])
{
    float u[2] = {float(tile.x - from.x), float(tile.y - from.y)};
    Normalise2(u);
    return 2.0f - (u[0] * direction[0] + u[1] * direction[1]);
}

// The way out among the edge tiles first to end of the list: of the clear tiles whose path
// crosses no tile another squad holds among the tiles the path buffer keeps, the lowest score
// (the lead squared times the path's tiles), then the first in the list. An edge tile that no
// way round the held tiles reaches is reached only through one, and when those ways reach fewer
// tiles than the buffer keeps, the path's first held tile lies within it: such a tile is not
// searched. (A line of tiles cut short by the buffer ends short of the edge, so its search runs.)
// A path of four-way steps holds at least the tiles of the straight "L" to its end, up to the
// buffer, so the tiles are searched in the order of that least score, and the search ends at the
// first tile that cannot win even so.
bool SearchWayOut(const CBattleSquad* squad, const STilePoint* tiles, u32 first, u32 end,
                  const float direction[2], bool fewReached, STilePoint* best)
{
    CCombat* combat = gCombat;
    const STilePoint from = squad->mCurrentTile;
    // Each tile as the bits of its least score (never negative) above its place in the list,
    // which sort as numbers in the order of the search.
    u64 order[MOST_EDGE_TILES];
    u32 count = 0;
    for (u32 i = first; i < end; ++i)
    {
        const STilePoint tile = tiles[i];
        if (!combat->IsTileClear(tile))
        {
            continue;
        }
        const u32 fewest = FewestPathTiles(from, tile);
        if (fewReached && fewest < MAX_PATH_TILES && !combat->IsTileReachedAvoidingSquads(tile))
        {
            continue;
        }
        const float lead = LeadToward(from, tile, direction);
        const float least = lead * lead * float(fewest);
        u32 bits;
        std::memcpy(&bits, &least, sizeof(bits));
        order[count++] = u64(bits) << 32 | i;
    }
    std::sort(order, order + count);
    bool found = false;
    float bestScore = 0;
    u32 bestPlace = 0;
    for (u32 k = 0; k < count; ++k)
    {
        const u32 place = u32(order[k]);
        const u32 bits = u32(order[k] >> 32);
        float least;
        std::memcpy(&least, &bits, sizeof(least));
        if (found && least > bestScore)
        {
            break;
        }
        if (found && least == bestScore && place > bestPlace)
        {
            continue;
        }
        const STilePoint tile = tiles[place];
        LineOfTiles(from, tile, 0);
        if ((combat->FindPath(squad) & CCombat::PATH_NOT_FOUND) != 0)
        {
            continue;
        }
        bool held = false;
        for (u32 p = 0; p < gPathTileCount && !held; ++p)
        {
            const CBattleSquad* holder = combat->GetSquadHolding(gPathTiles[p]);
            held = holder != nullptr && holder != squad;
        }
        if (held)
        {
            continue;
        }
        const float lead = LeadToward(from, tile, direction);
        const float score = lead * lead * float(gPathTileCount);
        if (!found || score < bestScore || (score == bestScore && place < bestPlace))
        {
            *best = tile;
            bestScore = score;
            bestPlace = place;
            found = true;
        }
    }
    return found;
}

s32 NotBelowZero(s32 value)
{
    return value < 0 ? 0 : value;
}
} // namespace

s32 CBattleSquad::GetMoralePercent() const
{
    const s64 stat = mArmySquad->GetStat(eStatMorale);
    return stat == 0 ? 0 : s32(s64(mMorale) * PERCENT / stat);
}

s32 CBattleSquad::GetSupportBonus(u32 distance) const
{
    if (!GetTemplate()->mIsGeneral)
    {
        return 0;
    }
    s32 bonus = 0;
    VisitNeighbours(distance,
                    [&](const CBattleSquad* other)
                    {
                        if (other->mSide == mSide && !other->IsRouted() && !other->mDestroyed &&
                            !other->mRemoved)
                        {
                            bonus += other->mArmySquad->GetStat(eStatRaiseMorale);
                        }
                    });
    return bonus;
}

void CBattleSquad::ApplyMoraleImpact(u32 distance, s32 amount) const
{
    VisitNeighbours(distance,
                    [&](CBattleSquad* other)
                    {
                        if (other->mSide == mSide)
                        {
                            other->mMorale = NotBelowZero(other->mMorale - amount);
                        }
                    });
}

void CBattleSquad::RecoverMorale()
{
    if (mMorale < mMaxMorale)
    {
        mMorale +=
            gTweaks[eTweakMoraleDelta] + GetSupportBonus(u32(gTweaks[eTweakMoraleBonusDistance]));
        mMorale = mMorale > mMaxMorale ? mMaxMorale : mMorale;
    }
    else if (mMorale > mMaxMorale)
    {
        mMorale -= gTweaks[eTweakMoraleDelta];
        mMorale = mMorale < mMaxMorale ? mMaxMorale : mMorale;
    }
}

void CBattleSquad::CryOut()
{
    u32 count = (CCombat::Random() & CRY_COUNT_MASK) + 1;
    const u32 living = CountLivingMen();
    for (u32 i = 0; i < mNumUnits && count > 0; ++i)
    {
        CUnit& man = mUnits[i];
        if (!man.IsAlive())
        {
            continue;
        }
        if (living > count && (CCombat::Random() & 1) == 0)
        {
            continue;
        }
        PlaySampleAt(eSoundRout, man.mPosition);
        --count;
    }
}

s32 CBattleSquad::SetCombatState(u32 state)
{
    if (mDestroyed || mRemoved)
    {
        return 0;
    }
    if ((state == eSquadShaken || state == eSquadRouted) && HasLivingMan())
    {
        if (state == eSquadRouted)
        {
            mWaiting = 0;
        }
        CryOut();
    }
    s32 result = 0;
    switch (state)
    {
    case eSquadOrdered:
        if (IsRouted())
        {
            ClearOrders();
        }
        break;
    case eSquadShaken:
        mHasWavered = true;
        if (IsRouted())
        {
            ClearOrders();
        }
        else if (mState == eSquadOrdered)
        {
            gCombat->AddEvent(eEventSquadShaken, this, nullptr, 0);
        }
        break;
    case eSquadRouted:
        mHasWavered = true;
        if (mState == eSquadOrdered || mState == eSquadShaken)
        {
            result = Rout();
            if (result != -1)
            {
                gCombat->AddEvent(eEventSquadRouted, this, nullptr, 0);
                ApplyMoraleImpact(u32(gTweaks[eTweakMoraleRoutImpactDistance]),
                                  gTweaks[eTweakMoraleRoutImpact]);
            }
        }
        break;
    default:
        break;
    }
    mState = state;
    return result;
}

void CBattleSquad::TestMorale(s32 percent)
{
    if (percent < gTweaks[eTweakMoraleRoutPerc] && !IsRouted() && !mDestroyed && !mRemoved)
    {
        if (mNumUnits > mDead)
        {
            mWaiting = 0;
            CryOut();
        }
        mHasWavered = true;
        if ((mState == eSquadOrdered || mState == eSquadShaken) && Rout() != -1)
        {
            gCombat->AddEvent(eEventSquadRouted, this, nullptr, 0);
            ApplyMoraleImpact(u32(gTweaks[eTweakMoraleRoutImpactDistance]),
                              gTweaks[eTweakMoraleRoutImpact]);
        }
        mState = eSquadRouted;
    }
    else if (percent < gTweaks[eTweakMoraleShakenPerc] && mState == eSquadOrdered)
    {
        SetCombatState(eSquadShaken);
    }
}

void CBattleSquad::Rally(s32 percent)
{
    const u32 limit = u32(gTweaks[eTweakRallyLimit]);
    if (IsRouted())
    {
        ++mRallyCounter;
        if (mRallyCounter >= limit && mRalliesUsed < u32(gTweaks[eTweakRallyChances]) &&
            percent >= gTweaks[eTweakMoraleRoutPerc])
        {
            ++mRalliesUsed;
            SetCombatState(eSquadShaken);
        }
    }
    else if (mState == eSquadShaken)
    {
        ++mRallyCounter;
        if (mRallyCounter >= limit && percent >= gTweaks[eTweakMoraleShakenPerc] && !mDestroyed &&
            !mRemoved)
        {
            mState = eSquadOrdered;
        }
    }
    else
    {
        mRallyCounter = 0;
    }
    ReactToNearbyEnemy();
}

bool CBattleSquad::FindWayOut(STilePoint* best)
{
    CCombat* combat = gCombat;
    const s32 width = combat->mBattleMap->GetOrderTileWidth();
    const s32 height = combat->mBattleMap->GetOrderTileHeight();
    const float* retreat = combat->mRetreatDirection;
    const float direction[2] = {mSide == 1 ? retreat[0] : -retreat[0],
                                mSide == 1 ? retreat[1] : -retreat[1]};
    eEdge edges[4];
    EdgeOrder(direction, edges);
    u32 runEnds[4];
    u32 count = 0;
    for (u32 e = 0; e < 4; ++e)
    {
        count += FillEdge(edges[e], width, height, combat->mPathScratch + count);
        runEnds[e] = count;
    }
    // The edge the squad flees to first; only without a way out there, the other three alike.
    combat->MarkTilesReachedAvoidingSquads(this);
    const bool fewReached = combat->mReachedCount < MAX_PATH_TILES;
    return SearchWayOut(this, combat->mPathScratch, 0, runEnds[0], direction, fewReached, best) ||
           SearchWayOut(this, combat->mPathScratch, runEnds[0], runEnds[3], direction, fewReached,
                        best);
}

void CBattleSquad::LeaveMelee(u32 attackers)
{
    for (u32 i = 0; i < mNumUnits; ++i)
    {
        mUnits[i].mTarget = nullptr;
        mUnits[i].mEngaged = 0;
    }
    CBattleSquad* slots[MAX_SQUAD_ATTACKERS];
    for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
    {
        slots[slot] = mAttackers[slot];
    }
    for (CBattleSquad* attacker : slots)
    {
        if (attacker != nullptr)
        {
            attacker->RemoveAttacker(this, attackers == 1);
            RemoveAttacker(attacker, false);
        }
    }
}

s32 CBattleSquad::Rout()
{
    if (IsFixed())
    {
        return 1;
    }
    mAdvancePending = false;
    const u32 attackers = GetAttackerCount();
    if (gCombat->IsEdgeTile(mCurrentTile))
    {
        ClearOrders();
        AddMoveOrder(mCurrentTile, false);
    }
    else if (!gCombat->HasClearNeighbourTile(mCurrentTile))
    {
        // Boxed in: now and then a man falls in the press.
        if ((CCombat::Random() & BOXED_KILL_MASK) != 0 || mNumUnits == 0)
        {
            return -1;
        }
        const u32 k = CCombat::Random() % mNumUnits;
        for (u32 step = 1; step <= mNumUnits; ++step)
        {
            CUnit& man = mUnits[(k + step) % mNumUnits];
            if (man.IsAlive())
            {
                man.Kill(nullptr, 0, 0, false);
                break;
            }
        }
        return -1;
    }
    else
    {
        STilePoint best = mCurrentTile;
        if (!FindWayOut(&best))
        {
            // Nowhere to run: the squad stands and recovers somewhat.
            const s32 recovered =
                mArmySquad->GetStat(eStatMorale) * gTweaks[eTweakMoraleShakenPerc] / PERCENT +
                RECOVERY_TICKS * gTweaks[eTweakMoraleDelta];
            mMorale = recovered > mMaxMorale ? mMaxMorale : recovered;
            if (IsRouted())
            {
                SetCombatState(eSquadShaken);
            }
            return -1;
        }
        ClearOrders();
        AddMoveOrder(best, false);
    }
    LeaveMelee(attackers);
    return 1;
}
