// Missiles, volleys and blasts: the volley's launch velocity over flat and sloping ground, a
// volley's missile coming down on its target, the straight blast that stops at the first man and
// kills along its stretch, and whether a squad may blast at another.
#include "battle/volley.h"
#include "combat_fixture.h"
#include "gamedata/squad_template.h"
#include "gamedata/stats.h"
#include "kernel/tweak.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float HALF_GRAVITY = 1350.0f; // world units a second squared

// The height a missile launched with the velocity has reached once it has come the distance.
float ArrivalHeight(const float velocity[3], float distance)
{
    const float across = std::sqrt(velocity[0] * velocity[0] + velocity[2] * velocity[2]);
    const float t = distance / across;
    return velocity[1] * t - HALF_GRAVITY * t * t;
}

float LaunchDegrees(const float velocity[3])
{
    const float across = std::sqrt(velocity[0] * velocity[0] + velocity[2] * velocity[2]);
    return std::atan2(velocity[1], across) * 180.0f / 3.14159265f;
}

float Speed(const float velocity[3])
{
    return std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                     velocity[2] * velocity[2]);
}

struct TVolleyCase
{
    const char* name;
    float offset[2];  // world units
    float rise;       // of the target ground over the launch point
    float midwayRise; // of the ground half-way
    float degrees;    // the launch angle worked out by hand
};

class VolleySolverTest : public ::testing::TestWithParam<TVolleyCase>
{
};

