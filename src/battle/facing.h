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

// The facing of a unit vector, in [0, 360).
float FacingFromDirection(const float direction[2]);
// (-sin f, -cos f) from the table sine and cosine.
void DirectionFromFacing(float facing, float direction[2]);
// A difference of facings brought toward [-180, 180] by at most one turn.
float WrapAngle180(float difference);
// A facing brought toward [0, 360) by at most one turn.
float WrapAngle360(float facing);
// Whether two ground points are the same, bit for bit.
inline bool PointsEqual(const float a[2], const float b[2])
{
    return a[0] == b[0] && a[1] == b[1];
}
