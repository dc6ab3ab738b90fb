// SOrderTile: the record of one order tile, a square of 8 x 8 map squares that holds at most one
// squad. The battle map allocates one per tile of its order-tile grid, zero-filled; the battle
// model writes the occupant, the battle view the marker bounce and the deploy zone. It lives in
// memory only.
#pragma once

#include "kernel/types.h"

struct SBattleSquadSlot;

constexpr u32 ORDER_TILE_SIDES = 2;

struct SOrderTile
{
    SBattleSquadSlot* squad; // the display slot of the squad holding the tile, or null
    float mMarkerBounce[ORDER_TILE_SIDES]; // marker bounce height per side (battle view)
    float mMarkerSpeed[ORDER_TILE_SIDES];  // marker bounce speed per side (battle view)
    u8 mDeployZone;                        // 0 none, side + 1: that side may deploy here
    u8 mPad[3];
};