// Launch angles: the elevation at which the higher of the target and the midway ground is seen,
// 90 - atan(distance / rise), and 18 degrees more from 200 units on.
TEST_P(VolleySolverTest, TheVolleyLeavesAtItsAngleAndComesDownAtTheTargetsHeight)
{
    const TVolleyCase& c = GetParam();
    float velocity[3];
    SolveVolley(c.offset, c.rise, c.midwayRise, false, velocity);
    const float distance = std::sqrt(c.offset[0] * c.offset[0] + c.offset[1] * c.offset[1]);
    EXPECT_NEAR(LaunchDegrees(velocity), c.degrees, 0.1f);
    EXPECT_NEAR(ArrivalHeight(velocity, distance), c.rise, 1.0f);
    // Horizontally along the offset.
    EXPECT_NEAR(velocity[0] * c.offset[1], velocity[2] * c.offset[0], 1e-3f * distance * 4000);
    EXPECT_GT(velocity[0] * c.offset[0] + velocity[2] * c.offset[1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Ground, VolleySolverTest,
    ::testing::Values(TVolleyCase{"Flat", {3000, 0}, 0, 0, 18.0f},
                      TVolleyCase{"FlatAcross", {-1800, 2400}, 0, 0, 18.0f},
                      // 90 - atan(3000 / 200) = 3.81
                      TVolleyCase{"Uphill", {0, 3000}, 200, 100, 21.81f},
                      // The hill half-way is seen: 90 - atan(3000 / 150) = 2.86
                      TVolleyCase{"OverAHillDownhill", {3000, 0}, -100, 150, 20.86f},
                      TVolleyCase{"Downhill", {2000, 2000}, -300, -150, 18.0f}),
    [](const ::testing::TestParamInfo<TVolleyCase>& info) { return info.param.name; });

TEST(VolleySolverEdgeTest, ANearTargetOnTheLevelIsLobbedAtNineDegrees)
{
    const float offset[2] = {100, 0};
    float velocity[3];
    SolveVolley(offset, 0, 0, false, velocity);
    EXPECT_NEAR(LaunchDegrees(velocity), 9.0f, 0.1f);
}

TEST(VolleySolverEdgeTest, AStandingTargetGetsNinetyFivePercentOfTheSpeed)
{
    const float offset[2] = {2500, 1000};
    float moving[3];
    float standing[3];
    SolveVolley(offset, 40, 10, false, moving);
    SolveVolley(offset, 40, 10, true, standing);
    EXPECT_NEAR(Speed(standing), 0.95f * Speed(moving), 0.01f);
    EXPECT_NEAR(LaunchDegrees(standing), LaunchDegrees(moving), 1e-3f);
}

TEST(VolleySolverEdgeTest, OutOfRangeTheSearchStopsAtItsFastestAndFallsShort)
{
    // 24 rounds of 100 more from 3600 reach 5900 at most; this target needs about 11,700.
    const float offset[2] = {30000, 0};
    float velocity[3];
    SolveVolley(offset, 0, 0, false, velocity);
    EXPECT_NEAR(Speed(velocity), 5900.0f, 1.0f);
    EXPECT_LT(ArrivalHeight(velocity, 30000), -1000.0f);
}

using MissileTest = test::CombatTest;

TEST_F(MissileTest, SquadsOnOneSpotAimAlongTheShootersFacing)
{
    CBattleSquad* archers = SettledSquad(0, {4, 4}, test::eArcherTemplate);
    CBattleSquad* target = SettledSquad(1, {4, 6});
    target->mPosition[0] = archers->mPosition[0];
    target->mPosition[1] = archers->mPosition[1];
    archers->mFacing = 270; // toward +x
    archers->AimVolley(target);
    EXPECT_GT(archers->mVolleyVelocity[0], 0.0f);
    EXPECT_NEAR(archers->mVolleyVelocity[2], 0.0f, 1e-3f);
}

TEST_F(MissileTest, AVolleysMissileFliesUnderGravityAndComesDownOnItsTarget)
{
    CBattleSquad* archers = SettledSquad(0, {4, 1}, test::eArcherTemplate);
    CBattleSquad* target = SettledSquad(1, {4, 7});
    // A moving target: a standing one is shot at a little short of the full speed.
    for (u32 i = 0; i < target->mNumUnits; ++i)
    {
        target->mUnits[i].mMoving = 1;
    }
    archers->AimVolley(target);
    archers->mFireTarget = target;
    CUnit& shooter = archers->mUnits[0];
    shooter.LaunchMissile();
    ASSERT_EQ(mCombat->mMissileCount, 1u);
    CMissile& missile = mCombat->mMissiles[0];
    float highest = missile.mPosition[1];
    u32 steps = 1; // the launch took the first
    while (steps < 300 && missile.Update(mCombat.get(), false))
    {
        highest = missile.mPosition[1] > highest ? missile.mPosition[1] : highest;
        ++steps;
    }
    ++steps; // the last update took one more
    EXPECT_LT(steps, 300u);
    EXPECT_GT(highest, 100.0f); // it rose before it fell
    // Every man shoots with his squad's velocity: his missile comes down as far from the target
    // squad's centre as he stands from his own squad's.
    const float dx = missile.mPosition[0] -
                     (target->mPosition[0] + shooter.mPosition[0] - archers->mPosition[0]);
    const float dy = missile.mPosition[2] -
                     (target->mPosition[1] + shooter.mPosition[1] - archers->mPosition[1]);
    EXPECT_LT(dx * dx + dy * dy, 2.0f * 2.0f); // it ends 20 units above the ground
    // And flew for about the time its horizontal speed needs to cover the way.
    const float way = target->mPosition[1] - shooter.mPosition[1];
    EXPECT_NEAR(float(steps) / 30.0f, way / archers->mVolleyVelocity[2], 0.1f);
}

class BlastTest : public test::CombatTest
{
protected:
    void SetUp() override
    {
        CSquadTemplate* gun = Template(test::eTargetTemplate);
        gun->mStats[eStatMaxRange] = 10; // 80 squares
        gun->mBlastLength = 4;           // a stretch of 4 squares, killing 0.4 square either side
        gun->mBlastArc = 30;
        gun->mBlastKillChance = 100;
        gun->mBlastAccuracy = 0;
        mGun = SettledSquad(0, {1, 1}, test::eTargetTemplate, 2);
        mTarget = SettledSquad(1, {1, 6}, test::eFootTemplate, 4);
        mFriends = SettledSquad(0, {3, 3}, test::eFootTemplate, 1);
        mSavedFriendly = gTweaks[eTweakBlastFriendly];
        gTweaks[eTweakBlastFriendly] = 100;
    }
    void TearDown() override { gTweaks[eTweakBlastFriendly] = mSavedFriendly; }

    // Puts the man that far up the line the shooter faces, and that far across it.
    void Put(CUnit& man, float along, float across = 0)
    {
        man.mPosition[0] = Shooter().mPosition[0] + across;
        man.mPosition[1] = Shooter().mPosition[1] + along;
    }
    CUnit& Shooter() { return mGun->mUnits[0]; }

    CBattleSquad* mGun = nullptr;
    CBattleSquad* mTarget = nullptr;
    CBattleSquad* mFriends = nullptr;
    s32 mSavedFriendly = 0;
};

TEST_F(BlastTest, TheBlastStopsAtTheFirstManAndKillsAlongItsStretchFriendsIncluded)
{
    mTarget->mPosition[0] = Shooter().mPosition[0];
    mTarget->mPosition[1] = Shooter().mPosition[1] + 30;
    Put(mGun->mUnits[1], 10);         // his own squad neither stops nor suffers the blast
    Put(mTarget->mUnits[0], 22);      // in the stretch
    Put(mTarget->mUnits[1], 20);      // the first man: the stretch runs from 20 to 24
    Put(mTarget->mUnits[2], 26);      // beyond it
    Put(mTarget->mUnits[3], 21, 1.0); // beside the line
    Put(mFriends->mUnits[0], 23);
    mCombat->ClearEvents();
    mCombat->BlastLine(mTarget, &Shooter());
    EXPECT_TRUE(mGun->mUnits[1].IsAlive());
    EXPECT_FALSE(mTarget->mUnits[0].IsAlive());
    EXPECT_FALSE(mTarget->mUnits[1].IsAlive());
    EXPECT_TRUE(mTarget->mUnits[2].IsAlive());
    EXPECT_TRUE(mTarget->mUnits[3].IsAlive());
    EXPECT_FALSE(mFriends->mUnits[0].IsAlive());
    // The shot's event marks the end of the stretch.
    const SCombatEvent* shot = nullptr;
    for (u32 i = 0; i < mCombat->mEventCount; ++i)
    {
        shot = mCombat->mEvents[i].mType == eEventShot ? &mCombat->mEvents[i] : shot;
    }
    ASSERT_NE(shot, nullptr);
    EXPECT_NEAR(shot->mY, Shooter().mPosition[1] + 24, 0.01f);
    EXPECT_NEAR(shot->mX, Shooter().mPosition[0], 0.01f);
}

TEST_F(BlastTest, ABlastThatMeetsNobodyKillsJustBeyondItsRange)
{
    mTarget->mPosition[0] = Shooter().mPosition[0];
    mTarget->mPosition[1] = Shooter().mPosition[1] + 30;
    Put(mTarget->mUnits[0], 82); // past the range of 80: not the first man, but in the stretch
    Put(mTarget->mUnits[1], 85);
    Put(mTarget->mUnits[2], -3); // behind the gun
    Put(mTarget->mUnits[3], 40, 2.0);
    mCombat->ClearEvents();
    mCombat->BlastLine(mTarget, &Shooter());
    EXPECT_FALSE(mTarget->mUnits[0].IsAlive());
    EXPECT_TRUE(mTarget->mUnits[1].IsAlive());
    EXPECT_TRUE(mTarget->mUnits[2].IsAlive());
    EXPECT_TRUE(mTarget->mUnits[3].IsAlive());
}

TEST_F(BlastTest, AGunWithoutRangeNeitherBlastsNorMayBlast)
{
    Template(test::eTargetTemplate)->mStats[eStatMaxRange] = 0;
    mTarget->mPosition[0] = Shooter().mPosition[0];
    mTarget->mPosition[1] = Shooter().mPosition[1] + 30;
    Put(mTarget->mUnits[0], 20);
    mCombat->ClearEvents();
    mCombat->BlastLine(mTarget, &Shooter());
    EXPECT_TRUE(mTarget->mUnits[0].IsAlive());
    EXPECT_EQ(mCombat->mEventCount, 0u);
    EXPECT_FALSE(mGun->CanBlastAt(mTarget));
}

struct TArcCase
{
    const char* name;
    s32 arc;
    float degrees; // of the target off the gun's facing
    bool blasts;
};

class BlastArcTest : public BlastTest, public ::testing::WithParamInterface<TArcCase>
{
};

TEST_P(BlastArcTest, OnlyATargetWithinTheArcOfTheFacingMayBeBlasted)
{
    Template(test::eTargetTemplate)->mBlastArc = GetParam().arc;
    const float radians = GetParam().degrees * 3.14159265f / 180.0f;
    // Facing 0 looks along +y; turning toward -x raises the bearing.
    mTarget->mPosition[0] = mGun->mPosition[0] - 30 * std::sin(radians);
    mTarget->mPosition[1] = mGun->mPosition[1] + 30 * std::cos(radians);
    EXPECT_EQ(mGun->CanBlastAt(mTarget), GetParam().blasts);
}

INSTANTIATE_TEST_SUITE_P(
    Arcs, BlastArcTest,
    ::testing::Values(TArcCase{"Ahead", 30, 0, true}, TArcCase{"InsideLeft", 30, 28, true},
                      TArcCase{"InsideRight", 30, -28, true}, TArcCase{"Outside", 30, 32, false},
                      TArcCase{"Behind", 30, 180, false}, TArcCase{"NoArcStillFive", 0, 4, true},
                      TArcCase{"NoArcBeyondFive", 0, 6, false}),
    [](const ::testing::TestParamInfo<TArcCase>& info) { return info.param.name; });

TEST_F(BlastTest, AFriendlySquadInTheWayBlocksTheBlastAndAnEnemyDoesNot)
{
    // Up the column of tiles from the gun at (1, 1) to the target at (1, 6): the first squad met
    // along the line decides.
    SettledSquad(1, {1, 3});
    EXPECT_TRUE(mGun->CanBlastAt(mTarget));
    SettledSquad(0, {1, 2});
    EXPECT_FALSE(mGun->CanBlastAt(mTarget));
}
} // namespace
