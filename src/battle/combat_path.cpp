// The path of a squad: the straight line of tiles already in the shared buffer is kept when
// nothing bars it; otherwise, and in any case for the result, an A* search over the order tiles
// round what other squads hold. Enemies can be walked into (the squad charges them at the end of
// its path) unless the mover is defensive; friends that are moving away are cheap to wait behind,
// friends that stay are dear; a routed squad treats every held tile as a wall it may still pass
// at great cost.
#include "battle/combat.h"

#include "battle/a_star.h"
#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "battle/path_tiles.h"

#include <cstring>

namespace
{
// The ticks a squad waits behind moving friends before it counts them as standing.
constexpr u32 PATIENT_BLOCKED_TICKS = 300;
} // namespace

bool CCombat::IsStraightLineBlocked(const CBattleSquad* mover) const
{
    for (u32 i = 0; i + 1 < gPathTileCount; ++i)
    {
        if (!CanStepBetweenTiles(gPathTiles[i], gPathTiles[i + 1]))
        {
            return true;
        }
        const CBattleSquad* holder = GetSquadHolding(gPathTiles[i]);
        if (holder != nullptr && !holder->mDestroyed && holder != mover &&
            (holder->mSide == mover->mSide || mover->IsRouted()))
        {
            return true;
        }
    }
    return false;
}

void CCombat::BuildBlockingMap(const CBattleSquad* mover)
{
    const s32 width = mBattleMap->GetOrderTileWidth();
    const s32 height = mBattleMap->GetOrderTileHeight();
    const STilePoint first = gPathTiles[0];
    const STilePoint last = gPathTiles[gPathTileCount - 1];
    for (s32 y = 0; y < height; ++y)
    {
        for (s32 x = 0; x < width; ++x)
        {
            const s32 index = y * width + x;
            mBlockingMap[index] = mBattleMap->mPassability[index];
            const SBattleSquadSlot* slot = mBattleMap->mOrderTiles[index].squad;
            const STilePoint tile = {x, y};
            if (slot == nullptr || tile == first || tile == last)
            {
                continue;
            }
            const CBattleSquad* holder = GetSquadHolding(tile);
            if (holder == nullptr || holder->mDestroyed || holder == mover)
            {
                continue;
            }
            if (mover->IsRouted())
            {
                mBlockingMap[index] |= BLOCK_HARD;
            }
            else if (holder->mSide != mover->mSide && !mover->IsDefensive())
            {
                // An enemy in the way is walked into, which starts a melee.
            }
            else if (holder->mPathCount > 0 && mover->mBlockedTicks < PATIENT_BLOCKED_TICKS)
            {
                mBlockingMap[index] |= BLOCK_SOFT;
            }
            else
            {
                mBlockingMap[index] |= BLOCK_HARD;
            }
        }
    }
}

void CCombat::MarkTilesReachedAvoidingSquads(const CBattleSquad* mover)
{
    const s32 width = mBattleMap->GetOrderTileWidth();
    const s32 height = mBattleMap->GetOrderTileHeight();
    static_assert(ASTAR_MAX_SIDE * ASTAR_MAX_SIDE <= 0x10000, "a tile's index fits the queue");
    memset(mReachedMap, 0, size_t(width) * size_t(height));
    const STilePoint start = mover->mCurrentTile;
    u32 count = 0;
    if (IsValidTile(start))
    {
        mReachedMap[start.y * width + start.x] = 1;
        mReachQueue[count++] = u16(start.y * width + start.x);
    }
    // The flood reads the grid's arrays straight: every step's tile is checked against the grid
    // before its index is taken.
    const u8* passability = mBattleMap->mPassability;
    const SOrderTile* tiles = mBattleMap->mOrderTiles;
    for (u32 next = 0; next < count; ++next)
    {
        const s32 index = mReachQueue[next];
        const STilePoint from = {index % width, index / width};
        const u8 bars = passability[index];
        for (const SGridStep& step : GRID_STEPS)
        {
            const STilePoint to = {from.x + step.dx, from.y + step.dy};
            if ((bars & step.bar) != 0 || to.x < 0 || to.y < 0 || to.x >= width || to.y >= height)
            {
                continue;
            }
            const s32 at = to.y * width + to.x;
            if (mReachedMap[at] != 0)
            {
                continue;
            }
            const SBattleSquadSlot* slot = tiles[at].squad;
            const CBattleSquad* holder = slot != nullptr ? slot->squad : nullptr;
            if (holder != nullptr && holder != mover)
            {
                continue;
            }
            mReachedMap[at] = 1;
            mReachQueue[count++] = u16(at);
        }
    }
    mReachedCount = count;
}

bool CCombat::IsTileReachedAvoidingSquads(const STilePoint& tile) const
{
    return mReachedMap[tile.y * mBattleMap->GetOrderTileWidth() + tile.x] != 0;
}

u32 CCombat::FindPath(const CBattleSquad* mover)
{
    if (gPathTileCount == 0)
    {
        return 0;
    }
    u32 result = IsStraightLineBlocked(mover) ? PATH_LINE_BLOCKED : 0;
    BuildBlockingMap(mover);
    const STilePoint first = gPathTiles[0];
    const STilePoint last = gPathTiles[gPathTileCount - 1];
    if (!mPathFinder->FindPath(first.x, first.y, last.x, last.y, gPathTiles, gPathTileCount))
    {
        return result | PATH_NOT_FOUND;
    }
    // The chain runs back from the goal; a chain longer than the buffer keeps its first tiles,
    // which the squad walks before it searches again from a tile further on.
    u32 length = 0;
    for (const SAStarNode* node = mPathFinder->mResult;;
         node = mPathFinder->GetNode(node->x - node->dx, node->y - node->dy))
    {
        ++length;
        if (node->dx == 0 && node->dy == 0)
        {
            break;
        }
    }
    const u32 kept = length < MAX_PATH_TILES ? length : MAX_PATH_TILES;
    u32 index = length;
    for (const SAStarNode* node = mPathFinder->mResult;;
         node = mPathFinder->GetNode(node->x - node->dx, node->y - node->dy))
    {
        --index;
        if (index < kept)
        {
            gPathTiles[index] = {node->x, node->y};
        }
        if (node->dx == 0 && node->dy == 0)
        {
            break;
        }
    }
    gPathTileCount = kept;
    return result;
}
