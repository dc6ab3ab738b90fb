// The facing convention of the battle model. Facings are degrees in [0, 360): facing 0 looks
// along +y, 90 along -x, 180 along -y and 270 along +x, so the direction of facing f is
// (-sin f, cos f). FacingFromDirection gives that facing for a unit vector from the arc-sine
// table. DirectionFromFacing is older than the convention and gives (-sin f, -cos f), the mirror
// image in y; the target choice and the men's turning rely on it as it is, so it is kept. Both use
// the fast-math tables only, since both machines of a two-player battle must agree on every bit.
#pragma once

#include "kernel/fast_math.h"

constexpr float DEGREES_PER_TURN = 360.0f;
constexpr float DEGREES_PER_HALF_TURN = 180.0f;
constexpr float RADIANS_PER_DEGREE = FAST_PI / DEGREES_PER_HALF_TURN;
constexpr float DEGREES_PER_RADIAN = DEGREES_PER_HALF_TURN / FAST_PI;

constexpr float FACING_QUARTER_TURN = 90.0f;
// The arc-sine table's entries for a direction's y from -1 up to 0, and up to 1.
constexpr float FACING_ASIN_HALF = (ASIN_TABLE_SIZE - 1) / 2;

// A difference of facings brought toward [-180, 180] by at most one turn.
inline float WrapAngle180(float difference)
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

// A facing brought toward [0, 360) by at most one turn.
inline float WrapAngle360(float facing)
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

// The facing of a unit vector, in [0, 360). Inline, as the rest: every man's turn takes them.
inline float FacingFromDirection(const float direction[2])
{
    s32 index = FastTruncate((direction[1] + 1.0f) * FACING_ASIN_HALF);
    index = index < 0 ? 0 : (index > ASIN_TABLE_SIZE - 1 ? ASIN_TABLE_SIZE - 1 : index);
    float a = gASinTable[index] * DEGREES_PER_RADIAN;
    if (direction[0] < 0)
    {
        a = DEGREES_PER_HALF_TURN - a;
    }
    return WrapAngle360(a - FACING_QUARTER_TURN);
}

// (-sin f, -cos f) from the table sine and cosine.
inline void DirectionFromFacing(float facing, float direction[2])
{
    const float a = -(facing + FACING_QUARTER_TURN) * RADIANS_PER_DEGREE;
    direction[0] = FastCos(a);
    direction[1] = FastSin(a);
}

// Whether two ground points are the same, bit for bit.
inline bool PointsEqual(const float a[2], const float b[2])
{
    return a[0] == b[0] && a[1] == b[1];
}
