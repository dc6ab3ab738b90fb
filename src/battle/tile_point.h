// Order-tile points and the ground units of the battle model. Ground points are in squares of the
// battle map; order tiles of 8 x 8 squares cover the map inside its 64-square border, so tile
// (x, y) spans squares 64 + 8x to 64 + 8x + 8 across and likewise down. Tiles are passed as two
// 32-bit coordinates; a point lies in the tile found by truncating it toward zero, taking off the
// border and dividing toward zero, which puts points just inside the border in tile 0 as well.
#pragma once

#include "battle/battle_map.h"
#include "kernel/types.h"

struct STilePoint
{
    s32 x;
    s32 y;

    bool operator==(const STilePoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const STilePoint& other) const { return !(*this == other); }
};
static_assert(sizeof(STilePoint) == 8);

// The centre of a tile, in squares.
inline void GetTileCentre(const STilePoint& tile, float centre[2])
{
    centre[0] = (float(tile.x) + 0.5f) * float(ORDER_TILE_SQUARES) + float(MAP_BORDER_SQUARES);
    centre[1] = (float(tile.y) + 0.5f) * float(ORDER_TILE_SQUARES) + float(MAP_BORDER_SQUARES);
}

// The tile a ground point lies in (not necessarily inside the grid).
inline STilePoint GetTileOfPoint(const float point[2])
{
    return {(s32(point[0]) - MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES,
            (s32(point[1]) - MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES};
}
