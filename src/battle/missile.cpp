// The flight of a missile: one or three steps of 1/30 s a tick under gravity, from its launch
// point and velocity, until it comes near the ground.
#include "battle/missile.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "kernel/fast_math.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

namespace
{
constexpr float STEP_SECONDS = 1.0f / float(COMBAT_TICKS_PER_SECOND);
constexpr float RANGE_BONUS_SCALE = 0.001f; // the bonus tweak is in thousandths
} // namespace

bool CMissile::Update(CCombat* combat, bool skipHits)
{
    if (mFlightTime == MISSILE_FINISHED)
    {
        return false;
    }
    const u32 steps = (mFlags & MISSILE_FAST) != 0 ? MISSILE_FAST_STEPS : 1;
    for (u32 i = 0; i < steps && mFlightTime != MISSILE_FINISHED; ++i)
    {
        if (!Step(combat, skipHits))
        {
            mFlightTime = MISSILE_FINISHED;
        }
    }
    return mFlightTime != MISSILE_FINISHED;
}

bool CMissile::Step(CCombat* combat, bool skipHits)
{
    const float previous[3] = {mPosition[0], mPosition[1], mPosition[2]};
    mFlightTime += STEP_SECONDS;
    const float t = mFlightTime;
    mPosition[0] = mStart[0] + mVelocity[0] * t;
    mPosition[2] = mStart[2] + mVelocity[2] * t;
    mPosition[1] = mStart[1] + mVelocity[1] * t - MISSILE_GRAVITY * t * t / 2;
    mDirection[0] = (previous[0] - mPosition[0]) * float(MAP_SQUARE_SIZE);
    mDirection[1] = previous[1] - mPosition[1];
    mDirection[2] = (previous[2] - mPosition[2]) * float(MAP_SQUARE_SIZE);
    const float length = Length3(mDirection);
    if (length != 0)
    {
        for (float& component : mDirection)
        {
            component /= length;
        }
    }
    const float ground = combat->mBattleMap->GetSquareHeight(mPosition[0], mPosition[2]);
    if (ground + MISSILE_GROUND_MARGIN <= mPosition[1])
    {
        return true;
    }
    VASSERT(mShooter->mSquad);
    const bool below = ground > mPosition[1];
    return skipHits ? !below : !Strike(combat, below);
}

// Whether the missile has finished near the ground: it strikes the first living enemy man whose
// body covers its point, or, once below the ground, the target squad's man nearest its point of
// fall; the closer the shooter stood, the harder it strikes.
bool CMissile::Strike(CCombat* combat, bool below)
{
    const u32 enemySide = 1 - mShooter->mSquad->mSide;
    CUnit* man = combat->FindManAt(enemySide, mPosition[0], mPosition[2]);
    if (man == nullptr && below && mTarget != nullptr)
    {
        man = mTarget->FindNearestMan(mPosition[0], mPosition[2]);
    }
    if (man == nullptr)
    {
        return below;
    }
    man->ResolveMissileHit(mShooter, RangeBonus());
    return true;
}

float CMissile::RangeBonus() const
{
    const float d[2] = {mPosition[0] - mStart[0], mPosition[2] - mStart[2]};
    const s32 tiles = gTweaks[eTweakMissileRangeBonusDist];
    float r = 1.0f;
    if (tiles > 0)
    {
        r = Length2(d) / float(ORDER_TILE_SQUARES * tiles);
        r = r > 1.0f ? 1.0f : r;
    }
    return 1.0f + (1.0f - r) * float(gTweaks[eTweakMissileRangeBonus]) * RANGE_BONUS_SCALE;
}
