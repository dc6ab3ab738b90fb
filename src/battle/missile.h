// CMissile: one missile in flight, shot by a man of a missile squad with his squad's volley
// velocity. It flies under gravity, tick by tick, until it comes within 20 world units of the
// ground, where it strikes an enemy man near its point of fall or sinks into the ground. The
// combat object keeps 1,024 of them in one array, the live ones first, and updates them first in
// every tick; the battle view draws them.
//
// Ground coordinates are squares and heights world units; time is seconds since the launch.
#pragma once

#include "kernel/types.h"

class CBattleSquad;
class CCombat;
class CUnit;

constexpr float MISSILE_GRAVITY = 2700.0f;     // world units per second squared
constexpr float MISSILE_GROUND_MARGIN = 20.0f; // world units above the ground where it strikes
constexpr float MISSILE_FINISHED = -1.0f;      // the flight time of a finished missile
constexpr u32 MISSILE_FAST = 1;                // three steps a tick
constexpr u32 MISSILE_FAST_STEPS = 3;

class CMissile
{
public:
    float mPosition[3]; // x, height, y
    float mVelocity[3]; // squares a second across, world units a second up
    float mStart[3];
    float mDirection[3]; // from the point back to the previous one, in world units (drawing)
    float mFlightTime;   // seconds, MISSILE_FINISHED once done
    CUnit* mShooter;
    CBattleSquad* mTarget;
    u32 mFlags;

    // True while the missile flies. With skipHits, reaching the ground strikes nobody.
    bool Update(CCombat* combat, bool skipHits);

private:
    bool Step(CCombat* combat, bool skipHits);
    bool Strike(CCombat* combat, bool below);
    // The strength of a strike by how far the missile flew: up to twice as strong at point blank,
    // as strong as its damage from the bonus distance on.
    float RangeBonus() const;
};
