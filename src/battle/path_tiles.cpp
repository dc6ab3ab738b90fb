// The straight line of tiles into the shared path buffer.
#include "battle/path_tiles.h"

STilePoint gPathTiles[MAX_PATH_TILES];
u32 gPathTileCount = 0;

namespace
{
s32 StepToward(s32 from, s32 to)
{
    return from < to ? 1 : -1;
}

bool AddPathTile(s32 x, s32 y)
{
    if (gPathTileCount >= MAX_PATH_TILES)
    {
        return false;
    }
    gPathTiles[gPathTileCount++] = {x, y};
    return true;
}

// The tiles from (x, y) toward (toX, toY) along one axis, up to but excluding the end; false
// once the buffer is full.
bool RunAlong(s32 x, s32 y, s32 toX, s32 toY)
{
    const s32 dx = x == toX ? 0 : StepToward(x, toX);
    const s32 dy = y == toY ? 0 : StepToward(y, toY);
    for (; x != toX || y != toY; x += dx, y += dy)
    {
        if (!AddPathTile(x, y))
        {
            return false;
        }
    }
    return true;
}
} // namespace

void LineOfTiles(const STilePoint& from, const STilePoint& to, u32 shape)
{
    gPathTileCount = 0;
    if (from == to)
    {
        return;
    }
    bool room;
    if (from.x == to.x || from.y == to.y)
    {
        room = RunAlong(from.x, from.y, to.x, to.y);
    }
    else if (shape == LINE_SHAPE_X_FIRST_A || shape == LINE_SHAPE_X_FIRST_B)
    {
        room = RunAlong(from.x, from.y, to.x, from.y) && RunAlong(to.x, from.y, to.x, to.y);
    }
    else
    {
        room = RunAlong(from.x, from.y, from.x, to.y) && RunAlong(from.x, to.y, to.x, to.y);
    }
    if (room)
    {
        AddPathTile(to.x, to.y);
    }
}
