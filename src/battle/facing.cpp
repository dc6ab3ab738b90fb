// Facings and directions from the fast-math tables.
#include "battle/facing.h"

namespace
{
constexpr float ASIN_TABLE_HALF = (ASIN_TABLE_SIZE - 1) / 2;
constexpr float QUARTER_TURN = 90.0f;
} // namespace

float FacingFromDirection(const float direction[2])
{
    s32 index = FastTruncate((direction[1] + 1.0f) * ASIN_TABLE_HALF);
    // Rounding can carry a unit vector's y slightly past 1 or -1, so the index is held inside the
    // table.
    index = index < 0 ? 0 : (index > ASIN_TABLE_SIZE - 1 ? ASIN_TABLE_SIZE - 1 : index);
    float a = gASinTable[index] * DEGREES_PER_RADIAN;
    // An arc sine only covers the half with x at least 0, so the other half is mirrored: (-1, 0)
    // gives 0, then 180, and in the end facing 90.
    if (direction[0] < 0)
    {
        a = DEGREES_PER_HALF_TURN - a;
    }
    return WrapAngle360(a - QUARTER_TURN);
}

void DirectionFromFacing(float facing, float direction[2])
{
    // Facing 0 becomes -90 degrees here and so gives (0, -1).
    const float a = -(facing + QUARTER_TURN) * RADIANS_PER_DEGREE;
    direction[0] = FastCos(a);
    direction[1] = FastSin(a);
}

float WrapAngle180(float difference)
{
    if (difference > DEGREES_PER_HALF_TURN)
    {
        return difference - DEGREES_PER_TURN;
    }
    if (difference < -DEGREES_PER_HALF_TURN)
    {
        return difference + DEGREES_PER_TURN;
    }
    return difference;
}

float WrapAngle360(float facing)
{
    if (facing < 0)
    {
        return facing + DEGREES_PER_TURN;
    }
    if (facing >= DEGREES_PER_TURN)
    {
        return facing - DEGREES_PER_TURN;
    }
    return facing;
}
