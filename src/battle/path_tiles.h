// The shared path buffer and the straight line of tiles. Squads travel over order tiles in four
// directions; a path starts as the straight "L" of tiles from a squad's tile to its goal, which the
// path search (CCombat::FindPath) then keeps or replaces by a way round what blocks it. Both leave
// their result in gPathTiles: one buffer for the whole battle model, so a caller copies the tiles
// out before the next search.
#pragma once

#include "battle/tile_point.h"
#include "kernel/types.h"

constexpr u32 MAX_PATH_TILES = 64;

extern STilePoint gPathTiles[MAX_PATH_TILES];
extern u32 gPathTileCount;

// The line shapes of an order that run along x first; every other shape runs along y first.
constexpr u32 LINE_SHAPE_X_FIRST_A = 2;
constexpr u32 LINE_SHAPE_X_FIRST_B = 4;

// Fills gPathTiles with the tiles from "from" to "to", both included: a straight run when they
// share a row or column, else an L with one corner whose first leg follows the shape. Nothing
// when they are the same tile; at most MAX_PATH_TILES tiles, cut short before "to" when full.
void LineOfTiles(const STilePoint& from, const STilePoint& to, u32 shape);
