// The aim of a squad's volley: one launch velocity for every missile of the squad, solved from the
// distance to the target squad and the heights of the ground between them. The launch angle is
// the elevation at which the higher of the target ground and the midway ground is seen, plus a
// lob that grows with the distance; the speed is then searched, 24 rounds of a bisection that
// halves its step whenever it overshoots, for the missile to come down at the target's height. A
// standing target gets a little less speed, as archers aim at men who do not step into the volley.
#include "battle/volley.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle/facing.h"
#include "kernel/fast_math.h"

namespace
{
constexpr float HALF_GRAVITY = MISSILE_GRAVITY / 2; // world units a second squared
constexpr float START_SPEED = 3600.0f;              // world units a second
constexpr float START_SPEED_STEP = 100.0f;
constexpr u32 SPEED_ROUNDS = 24;
constexpr float NO_ERROR_YET = 1000000.0f;
constexpr float LOB_DEGREES_PER_UNIT = 0.09f; // up to this distance the lob grows with it
constexpr float LOB_GROWTH_RANGE = 200.0f;    // world units
constexpr float LOB_LONG_DEGREES = 18.0f;
constexpr float STANDING_TARGET_SPEED = 0.95f;
constexpr u32 STANDING_MOVERS = 2; // a squad with fewer men moving stands
} // namespace

void SolveVolley(const float offset[2], float heightDifference, float midwayDifference,
                 bool standing, float velocity[3])
{
    const float range = Length2(offset);
    float u[2] = {offset[0], offset[1]};
    Normalise2ByLength(u, range);
    const float seen = heightDifference > midwayDifference ? heightDifference : midwayDifference;
    float elevation = DEGREES_PER_HALF_TURN / 2 - FastATan2(range, seen) * DEGREES_PER_RADIAN;
    elevation = elevation < 0 ? 0 : elevation;
    const float angle =
        elevation + (range < LOB_GROWTH_RANGE ? LOB_DEGREES_PER_UNIT * range : LOB_LONG_DEGREES);
    const float cosine = FastCos(angle * RADIANS_PER_DEGREE);
    const float sine = FastSin(angle * RADIANS_PER_DEGREE);
    float speed = START_SPEED;
    float step = START_SPEED_STEP;
    float bestSpeed = -1.0f;
    float bestError = NO_ERROR_YET;
    for (u32 round = 0; round < SPEED_ROUNDS; ++round)
    {
        const float t = range / (speed * cosine);
        const float height = speed * sine * t - HALF_GRAVITY * t * t;
        const float error = height - heightDifference;
        if (FloatAbs(error) < FloatAbs(bestError))
        {
            bestError = error;
            bestSpeed = speed;
        }
        if ((bestError < 0) != (error < 0))
        {
            step *= 0.5f;
        }
        if (height < heightDifference)
        {
            speed += step;
        }
        else if (height > heightDifference)
        {
            speed -= step;
        }
    }
    if (standing)
    {
        bestSpeed *= STANDING_TARGET_SPEED;
    }
    velocity[0] = u[0] * bestSpeed * cosine;
    velocity[1] = bestSpeed * sine;
    velocity[2] = u[1] * bestSpeed * cosine;
}

void CBattleSquad::AimVolley(const CBattleSquad* target)
{
    const CBattleMap* map = gCombat->mBattleMap;
    float offset[2] = {(target->mPosition[0] - mPosition[0]) * float(MAP_SQUARE_SIZE),
                       (target->mPosition[1] - mPosition[1]) * float(MAP_SQUARE_SIZE)};
    if (offset[0] == 0 && offset[1] == 0)
    {
        DirectionFromFacing(mFacing, offset);
        offset[0] *= float(MAP_SQUARE_SIZE);
        offset[1] *= float(MAP_SQUARE_SIZE);
    }
    const float own = map->GetSquareHeight(mPosition[0], mPosition[1]) + MISSILE_GROUND_MARGIN;
    const float there = map->GetSquareHeight(target->mPosition[0], target->mPosition[1]);
    const float midway = map->GetSquareHeight((mPosition[0] + target->mPosition[0]) / 2,
                                              (mPosition[1] + target->mPosition[1]) / 2);
    const bool standing = target->CountMovingMen() < STANDING_MOVERS;
    SolveVolley(offset, there - own, midway - own, standing, mVolleyVelocity);
    mVolleyVelocity[0] /= float(MAP_SQUARE_SIZE);
    mVolleyVelocity[2] /= float(MAP_SQUARE_SIZE);
}
