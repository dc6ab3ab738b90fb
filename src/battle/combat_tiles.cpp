// Order tiles and their occupancy: each squad holds exactly one tile and a tile holds at most one
// squad; the tile names its squad by the battle view's slot. Passability bars leaving a tile in a
// direction; only the tile being left is consulted, so a wall may be one-way.
#include "battle/combat.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "kernel/report.h"

bool CCombat::IsValidTile(const STilePoint& tile) const
{
    VASSERT(mBattleMap);
    return tile.x >= 0 && tile.y >= 0 && tile.x < mBattleMap->GetOrderTileWidth() &&
           tile.y < mBattleMap->GetOrderTileHeight();
}

// The assertion texts name the operation that was given a tile outside the grid.
// clang-format off
#define ASSERT_TILE_IN_GRID(name)                                                                  \
    VASSERT(tile.x >=0 && name);                                                                   \
    VASSERT(tile.y >=0 && name);                                                                   \
    VASSERT(tile.x < mBattleMap->GetOrderTileWidth() && name);                                     \
    VASSERT(tile.y < mBattleMap->GetOrderTileHeight() && name)
// clang-format on

bool CCombat::IsTileClear(const STilePoint& tile) const
{
    ASSERT_TILE_IN_GRID("IsTileClear");
    return mBattleMap->GetOrderTile(tile.x, tile.y).squad == nullptr;
}

SBattleSquadSlot* CCombat::GetSquadOnTile(const STilePoint& tile) const
{
    ASSERT_TILE_IN_GRID("GetSquadOnTile");
    return mBattleMap->GetOrderTile(tile.x, tile.y).squad;
}

CBattleSquad* CCombat::GetSquadHolding(const STilePoint& tile) const
{
    const SBattleSquadSlot* slot = mBattleMap->GetOrderTile(tile.x, tile.y).squad;
    return slot != nullptr ? slot->squad : nullptr;
}

void CCombat::EnterTile(const STilePoint& tile, CBattleSquad* squad)
{
    ASSERT_TILE_IN_GRID("EnterTile");
    VASSERT(mBattleMap->GetOrderTile(tile.x, tile.y).squad == NULL);
    mBattleMap->GetOrderTile(tile.x, tile.y).squad = squad->mDisplaySlot;
}

void CCombat::LeaveTile(const STilePoint& tile, CBattleSquad* squad)
{
    ASSERT_TILE_IN_GRID("LeaveTile");
    VASSERT(mBattleMap->GetOrderTile(tile.x, tile.y).squad);
    VASSERT(mBattleMap->GetOrderTile(tile.x, tile.y).squad->squad == squad);
    mBattleMap->GetOrderTile(tile.x, tile.y).squad = nullptr;
}

void CCombat::LeaveTileIfOwner(CBattleSquad* squad)
{
    const STilePoint& tile = squad->mCurrentTile;
    if (IsValidTile(tile) && GetSquadHolding(tile) == squad)
    {
        mBattleMap->GetOrderTile(tile.x, tile.y).squad = nullptr;
    }
}

bool CCombat::CanStepBetweenTiles(const STilePoint& from, const STilePoint& to) const
{
    const u8 bars = mBattleMap->GetPassability(from.x, from.y);
    const s32 dx = to.x - from.x;
    const s32 dy = to.y - from.y;
    return !((dy < 0 && (bars & ePassBlockUp)) || (dy > 0 && (bars & ePassBlockDown)) ||
             (dx > 0 && (bars & ePassBlockRight)) || (dx < 0 && (bars & ePassBlockLeft)));
}

bool CCombat::IsEdgeTile(const STilePoint& tile) const
{
    return tile.x == 0 || tile.x == mBattleMap->GetOrderTileWidth() - 1 || tile.y == 0 ||
           tile.y == mBattleMap->GetOrderTileHeight() - 1;
}

void CCombat::GetOrderTileMapSize(s32* width, s32* height) const
{
    *width = mBattleMap->GetOrderTileWidth();
    *height = mBattleMap->GetOrderTileHeight();
}

bool CCombat::HasClearNeighbourTile(const STilePoint& tile) const
{
    const STilePoint neighbours[4] = {
        {tile.x - 1, tile.y}, {tile.x + 1, tile.y}, {tile.x, tile.y - 1}, {tile.x, tile.y + 1}};
    for (const STilePoint& neighbour : neighbours)
    {
        if (IsValidTile(neighbour) && IsTileClear(neighbour))
        {
            return true;
        }
    }
    return false;
}
