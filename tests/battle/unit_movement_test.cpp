// The men's movement: the start delay, the step to the destination and the snap onto it,
// steering round friends near a melee, collisions and pushes, the geometry behind them, and the
// turn toward the facing within the turn rates.
#include "battle/facing.h"
#include "combat_fixture.h"
#include "kernel/fast_math.h"
#include "kernel/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
class UnitMovementTest : public test::CombatTest
{
protected:
    // A squad of one man standing at (x, y) on his destination.
    CUnit& Man(u32 side, STilePoint tile, float x, float y)
    {
        CBattleSquad* squad = AddSquad(side, tile, test::eFootTemplate, 1);
        CUnit& man = squad->mUnits[0];
        man.mPosition[0] = man.mDestination[0] = x;
        man.mPosition[1] = man.mDestination[1] = y;
        man.mMoving = 0;
        return man;
    }
    // Puts the man's squad into a melee with a squad of the other side.
    void IntoMelee(CUnit& man)
    {
        CBattleSquad* enemy = AddSquad(1 - man.mSquad->mSide, {9, 9}, test::eFootTemplate, 1);
        man.mSquad->AddAttacker(enemy);
    }
    // The corners of seeded crowds of the side: inside the grid, and in its first and last
    // squares, where the bodies' boxes reach past the cells round the gatherings and past the
    // grid's edges.
    using TCrowdOrigins = std::array<std::array<float, 2>, 5>;
    TCrowdOrigins CrowdOrigins(float side) const
    {
        const float farthest[2] = {float(mMap.mWidth) - side, float(mMap.mHeight) - side};
        return {
            {{100, 100}, {0, 0}, {farthest[0], 0}, {0, farthest[1]}, {farthest[0], farthest[1]}}};
    }
    // Starts the man walking at once, without a start delay.
    static void Walk(CUnit& man, float toX, float toY)
    {
        man.mDestination[0] = toX;
        man.mDestination[1] = toY;
        man.mMoving = 1;
        man.mStartDelay = 0;
    }
    // A man at (x, 100) in a melee, among friends of other squads standing at the points, after
    // his collision pass of a walking step along y.
    CUnit& StepAmongFriends(float x, std::initializer_list<std::array<float, 2>> friends)
    {
        CUnit& man = Man(0, {4, 4}, x, 100);
        s32 column = 5;
        for (const std::array<float, 2>& at : friends)
        {
            Man(0, {column++, 4}, at[0], at[1]);
        }
        IntoMelee(man);
        Walk(man, x, 101);
        man.mVelocity[1] = test::TEST_WALK_STEP;
        mCombat->BuildOccupancy();
        man.MoveWithCollisions();
        return man;
    }
};

TEST_F(UnitMovementTest, AManOnHisDestinationStaysAndDrawsNoDelay)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    const u32 seed = mCombat->mSeed;
    mCombat->BuildOccupancy();
    man.PlanMove();
    man.MoveWithCollisions();
    EXPECT_EQ(mCombat->mSeed, seed);
    EXPECT_EQ(man.mMoving, 0);
    EXPECT_EQ(man.mVelocity[0], 0.0f);
    EXPECT_EQ(man.mPosition[0], 100.0f);
}

TEST_F(UnitMovementTest, AManWaitsHisStartDelayBeforeHeWalks)
{
    for (u32 seed = 1; seed <= 8; ++seed)
    {
        CUnit& man = Man(0, {s32(seed), 4}, 100, 100);
        mCombat->mSeed = seed;
        man.mDestination[0] = 101;
        u32 replay = seed;
        const u32 delay = RandomValue(RandomStep(&replay)) & 15;
        u32 pass = 0;
        while (!man.mMoving && pass < 20)
        {
            ++pass;
            man.PlanMove();
            if (!man.mMoving)
            {
                EXPECT_EQ(man.mVelocity[0], 0.0f);
            }
        }
        EXPECT_EQ(pass, std::max(delay, 1u)) << "seed " << seed;
        EXPECT_EQ(mCombat->mSeed, replay) << "one draw only";
        EXPECT_NEAR(man.mVelocity[0], test::TEST_WALK_STEP, 1e-5);
    }
}

TEST_F(UnitMovementTest, AManComingWithinATenthIsPutOnHisDestinationAndStops)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    Walk(man, 100.21f, 100);
    mCombat->BuildOccupancy();
    // Two steps of 0.04 leave him 0.13 short; the third ends within a tenth.
    for (int pass = 0; pass < 2; ++pass)
    {
        man.PlanMove();
        man.MoveWithCollisions();
    }
    EXPECT_LT(man.mPosition[0], 100.1f);
    man.PlanMove();
    man.MoveWithCollisions();
    EXPECT_EQ(man.mPosition[0], 100.21f);
    EXPECT_EQ(man.mPosition[1], 100.0f);
    EXPECT_EQ(man.mMoving, 1);
    man.PlanMove();
    EXPECT_EQ(man.mMoving, 0);
    EXPECT_EQ(man.mVelocity[0], 0.0f);
}

// Whether a man standing the offset from his destination is put on it: within a tenth by the
// table root of the offset's length.
struct TSnapCase
{
    float offset[2];
    bool snapped;
};

class SnapEdgeTest : public UnitMovementTest, public ::testing::WithParamInterface<TSnapCase>
{
};

TEST_P(SnapEdgeTest, TheTableRootOfTheOffsetDecides)
{
    const TSnapCase& c = GetParam();
    CUnit& man = Man(0, {4, 4}, 100, 100);
    Walk(man, 100 + c.offset[0], 100 + c.offset[1]);
    mCombat->BuildOccupancy();
    man.mVelocity[0] = 0;
    man.mVelocity[1] = 0;
    man.mAvoid[0] = 0;
    man.mAvoid[1] = 0;
    man.MoveWithCollisions();
    EXPECT_EQ(man.mPosition[0] == man.mDestination[0] && man.mPosition[1] == man.mDestination[1],
              c.snapped)
        << c.offset[0] << ", " << c.offset[1];
}

INSTANTIATE_TEST_SUITE_P(Offsets, SnapEdgeTest,
                         ::testing::Values(TSnapCase{{0.0999f, 0}, true},
                                           TSnapCase{{0, -0.1f}, true},
                                           TSnapCase{{0.0707f, 0.0707f}, true},
                                           TSnapCase{{0.1005f, 0}, false},
                                           TSnapCase{{-0.072f, 0.072f}, false},
                                           TSnapCase{{0.2f, 0}, false}));

TEST_F(UnitMovementTest, AnotherMansBodyOnTheDestinationKeepsHimOffIt)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    Man(0, {5, 4}, 100.5f, 100);
    Walk(man, 100.05f, 100);
    mCombat->BuildOccupancy();
    mCombat->GatherCells(man.mPosition);
    man.SnapToPoint(man.mDestination);
    EXPECT_EQ(man.mPosition[0], 100.0f);
}

TEST_F(UnitMovementTest, AManWhoLeftHisCellThisTickStillKeepsAnotherOffHisDestination)
{
    // The other man is listed in the cell of squares 100 to 104, then steps out of it.
    CUnit& man = Man(0, {4, 4}, 105.0f, 100);
    CUnit& other = Man(0, {5, 4}, 103.95f, 100);
    Walk(man, 104.95f, 100);
    mCombat->BuildOccupancy();
    other.mPosition[0] = 104.1f; // 0.85 from the destination, inside the two bodies' reach
    man.PlanMove();
    man.MoveWithCollisions();
    EXPECT_NEAR(man.mPosition[0], 104.96f, 1e-4);
    // Once he is away the snap is taken.
    other.mPosition[0] = 103.95f;
    man.PlanMove();
    man.MoveWithCollisions();
    EXPECT_EQ(man.mPosition[0], 104.95f);
}

TEST_F(UnitMovementTest, OutsideAMeleeMenWalkThroughEachOther)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    CUnit& other = Man(0, {5, 4}, 100.5f, 100);
    Walk(man, 102, 100);
    mCombat->BuildOccupancy();
    man.PlanMove();
    EXPECT_EQ(man.mAvoid[0], 0.0f);
    EXPECT_EQ(man.mAvoid[1], 0.0f);
    man.MoveWithCollisions();
    EXPECT_NEAR(man.mPosition[0], 100 + test::TEST_WALK_STEP, 1e-5);
    EXPECT_EQ(man.mPosition[1], 100.0f);
    EXPECT_EQ(man.mColliding, 0);
    EXPECT_EQ(other.mPosition[0], 100.5f);
}

TEST_F(UnitMovementTest, NearAMeleeAManSteersRoundAFriendAlongATangent)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    CUnit& other = Man(0, {5, 4}, 101, 100.1f);
    IntoMelee(man);
    Walk(man, 104, 100);
    mCombat->BuildOccupancy();
    man.PlanMove();
    EXPECT_NEAR(std::hypot(man.mAvoid[0], man.mAvoid[1]), 1, 0.01);
    EXPECT_GT(man.mAvoid[0], 0); // onward, round one side of the friend
    // The direction just touches the friend's body grown by the man's own.
    const float toOther[2] = {other.mPosition[0] - man.mPosition[0],
                              other.mPosition[1] - man.mPosition[1]};
    const float across = std::fabs(man.mAvoid[0] * toOther[1] - man.mAvoid[1] * toOther[0]);
    EXPECT_NEAR(across, 2 * DEFAULT_MAN_RADIUS, 0.02);
    man.MoveWithCollisions();
    EXPECT_NE(man.mPosition[1], 100.0f);
    EXPECT_NEAR(std::hypot(man.mPosition[0] - 100, man.mPosition[1] - 100), test::TEST_WALK_STEP,
                1e-4);
}

// The rules' blocker of a step, over every other listed man: the nearest by where he was listed,
// of those as near the first in the order of the nearby cells, whose body lies on the step's way;
// a friend of another squad heading elsewhere is taken on the look-ahead's way instead.
const CUnit* RulesBlocker(const CCombat& combat, const CUnit& man, const float lookAhead[2],
                          const float velocity[2])
{
    const float stepEnd[2] = {man.mPosition[0] + velocity[0], man.mPosition[1] + velocity[1]};
    float heading[2] = {velocity[0], velocity[1]};
    Normalise2(heading);
    const CUnit* blocker = nullptr;
    float nearest = 0;
    u32 nearestKey = 0;
    for (u32 i = 0; i < combat.mManCount; ++i)
    {
        const CUnit* other = combat.mMen[i];
        if (other == &man || other->mNearEntry == NO_NEAR_ENTRY)
        {
            continue;
        }
        const float* end = stepEnd;
        if (other->mSquad != man.mSquad && other->mSquad->mSide == man.mSquad->mSide)
        {
            float theirs[2] = {other->mVelocity[0], other->mVelocity[1]};
            Normalise2(theirs);
            end = Dot2(heading, theirs) <= 0.7f ? lookAhead : stepEnd;
        }
        if (!LiesOnPath(man.mPosition, end, other->mPosition, other->mRadius + man.mRadius))
        {
            continue;
        }
        const float dx = other->mPosition[0] - man.mPosition[0];
        const float dy = other->mPosition[1] - man.mPosition[1];
        const float distance = dx * dx + dy * dy;
        const u32 key = combat.mNearKeys[other->mNearEntry];
        if (blocker == nullptr || distance < nearest || (distance == nearest && key < nearestKey))
        {
            blocker = other;
            nearest = distance;
            nearestKey = key;
        }
    }
    return blocker;
}

TEST_F(UnitMovementTest, SeededCrowdsSteerRoundTheBlockerTheRulesChoose)
{
    // Three squads of one side and an enemy's crowded into a few squares, so that the steering's
    // boxes cut rows of the near list at every place and bodies lie on the ways' edges.
    CBattleSquad* squads[] = {AddSquad(0, {4, 4}, test::eFootTemplate, 40),
                              AddSquad(0, {5, 4}, test::eFootTemplate, 30),
                              AddSquad(0, {4, 5}, test::eFootTemplate, 20),
                              AddSquad(1, {5, 5}, test::eFootTemplate, 30)};
    for (CBattleSquad* squad : squads)
    {
        squad->AddAttacker(squads[3] == squad ? squads[0] : squads[3]);
    }
    u32 seed = 7;
    const auto next = [&](u32 range) { return RandomValue(RandomStep(&seed)) % range; };
    for (u32 crowd = 0; crowd < 30; ++crowd)
    {
        for (CBattleSquad* squad : squads)
        {
            for (u32 i = 0; i < squad->mNumUnits; ++i)
            {
                CUnit& man = squad->mUnits[i];
                // On a grid of tenths, so that some bodies touch exactly.
                man.mPosition[0] = 100 + float(next(80)) / 10;
                man.mPosition[1] = 100 + float(next(80)) / 10;
                man.mVelocity[0] = float(s32(next(9)) - 4) / 10;
                man.mVelocity[1] = float(s32(next(9)) - 4) / 10;
            }
        }
        mCombat->BuildOccupancy();
        for (CBattleSquad* squad : squads)
        {
            for (u32 i = 0; i < squad->mNumUnits; ++i)
            {
                CUnit& man = squad->mUnits[i];
                if (man.mVelocity[0] == 0 && man.mVelocity[1] == 0)
                {
                    continue;
                }
                float heading[2] = {man.mVelocity[0], man.mVelocity[1]};
                Normalise2(heading);
                const float lookAhead[2] = {man.mPosition[0] + 2 * heading[0],
                                            man.mPosition[1] + 2 * heading[1]};
                float expected[2] = {0, 0};
                const CUnit* blocker = RulesBlocker(*mCombat, man, lookAhead, man.mVelocity);
                if (blocker != nullptr && blocker->mSquad->mSide == man.mSquad->mSide)
                {
                    float a[2];
                    float b[2];
                    TangentDirections(man.mPosition, blocker->mPosition,
                                      blocker->mRadius + man.mRadius, a, b);
                    const float* chosen = Dot2(heading, b) - Dot2(heading, a) > 0.25f ? b : a;
                    expected[0] = chosen[0];
                    expected[1] = chosen[1];
                }
                man.mAvoid[0] = 0;
                man.mAvoid[1] = 0;
                man.AvoidNeighbours(lookAhead, man.mVelocity);
                ASSERT_EQ(man.mAvoid[0], expected[0]) << "crowd " << crowd << " man " << i;
                ASSERT_EQ(man.mAvoid[1], expected[1]) << "crowd " << crowd << " man " << i;
            }
        }
    }
}

TEST_F(UnitMovementTest, SeededSquadsPlanAlikeEightWalkersAtATimeAndOneByOne)
{
    // Two squads of a side in a melee with an enemy's, a third beside them out of it (some of
    // its men regrouping, running every other crowd) and a fixed one, with men dead, waiting, on
    // their destinations, within a step of them and far off, running for an enemy man, and
    // bodies wider than the least look-ahead.
    CBattleSquad* squads[] = {
        AddSquad(0, {4, 4}, test::eFootTemplate, 37), AddSquad(0, {5, 4}, test::eFootTemplate, 23),
        AddSquad(0, {4, 5}, test::eFootTemplate, 9), AddSquad(0, {6, 4}, test::eFixedTemplate, 5),
        AddSquad(1, {5, 5}, test::eFootTemplate, 30)};
    squads[0]->AddAttacker(squads[4]);
    squads[1]->AddAttacker(squads[4]);
    squads[4]->AddAttacker(squads[0]);
    const float radii[] = {0.25f, 0.3f, 1.1f};
    u32 seed = 5;
    const auto next = [&](u32 range) { return RandomValue(RandomStep(&seed)) % range; };
    for (u32 crowd = 0; crowd < 25; ++crowd)
    {
        for (CBattleSquad* squad : squads)
        {
            for (u32 i = 0; i < squad->mNumUnits; ++i)
            {
                CUnit& man = squad->mUnits[i];
                man.mPosition[0] = 100 + float(next(80)) / 10;
                man.mPosition[1] = 100 + float(next(80)) / 10;
                const bool onDestination = next(6) == 0;
                const bool near = next(4) == 0;
                for (u32 axis = 0; axis < 2; ++axis)
                {
                    const float offset = float(s32(next(61)) - 30) / (near ? 1000 : 10);
                    man.mDestination[axis] = man.mPosition[axis] + (onDestination ? 0 : offset);
                }
                man.mMoving = u8(next(5) != 0);
                man.mStartDelay = u8(next(3) == 0 ? next(4) : 0);
                man.mState = u8(next(16) == 0 ? eUnitDead : eUnitAlive);
                man.mRadius = radii[next(8) == 0 ? 2 : next(2)];
                man.mRegroupDelay = u8(next(3) == 0 ? 2 : 0);
                man.mTarget = next(6) == 0 ? &squads[4]->mUnits[i % 30] : nullptr;
            }
        }
        squads[2]->mRunning = crowd % 2 != 0;
        mCombat->BuildOccupancy();
        std::vector<std::vector<CUnit>> before;
        for (CBattleSquad* squad : squads)
        {
            before.emplace_back(squad->mUnits, squad->mUnits + squad->mNumUnits);
        }
        const u32 seedBefore = mCombat->mSeed;
        // Each way's men after the plan and the seed after its draws.
        const auto plan = [&](bool wide, bool bySquad, std::vector<std::vector<u8>>* men)
        {
            for (u32 s = 0; s < std::size(squads); ++s)
            {
                std::memcpy(static_cast<void*>(squads[s]->mUnits), before[s].data(),
                            before[s].size() * sizeof(CUnit));
            }
            mCombat->mSeed = seedBefore;
            gNearWideLanes = wide;
            CSteeringTurns turns;
            for (CBattleSquad* squad : squads)
            {
                if (bySquad)
                {
                    CUnit::PlanMoves(squad->mUnits, squad->mNumUnits, &turns);
                    continue;
                }
                for (u32 i = 0; i < squad->mNumUnits; ++i)
                {
                    squad->mUnits[i].PlanMove(&turns);
                }
            }
            turns.Finish();
            gNearWideLanes = true;
            men->clear();
            for (CBattleSquad* squad : squads)
            {
                const u8* bytes = reinterpret_cast<const u8*>(squad->mUnits);
                men->emplace_back(bytes, bytes + squad->mNumUnits * sizeof(CUnit));
            }
            return mCombat->mSeed;
        };
        std::vector<std::vector<u8>> oneByOne;
        const u32 seedAfter = plan(true, false, &oneByOne);
        u32 walking = 0;
        u32 steering = 0;
        for (CBattleSquad* squad : squads)
        {
            for (u32 i = 0; i < squad->mNumUnits; ++i)
            {
                const CUnit& man = squad->mUnits[i];
                walking += man.mVelocity[0] != 0 || man.mVelocity[1] != 0 ? 1 : 0;
                steering += man.mAvoid[0] != 0 || man.mAvoid[1] != 0 ? 1 : 0;
            }
        }
        ASSERT_GT(walking, 2 * STEERING_TURN_LANES) << "crowd " << crowd;
        ASSERT_GT(steering, 0u) << "crowd " << crowd;
        for (const bool wide : {true, false})
        {
            std::vector<std::vector<u8>> bySquad;
            EXPECT_EQ(plan(wide, true, &bySquad), seedAfter) << "crowd " << crowd;
            for (u32 s = 0; s < std::size(squads); ++s)
            {
                for (u32 i = 0; i < squads[s]->mNumUnits; ++i)
                {
                    const u8* expected = oneByOne[s].data() + i * sizeof(CUnit);
                    const u8* planned = bySquad[s].data() + i * sizeof(CUnit);
                    ASSERT_EQ(std::memcmp(planned, expected, sizeof(CUnit)), 0)
                        << "crowd " << crowd << " wide " << wide << " squad " << s << " man " << i;
                }
            }
        }
    }
}

// A small friend near enough to be the nearest man of the first search (a large man elsewhere
// widens every man's body reach) but not touching the steering man, ahead of him or behind.
struct TNearFriendCase
{
    float friendX;
    bool steers;
};

class NearFriendTest : public UnitMovementTest,
                       public ::testing::WithParamInterface<TNearFriendCase>
{
};

TEST_P(NearFriendTest, AFriendWhoDoesNotTouchBlocksOnlyOnTheWay)
{
    const TNearFriendCase& c = GetParam();
    CUnit& man = Man(0, {4, 4}, 100, 100);
    CUnit& small = Man(0, {5, 4}, c.friendX, 100.05f);
    small.mRadius = 0.05f;
    Man(0, {6, 4}, 120, 120).mRadius = 3.0f;
    IntoMelee(man);
    Walk(man, 104, 100);
    mCombat->BuildOccupancy();
    const float apart = std::fabs(c.friendX - 100);
    ASSERT_LT(apart, (mCombat->mLargestRadius + man.mRadius) * 0.39f);
    ASSERT_GT(apart, small.mRadius + man.mRadius + 0.05f);
    man.PlanMove();
    EXPECT_EQ(std::hypot(man.mAvoid[0], man.mAvoid[1]) > 0.5f, c.steers);
}

INSTANTIATE_TEST_SUITE_P(Places, NearFriendTest,
                         ::testing::Values(TNearFriendCase{100.6f, true},
                                           TNearFriendCase{99.4f, false}));

TEST_F(UnitMovementTest, AnEnemyInTheWayIsNotSteeredRound)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    Man(1, {5, 4}, 101, 100.1f);
    IntoMelee(man);
    Walk(man, 104, 100);
    mCombat->BuildOccupancy();
    man.PlanMove();
    EXPECT_EQ(man.mAvoid[0], 0.0f);
    EXPECT_EQ(man.mAvoid[1], 0.0f);
}

TEST_F(UnitMovementTest, AManWhoSteppedEarlierInThePassBlocksALaterStepWhereHeNowStands)
{
    // The first man's step takes him within reach of where the second man steps to; from where
    // he was listed he would be out of its way.
    CUnit& first = Man(0, {4, 4}, 100, 100);
    CUnit& second = Man(0, {5, 4}, 100.91f, 100);
    IntoMelee(first);
    second.mSquad->AddAttacker(first.mSquad->mAttackers[first.mSquad->mPrimaryAttacker]);
    Walk(first, 102, 100);
    Walk(second, 98, 100);
    mCombat->BuildOccupancy();
    for (CUnit* man : {&first, &second})
    {
        man->mVelocity[0] = man == &first ? test::TEST_WALK_STEP : -test::TEST_WALK_STEP;
        man->mVelocity[1] = 0;
        man->mAvoid[0] = 0;
        man->mAvoid[1] = 0;
        man->MoveWithCollisions();
    }
    EXPECT_NEAR(first.mPosition[0], 100 + test::TEST_WALK_STEP, 1e-4);
    EXPECT_EQ(first.mColliding, 0);
    EXPECT_EQ(second.mPosition[0], 100.91f);
    EXPECT_EQ(second.mColliding, 1);
}

TEST_F(UnitMovementTest, ThreeRefusedStepsLeaveAManWhereHeStood)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    Man(0, {5, 4}, 100.9f, 100);
    IntoMelee(man);
    mCombat->BuildOccupancy();
    mCombat->GatherCells(man.mPosition);
    man.mVelocity[0] = 0.1f;
    man.mVelocity[1] = 0;
    float push[2];
    man.TryMove(push, 0);
    EXPECT_EQ(man.mPosition[0], 100.0f);
    EXPECT_EQ(man.mColliding, 1);
    EXPECT_EQ(man.mOverlapping, 0);
    EXPECT_FLOAT_EQ(man.mVelocity[0], 0.1f * 0.7f * 0.7f);
    // A short enough step is taken.
    man.mVelocity[0] = 0.03f;
    man.TryMove(push, 0);
    EXPECT_FLOAT_EQ(man.mPosition[0], 100.03f);
    EXPECT_EQ(man.mColliding, 0);
}

// Two bodies at the target of a first try, one he stands in already: the later of them in the
// order of the cells (column, then row) decides, however the bodies were gathered.
struct TFirstTryCase
{
    float standingIn[2]; // the body he stands in
    float ahead[2];      // the body only at the target
    bool blocked;
};

class FirstTryTest : public UnitMovementTest, public ::testing::WithParamInterface<TFirstTryCase>
{
};

TEST_P(FirstTryTest, TheLastBodyAtTheTargetInTheOrderOfTheCellsDecides)
{
    const TFirstTryCase& c = GetParam();
    CUnit& man = Man(0, {4, 4}, 100, 100);
    Man(0, {5, 4}, c.standingIn[0], c.standingIn[1]);
    Man(0, {6, 4}, c.ahead[0], c.ahead[1]);
    // Men of the nearby cells away from both points: more than a group of lanes is gathered.
    constexpr u32 FAR_MEN = 10;
    for (u32 k = 0; k < FAR_MEN; ++k)
    {
        const float angle = 2 * FAST_PI * float(k) / FAR_MEN;
        Man(0, {s32(k), 7}, 100 + 2.5f * std::cos(angle), 100 + 2.5f * std::sin(angle));
    }
    IntoMelee(man);
    mCombat->BuildOccupancy();
    for (const bool wide : {true, false})
    {
        gNearWideLanes = wide;
        man.mPosition[0] = 100;
        man.mPosition[1] = 100;
        mCombat->GatherCells(man.mPosition);
        ASSERT_GT(mCombat->mGatheredManCount, NEAR_WIDE_LANES);
        man.mVelocity[0] = 0.1f;
        man.mVelocity[1] = 0;
        float push[2];
        man.TryMove(push, 0);
        gNearWideLanes = true;
        EXPECT_EQ(man.mColliding, c.blocked ? 1 : 0) << wide;
        if (c.blocked)
        {
            // Both shorter tries are refused too, and leave no push.
            EXPECT_EQ(man.mPosition[0], 100.0f) << wide;
            EXPECT_EQ(man.mOverlapping, 0) << wide;
            continue;
        }
        EXPECT_FLOAT_EQ(man.mPosition[0], 100.1f) << wide;
        EXPECT_EQ(man.mOverlapping, 1) << wide;
        // Pushed away from the body he stands in alone.
        const float away[2] = {100 - c.standingIn[0], 100 - c.standingIn[1]};
        const float length = std::hypot(away[0], away[1]);
        EXPECT_NEAR(push[0], away[0] / length, 1e-3) << wide;
        EXPECT_NEAR(push[1], away[1] / length, 1e-3) << wide;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FirstTryTest,
    ::testing::Values(
        // Both in the cells' column 25, the one he stands in a row later: let through.
        TFirstTryCase{{100.05f, 100.75f}, {100.9f, 99.9f}, false},
        // The one he stands in a column earlier: the other refuses the step.
        TFirstTryCase{{99.95f, 100.75f}, {100.9f, 99.9f}, true},
        // The one he stands in below, a row earlier: the other refuses the step.
        TFirstTryCase{{100.05f, 99.25f}, {100.9f, 100.1f}, true}));

TEST_F(UnitMovementTest, AManInsideAFriendIsLetThroughAndPushedOut)
{
    const CUnit& man = StepAmongFriends(100.8f, {{100, 100}});
    // Let through by his step toward his destination, then pushed a tenth away from the friend.
    EXPECT_NEAR(man.mPosition[0], 100.9f, 1e-4);
    EXPECT_NEAR(man.mPosition[1], 100 + test::TEST_WALK_STEP, 1e-5);
    EXPECT_EQ(man.mColliding, 0);
}

TEST_F(UnitMovementTest, APushIntoAnotherBodyIsTriedTheOtherWayAndRefused)
{
    const CUnit& man = StepAmongFriends(100.8f, {{100, 100}, {101.7f, 100.04f}});
    // Let through, but neither push, away or back, could be taken.
    EXPECT_NEAR(man.mPosition[0], 100.8f, 1e-5);
    EXPECT_NEAR(man.mPosition[1], 100 + test::TEST_WALK_STEP, 1e-5);
    EXPECT_EQ(man.mColliding, 1);
    // The push is a table-normalised tenth, cut twice by the retries.
    EXPECT_NEAR(man.mVelocity[0], -0.1f * 0.7f * 0.7f, 1e-5);
}

// Crowds round a man with bodies at distances near where the first try's proofs of the tries
// after it hold and fail: whenever the first try says the shorter tries of a refused step, or
// the pushes from the target of a step let through, are refused, every one of those tries finds
// a body, with the eight-lane and the four-lane tests alike.
TEST_F(UnitMovementTest, TheTriesAFirstTryProvesRefusedAreAllRefused)
{
    constexpr u32 FRIENDS = 12;
    constexpr u32 CROWDS = 3000;
    constexpr float REACH = 2 * DEFAULT_MAN_RADIUS;
    // Distances from him: inside the reach by about the room of each proof, give or take.
    const float edges[] = {REACH - 0.1011f, REACH - 0.001f, REACH, REACH - 0.05f};
    CUnit& man = Man(0, {4, 4}, 100, 100);
    std::vector<CUnit*> friends;
    for (u32 k = 0; k < FRIENDS; ++k)
    {
        friends.push_back(&Man(0, {s32(k % 8), s32(6 + k / 8)}, 100, 100));
    }
    IntoMelee(man);
    u32 seed = 7;
    const auto unit = [&seed] { return float(RandomValue(RandomStep(&seed))) / 32767.0f; };
    u32 provedRetries = 0;
    u32 provedPushes = 0;
    for (u32 crowd = 0; crowd < CROWDS; ++crowd)
    {
        for (CUnit* other : friends)
        {
            const float angle = 2 * FAST_PI * unit();
            const float distance = edges[RandomValue(RandomStep(&seed)) % 4] +
                                   (unit() - 0.5f) * 0.004f;
            other->mPosition[0] = 100 + distance * std::cos(angle);
            other->mPosition[1] = 100 + distance * std::sin(angle);
        }
        mCombat->BuildOccupancy();
        const float angle = 2 * FAST_PI * unit();
        const float step = 0.3f * unit();
        const float velocity[2] = {step * std::cos(angle), step * std::sin(angle)};
        u32 after[2];
        bool refused[2];
        for (const bool wide : {true, false})
        {
            gNearWideLanes = wide;
            man.mPosition[0] = 100;
            man.mPosition[1] = 100;
            mCombat->GatherCells(man.mPosition, man.mRadius + 0.6f);
            const float target[2] = {100 + velocity[0], 100 + velocity[1]};
            float push[2] = {0, 0};
            refused[wide] = man.TakeBodiesAtTarget(target, push, &after[wide]);
            if (refused[wide] && (after[wide] & REFUSED_RETRIES) != 0)
            {
                float shorter[2] = {velocity[0], velocity[1]};
                for (u32 k = 0; k < 2; ++k)
                {
                    shorter[0] *= 0.7f;
                    shorter[1] *= 0.7f;
                    const float at[2] = {100 + shorter[0], 100 + shorter[1]};
                    ASSERT_TRUE(man.IsAnyBodyAt(at)) << "crowd " << crowd << " retry " << k;
                }
                provedRetries += wide ? 1 : 0;
            }
            if (!refused[wide] && man.mOverlapping && (after[wide] & REFUSED_PUSHES) != 0)
            {
                Normalise2(push);
                push[0] *= 0.1f;
                push[1] *= 0.1f;
                ASSERT_LE(std::hypot(push[0], push[1]), 0.1001f) << "crowd " << crowd;
                for (const float sign : {1.0f, -1.0f})
                {
                    float shorter[2] = {sign * push[0], sign * push[1]};
                    for (u32 k = 0; k < 3; ++k)
                    {
                        const float at[2] = {target[0] + shorter[0], target[1] + shorter[1]};
                        ASSERT_TRUE(man.IsAnyBodyAt(at)) << "crowd " << crowd << " push " << k;
                        shorter[0] *= 0.7f;
                        shorter[1] *= 0.7f;
                    }
                }
                provedPushes += wide ? 1 : 0;
            }
        }
        gNearWideLanes = true;
        ASSERT_EQ(after[0], after[1]) << "crowd " << crowd;
        ASSERT_EQ(refused[0], refused[1]) << "crowd " << crowd;
    }
    // Both proofs are put to the test, many times.
    EXPECT_GT(provedRetries, CROWDS / 20);
    EXPECT_GT(provedPushes, CROWDS / 20);
}

// A man standing inside crowds of one to many friends (fewer than a group of eight lanes, a
// whole group and more) steps a hair's breadth and is let through: with eight lanes and with
// four his push is the sum, bit for bit, of the unit vectors away from the friends added in the
// order of their keys.
TEST_F(UnitMovementTest, APushOutOfManyBodiesSumsThemInTheOrderOfTheirKeys)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    IntoMelee(man);
    CBattleSquad* crowd = AddSquad(0, {6, 4}, test::eFootTemplate, 24);
    u32 seed = 5;
    const auto unit = [&seed] { return float(RandomValue(RandomStep(&seed))) / 32767.0f; };
    for (const u32 friends : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 24u})
    {
        for (u32 k = 0; k < crowd->mNumUnits; ++k)
        {
            // Those past the crowd's size stand far away.
            const float angle = 2 * FAST_PI * unit();
            const float distance = k < friends ? 0.05f + 0.75f * unit() : 40.0f;
            crowd->mUnits[k].mPosition[0] = 100 + distance * std::cos(angle);
            crowd->mUnits[k].mPosition[1] = 100 + distance * std::sin(angle);
        }
        mCombat->BuildOccupancy();
        // The plain answer: the unit vectors away from them, in the order of their keys.
        std::vector<const CUnit*> inOrder;
        for (u32 k = 0; k < friends; ++k)
        {
            inOrder.push_back(&crowd->mUnits[k]);
        }
        std::sort(inOrder.begin(), inOrder.end(), [this](const CUnit* a, const CUnit* b) {
            return mCombat->mNearKeys[a->mNearEntry] < mCombat->mNearKeys[b->mNearEntry];
        });
        float expected[2] = {0, 0};
        for (const CUnit* other : inOrder)
        {
            float away[2] = {100 - other->mPosition[0], 100 - other->mPosition[1]};
            Normalise2(away);
            expected[0] += away[0];
            expected[1] += away[1];
        }
        for (const bool wide : {true, false})
        {
            gNearWideLanes = wide;
            mCombat->GatherCells(man.mPosition, man.mRadius + 0.6f);
            const float target[2] = {100.001f, 100};
            float push[2] = {0, 0};
            u32 after = 0;
            const bool refused = man.TakeBodiesAtTarget(target, push, &after);
            gNearWideLanes = true;
            ASSERT_FALSE(refused) << friends << " friends, wide " << wide;
            EXPECT_EQ(man.mOverlapping, 1) << friends << " friends, wide " << wide;
            EXPECT_EQ(push[0], expected[0]) << friends << " friends, wide " << wide;
            EXPECT_EQ(push[1], expected[1]) << friends << " friends, wide " << wide;
        }
    }
}

// A man deep inside a friend is refused the push away from him and the push back: he is left
// where his step took him, with the push back (away from the friend where he stood) cut by both
// retries.
TEST_F(UnitMovementTest, AManDeepInsideAFriendIsRefusedBothPushes)
{
    const CUnit& man = StepAmongFriends(100.3f, {{100, 100}});
    EXPECT_EQ(man.mPosition[0], 100.3f);
    EXPECT_NEAR(man.mPosition[1], 100 + test::TEST_WALK_STEP, 1e-5);
    EXPECT_EQ(man.mColliding, 1);
    EXPECT_EQ(man.mOverlapping, 0);
    EXPECT_NEAR(man.mVelocity[0], -0.1f * 0.7f * 0.7f, 1e-5);
    EXPECT_EQ(man.mVelocity[1], 0.0f);
}

// A crowd in a melee steps man after man, each among those before him where they stand now: the
// eight-lane pass (the bodies at a first try's target read from the near list, the men gathered
// only for the tries after it) leaves every man as the four-lane pass does, to the bit.
TEST_F(UnitMovementTest, ACrowdStepsAlikeWithEightLanesAndFour)
{
    constexpr u32 MEN = 60;
    constexpr u32 CROWDS = 40;
    constexpr float CROWD_SIDE = 4.0f; // squares: some four men a square, most inside others
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, MEN);
    IntoMelee(squad->mUnits[0]);
    u32 seed = 11;
    const auto unit = [&seed] { return float(RandomValue(RandomStep(&seed))) / 32767.0f; };
    struct TEnd
    {
        float position[2];
        float velocity[2];
        u8 colliding;
        u8 overlapping;
    };
    const TCrowdOrigins origins = CrowdOrigins(CROWD_SIDE);
    u32 colliding = 0;
    u32 moved = 0;
    for (u32 crowd = 0; crowd < CROWDS * std::size(origins); ++crowd)
    {
        const std::array<float, 2>& origin = origins[crowd / CROWDS];
        std::vector<std::array<float, 4>> starts(MEN);
        for (std::array<float, 4>& start : starts)
        {
            const float angle = 2 * FAST_PI * unit();
            const float step = 2 * test::TEST_RUN_STEP * unit();
            start = {origin[0] + CROWD_SIDE * unit(), origin[1] + CROWD_SIDE * unit(),
                     step * std::cos(angle), step * std::sin(angle)};
        }
        std::array<std::vector<TEnd>, 2> ends;
        for (const bool wide : {false, true})
        {
            gNearWideLanes = wide;
            for (u32 m = 0; m < MEN; ++m)
            {
                CUnit& man = squad->mUnits[m];
                man.mPosition[0] = starts[m][0];
                man.mPosition[1] = starts[m][1];
                man.mVelocity[0] = starts[m][2];
                man.mVelocity[1] = starts[m][3];
                man.mAvoid[0] = 0;
                man.mAvoid[1] = 0;
                man.mOverlapping = 0;
                Walk(man, starts[m][0] + 10, starts[m][1]);
            }
            mCombat->BuildOccupancy();
            for (u32 m = 0; m < MEN; ++m)
            {
                CUnit& man = squad->mUnits[m];
                man.MoveWithCollisions();
                ends[wide].push_back({{man.mPosition[0], man.mPosition[1]},
                                      {man.mVelocity[0], man.mVelocity[1]},
                                      man.mColliding,
                                      man.mOverlapping});
            }
        }
        gNearWideLanes = true;
        for (u32 m = 0; m < MEN; ++m)
        {
            const TEnd& four = ends[0][m];
            const TEnd& eight = ends[1][m];
            ASSERT_EQ(four.position[0], eight.position[0]) << "crowd " << crowd << " man " << m;
            ASSERT_EQ(four.position[1], eight.position[1]) << "crowd " << crowd << " man " << m;
            ASSERT_EQ(four.velocity[0], eight.velocity[0]) << "crowd " << crowd << " man " << m;
            ASSERT_EQ(four.velocity[1], eight.velocity[1]) << "crowd " << crowd << " man " << m;
            ASSERT_EQ(four.colliding, eight.colliding) << "crowd " << crowd << " man " << m;
            ASSERT_EQ(four.overlapping, eight.overlapping) << "crowd " << crowd << " man " << m;
            colliding += eight.colliding;
            moved += eight.position[0] != starts[m][0] || eight.position[1] != starts[m][1] ? 1 : 0;
        }
    }
    // Refused steps and steps let through both come often.
    EXPECT_GT(colliding, CROWDS * std::size(origins) * MEN / 10);
    EXPECT_GT(moved, CROWDS * std::size(origins) * MEN / 10);
}

// A squad's men stepped in one call (what the squad is asked once for all of them) end as
// they do stepped one by one, to the byte, with the near list's places alike: squads in a melee
// and out of it (some men regrouping), walking, running, near enemies and routed, with men dead,
// waiting, overlapping, inside others, near their destinations and running for an enemy man.
TEST_F(UnitMovementTest, SeededSquadsStepAlikeInOneCallAndManByMan)
{
    CBattleSquad* squads[] = {
        AddSquad(0, {4, 4}, test::eFootTemplate, 37), AddSquad(0, {5, 4}, test::eFootTemplate, 23),
        AddSquad(0, {4, 5}, test::eFootTemplate, 9), AddSquad(1, {5, 5}, test::eFootTemplate, 30)};
    squads[0]->AddAttacker(squads[3]);
    squads[3]->AddAttacker(squads[0]);
    u32 seed = 9;
    const auto next = [&](u32 range) { return RandomValue(RandomStep(&seed)) % range; };
    std::vector<CUnit*> men;
    for (CBattleSquad* squad : squads)
    {
        for (u32 i = 0; i < squad->mNumUnits; ++i)
        {
            men.push_back(&squad->mUnits[i]);
        }
    }
    const u32 state = squads[2]->mState;
    u32 colliding = 0;
    for (u32 crowd = 0; crowd < 24; ++crowd)
    {
        for (CUnit* man : men)
        {
            const bool near = next(4) == 0;
            for (u32 axis = 0; axis < 2; ++axis)
            {
                man->mPosition[axis] = 100 + float(next(60)) / 10;
                const float offset = float(s32(next(61)) - 30) / (near ? 1000 : 10);
                man->mDestination[axis] = man->mPosition[axis] + offset;
                man->mVelocity[axis] = float(s32(next(21)) - 10) / 100;
                man->mAvoid[axis] = next(3) == 0 ? float(s32(next(21)) - 10) / 10 : 0;
            }
            man->mOverlapping = u8(next(3) == 0);
            man->mStartDelay = u8(next(6) == 0 ? 1 : 0);
            man->mState = u8(next(16) == 0 ? eUnitDead : eUnitAlive);
            man->mRegroupDelay = u8(next(3) == 0 ? 2 : 0);
            man->mTarget = next(6) == 0 ? &squads[3]->mUnits[next(30)] : nullptr;
        }
        squads[1]->mRunning = crowd % 2 != 0;
        squads[1]->mNearbyEnemies = crowd % 3 == 0 ? 1 : 0;
        squads[2]->mState = crowd % 4 == 0 ? u32(eSquadRouted) : state;
        mCombat->BuildOccupancy();
        std::vector<std::vector<CUnit>> before;
        for (CBattleSquad* squad : squads)
        {
            before.emplace_back(squad->mUnits, squad->mUnits + squad->mNumUnits);
        }
        float* const nearAt[] = {mCombat->mNearAtX, mCombat->mNearAtY};
        std::vector<float> nearBefore;
        for (const float* at : nearAt)
        {
            nearBefore.insert(nearBefore.end(), at, at + OCCUPANCY_LIST_SIZE);
        }
        // Each way's men after their steps and where the near list has them.
        const auto step = [&](bool bySquad, std::vector<u8>* men, std::vector<float>* near)
        {
            for (u32 axis = 0; axis < 2; ++axis)
            {
                std::memcpy(nearAt[axis], nearBefore.data() + axis * OCCUPANCY_LIST_SIZE,
                            OCCUPANCY_LIST_SIZE * sizeof(float));
            }
            for (u32 s = 0; s < std::size(squads); ++s)
            {
                std::memcpy(static_cast<void*>(squads[s]->mUnits), before[s].data(),
                            before[s].size() * sizeof(CUnit));
            }
            men->clear();
            for (CBattleSquad* squad : squads)
            {
                if (bySquad)
                {
                    CUnit::MoveMenWithCollisions(squad->mUnits, squad->mNumUnits);
                }
                for (u32 i = 0; i < squad->mNumUnits && !bySquad; ++i)
                {
                    squad->mUnits[i].MoveWithCollisions();
                }
                const u8* bytes = reinterpret_cast<const u8*>(squad->mUnits);
                men->insert(men->end(), bytes, bytes + squad->mNumUnits * sizeof(CUnit));
            }
            near->clear();
            for (const float* at : nearAt)
            {
                near->insert(near->end(), at, at + OCCUPANCY_LIST_SIZE);
            }
        };
        std::vector<u8> oneByOne;
        std::vector<float> nearOneByOne;
        step(false, &oneByOne, &nearOneByOne);
        for (u32 i = 0; i < squads[0]->mNumUnits; ++i)
        {
            colliding += squads[0]->mUnits[i].mColliding;
        }
        std::vector<u8> bySquad;
        std::vector<float> nearBySquad;
        step(true, &bySquad, &nearBySquad);
        ASSERT_EQ(bySquad.size(), oneByOne.size());
        for (size_t m = 0; m < bySquad.size() / sizeof(CUnit); ++m)
        {
            ASSERT_EQ(std::memcmp(bySquad.data() + m * sizeof(CUnit),
                                  oneByOne.data() + m * sizeof(CUnit), sizeof(CUnit)),
                      0)
                << "crowd " << crowd << " man " << m;
        }
        ASSERT_EQ(std::memcmp(nearBySquad.data(), nearOneByOne.data(),
                              nearBySquad.size() * sizeof(float)),
                  0)
            << "crowd " << crowd;
    }
    // The melee's crowd collides often.
    EXPECT_GT(colliding, 24u * 37 / 10);
}

// The snap onto a point near a man of a crowd is refused exactly when another man, not dead,
// stands where his body there would overlap his (the plain answer over the whole squad), with
// eight lanes and with four; the dying still keep him off. Crowds inside the grid and in its
// corners, where the boxes of the search reach past the cells round the gathering and the grid.
TEST_F(UnitMovementTest, TheSnapOntoAPointIsRefusedByExactlyTheMenThere)
{
    constexpr u32 MEN = 60;
    constexpr u32 CROWDS = 20;
    constexpr float CROWD_SIDE = 10.0f;  // some one man in two squares
    constexpr float MOST_OFFSET = 0.07f; // within the snap's reach on either axis
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, MEN);
    u32 seed = 23;
    const auto unit = [&seed] { return float(RandomValue(RandomStep(&seed))) / 32767.0f; };
    const TCrowdOrigins origins = CrowdOrigins(CROWD_SIDE);
    u32 refused = 0;
    u32 taken = 0;
    for (u32 crowd = 0; crowd < CROWDS * std::size(origins); ++crowd)
    {
        const std::array<float, 2>& origin = origins[crowd / CROWDS];
        for (u32 m = 0; m < MEN; ++m)
        {
            CUnit& man = squad->mUnits[m];
            man.mPosition[0] = origin[0] + CROWD_SIDE * unit();
            man.mPosition[1] = origin[1] + CROWD_SIDE * unit();
            man.mState = m % 7 == 3 ? eUnitDying : eUnitAlive;
        }
        mCombat->BuildOccupancy();
        for (u32 m = 0; m < MEN; ++m)
        {
            CUnit& man = squad->mUnits[m];
            const float start[2] = {man.mPosition[0], man.mPosition[1]};
            const float point[2] = {start[0] + MOST_OFFSET * (2 * unit() - 1),
                                    start[1] + MOST_OFFSET * (2 * unit() - 1)};
            bool kept = false;
            for (u32 k = 0; k < MEN; ++k)
            {
                const CUnit& other = squad->mUnits[k];
                const float dx = other.mPosition[0] - point[0];
                const float dy = other.mPosition[1] - point[1];
                const float reach = other.mRadius + man.mRadius;
                kept = kept || (k != m && !other.IsDead() && dx * dx + dy * dy < reach * reach);
            }
            for (const bool wide : {false, true})
            {
                gNearWideLanes = wide;
                mCombat->SetGatherPoint(start);
                man.SnapToPoint(point);
                gNearWideLanes = true;
                const bool snapped = man.mPosition[0] == point[0] && man.mPosition[1] == point[1];
                ASSERT_EQ(snapped, !kept) << "crowd " << crowd << " man " << m << " wide " << wide;
                man.mPosition[0] = start[0];
                man.mPosition[1] = start[1];
            }
            refused += kept ? 1 : 0;
            taken += kept ? 0 : 1;
        }
    }
    // Both answers come often.
    EXPECT_GT(refused, CROWDS * std::size(origins) * MEN / 10);
    EXPECT_GT(taken, CROWDS * std::size(origins) * MEN / 10);
}

TEST_F(UnitMovementTest, OwnMenOnTheWayAreCountedAsBlockers)
{
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFootTemplate, 4, 0, test::eBlockFormation);
    const float positions[4][2] = {{100, 100}, {101, 100}, {102, 100.5f}, {101, 103}};
    for (u32 i = 0; i < 4; ++i)
    {
        squad->mUnits[i].mPosition[0] = positions[i][0];
        squad->mUnits[i].mPosition[1] = positions[i][1];
    }
    const float far[2] = {104, 100};
    EXPECT_EQ(squad->mUnits[0].CountBlockers(far), 2);
    squad->mUnits[2].mState = eUnitDead;
    EXPECT_EQ(squad->mUnits[0].CountBlockers(far), 1);
}

TEST_F(UnitMovementTest, TheStepIsARunNearEnemiesWhenRunningRoutedOrAfterAFoe)
{
    CUnit& man = Man(0, {4, 4}, 100, 100);
    CBattleSquad* squad = man.mSquad;
    EXPECT_EQ(man.GetStepLength(), test::TEST_WALK_STEP);
    squad->mRunning = true;
    EXPECT_EQ(man.GetStepLength(), test::TEST_RUN_STEP);
    squad->mExhausted = true;
    EXPECT_EQ(man.GetStepLength(), test::TEST_WALK_STEP);
    squad->mNearbyEnemies = 1;
    EXPECT_EQ(man.GetStepLength(), test::TEST_RUN_STEP);
    squad->mNearbyEnemies = 0;
    squad->mState = eSquadRouted;
    EXPECT_EQ(man.GetStepLength(), test::TEST_RUN_STEP);
    squad->mState = eSquadOrdered;
    CUnit foe;
    man.mTarget = &foe;
    EXPECT_EQ(man.GetStepLength(), test::TEST_RUN_STEP);
}

struct TTurnCase
{
    float from;
    float wanted;
    bool engaged;
    std::vector<float> facings; // after each pass
};

class UnitTurnTest : public UnitMovementTest, public ::testing::WithParamInterface<TTurnCase>
{
};

TEST_P(UnitTurnTest, TurnsByGrowingStepsTheShortWayAndSnapsWhenClose)
{
    const TTurnCase& turn = GetParam();
    CUnit& man = Man(0, {4, 4}, 100, 100);
    man.mFacing = turn.from;
    CUnit foe;
    if (turn.engaged)
    {
        // A foe straight along the wanted facing.
        man.mTarget = &foe;
        man.mEngaged = 1;
        const float a = turn.wanted * RADIANS_PER_DEGREE;
        foe.mPosition[0] = 100 - 10 * std::sin(a);
        foe.mPosition[1] = 100 + 10 * std::cos(a);
    }
    else
    {
        man.mSquad->mFacing = turn.wanted;
    }
    for (size_t i = 0; i < turn.facings.size(); ++i)
    {
        man.UpdateFacing();
        EXPECT_NEAR(man.mFacing, turn.facings[i], 0.05) << "pass " << i;
    }
    EXPECT_EQ(man.mTurnRate, UNIT_START_TURN_RATE);
}

INSTANTIATE_TEST_SUITE_P(Turns, UnitTurnTest,
                         ::testing::Values(TTurnCase{350, 60, false, {351, 355, 9, 23, 37, 60}},
                                           TTurnCase{350, 10, false, {10}},
                                           TTurnCase{60, 350, false, {59, 55, 41, 27, 13, 350}},
                                           TTurnCase{0, 90, true, {3, 15, 29, 43, 57, 71, 90}}));

TEST_F(UnitMovementTest, SeededSquadsTurnAlikeInEitherOrderOfTheSquads)
{
    // Squads of both sides and a fixed one, their men dead and alive, standing and walking (some
    // along the vector their facing was last taken from), facing every way and going for or
    // fighting enemy men of the other squads: the squads turned first to last and last to first
    // leave every man alike, to the byte, and as turned one by one.
    CBattleSquad* squads[] = {
        AddSquad(0, {4, 4}, test::eFootTemplate, 37), AddSquad(0, {5, 4}, test::eFootTemplate, 23),
        AddSquad(0, {6, 4}, test::eFixedTemplate, 5), AddSquad(1, {5, 5}, test::eFootTemplate, 30),
        AddSquad(1, {4, 5}, test::eFootTemplate, 11)};
    const float rates[] = {UNIT_START_TURN_RATE, 1.5f, 2.0f, 7.0f};
    u32 seed = 11;
    const auto next = [&](u32 range) { return RandomValue(RandomStep(&seed)) % range; };
    for (u32 crowd = 0; crowd < 20; ++crowd)
    {
        for (CBattleSquad* squad : squads)
        {
            squad->mFacing = float(next(360));
            for (u32 i = 0; i < squad->mNumUnits; ++i)
            {
                CUnit& man = squad->mUnits[i];
                man.mPosition[0] = 100 + float(next(80)) / 10;
                man.mPosition[1] = 100 + float(next(80)) / 10;
                const bool walks = next(2) == 0;
                man.mVelocity[0] = walks ? float(s32(next(21)) - 10) / 50 : 0.0f;
                man.mVelocity[1] = walks ? float(s32(next(21)) - 10) / 50 : 0.0f;
                man.mHeadingKnown = u8(next(2));
                const bool sameHeading = next(3) == 0;
                man.mHeadingFrom[0] = sameHeading ? man.mVelocity[0] : float(next(10));
                man.mHeadingFrom[1] = sameHeading ? man.mVelocity[1] : float(next(10));
                man.mHeadingFacing = float(next(360));
                man.mFacing = float(next(3600)) / 10;
                man.mWantedFacing = next(4) == 0 ? man.mFacing : float(next(360));
                man.mTurnRate = rates[next(4)];
                man.mState =
                    u8(next(8) == 0 ? eUnitDead : (next(16) == 0 ? eUnitDying : eUnitAlive));
                CBattleSquad* enemy = squads[squad->mSide == 0 ? 3 + next(2) : next(3)];
                man.mTarget = next(3) == 0 ? &enemy->mUnits[next(enemy->mNumUnits)] : nullptr;
                man.mEngaged = u8(man.mTarget != nullptr && next(2) == 0);
            }
        }
        std::vector<std::vector<CUnit>> before;
        for (CBattleSquad* squad : squads)
        {
            before.emplace_back(squad->mUnits, squad->mUnits + squad->mNumUnits);
        }
        // The men after the squads' turns in the order given, by squad or man by man.
        const auto turn = [&](std::vector<u32> order, bool bySquad)
        {
            std::vector<std::vector<u8>> men;
            for (u32 s = 0; s < std::size(squads); ++s)
            {
                std::memcpy(static_cast<void*>(squads[s]->mUnits), before[s].data(),
                            before[s].size() * sizeof(CUnit));
            }
            for (const u32 s : order)
            {
                for (u32 i = 0; !bySquad && i < squads[s]->mNumUnits; ++i)
                {
                    squads[s]->mUnits[i].UpdateFacing();
                }
                if (bySquad)
                {
                    CUnit::UpdateFacings(squads[s]->mUnits, squads[s]->mNumUnits);
                }
            }
            for (CBattleSquad* squad : squads)
            {
                const u8* bytes = reinterpret_cast<const u8*>(squad->mUnits);
                men.emplace_back(bytes, bytes + squad->mNumUnits * sizeof(CUnit));
            }
            return men;
        };
        const std::vector<std::vector<u8>> forward = turn({0, 1, 2, 3, 4}, false);
        u32 turned = 0;
        for (u32 s = 0; s < std::size(squads); ++s)
        {
            for (u32 i = 0; i < squads[s]->mNumUnits; ++i)
            {
                turned += squads[s]->mUnits[i].mFacing != before[s][i].mFacing ? 1 : 0;
            }
        }
        ASSERT_GT(turned, 10u) << "crowd " << crowd;
        for (const bool bySquad : {false, true})
        {
            EXPECT_EQ(turn({4, 3, 2, 1, 0}, bySquad), forward)
                << "crowd " << crowd << " by squad " << bySquad;
        }
    }
}

TEST_F(UnitMovementTest, AFixedSquadsMenDoNotTurn)
{
    CBattleSquad* squad = AddSquad(0, {4, 4}, test::eFixedTemplate, 1, 0);
    squad->mFacing = 90;
    squad->mUnits[0].UpdateFacing();
    EXPECT_EQ(squad->mUnits[0].mFacing, 0.0f);
    EXPECT_EQ(squad->mUnits[0].mWantedFacing, 0.0f);
}

struct TPathCase
{
    float a[2];
    float b[2];
    float c[2];
    float r;
    bool lies;
};

class LiesOnPathTest : public ::testing::TestWithParam<TPathCase>
{
};

TEST_P(LiesOnPathTest, AnEndInsideOrTheSegmentWithinTheRadius)
{
    const TPathCase& path = GetParam();
    EXPECT_EQ(LiesOnPath(path.a, path.b, path.c, path.r), path.lies);
}

INSTANTIATE_TEST_SUITE_P(Paths, LiesOnPathTest,
                         ::testing::Values(TPathCase{{0, 0}, {4, 0}, {2, 0.5f}, 1, true},
                                           TPathCase{{0, 0}, {4, 0}, {2, 1.5f}, 1, false},
                                           TPathCase{{0, 0}, {4, 0}, {-0.5f, 0.5f}, 1, true},
                                           TPathCase{{0, 0}, {4, 0}, {-1.5f, 0}, 1, false},
                                           TPathCase{{0, 0}, {4, 0}, {5.5f, 0}, 1, false},
                                           TPathCase{{0, 0}, {4, 0}, {4.5f, 0}, 1, true},
                                           TPathCase{{1, 1}, {1, 1}, {1, 3}, 1, false},
                                           TPathCase{{1, 1}, {1, 1}, {1, 1.5f}, 1, true}));

// A man at from steering round the body of radius reach (with his own) round at.
struct TSteeringCase
{
    float from[2];
    float at[2];
    float reach;
    float heading[2];
};

TEST(SteeringTurns, EightLanesAndOneByOneTurnEveryManAsSteeringTurn)
{
    std::vector<TSteeringCase> cases = {
        {{0, 0}, {4, 0}, 2, {1, 0}},                      // outside, the first tangent
        {{0, 0}, {4, 1}, 2, {0.6f, 0.8f}},                // outside, leaning to the second
        {{0, 0}, {0, 3}, 0.86f, {0, 1}},                  // on an axis: two candidates alike
        {{0, 0}, {1, 0}, 1, {1, 0}},                      // exactly touching
        {{4.5f, 0.2f}, {4, 0}, 2, {-1, 0}},               // inside
        {{5, 3}, {5, 3}, 0.86f, {0, 1}},                  // at the very centre, along x
        {{3, 5}, {3, 5}, 0.86f, {1, 0}},                  // at the very centre, along y
        {{-2, 2}, {-2, 2}, 0.86f, {1, 0}},                // at the centre, coordinates alike
        {{100, 100}, {100.000008f, 100}, 0.86f, {0, -1}}, // a hair from the centre
        {{1000.25f, 700.5f}, {1000.75f, 700.25f}, 0.86f, {0.8f, -0.6f}},
        {{0, 0}, {0, 0.86f}, 0.86f, {-1, 0}}, // touching on an axis
        // Arc-cosines of 1, whose angles are 0 and their own negations: both, the first alone,
        // the second alone.
        {{0, 0}, {-1, 0}, 1, {0, 1}},
        {{0, 0}, {-3, 4}, 3, {0, 1}},
        {{0, 0}, {-3, -4}, 3, {1, 0}},
    };
    u32 seed = 11;
    const auto next = [&](u32 range) { return float(RandomValue(RandomStep(&seed)) % range); };
    while (cases.size() < 3 * STEERING_TURN_LANES + 5)
    {
        TSteeringCase c;
        c.from[0] = 200 + next(4000) / 100;
        c.from[1] = 150 + next(4000) / 100;
        c.at[0] = c.from[0] + (next(301) - 150) / 100;
        c.at[1] = c.from[1] + (next(301) - 150) / 100;
        c.reach = 0.4f + next(90) / 100;
        c.heading[0] = (next(201) - 100) / 100;
        c.heading[1] = (next(201) - 100) / 100;
        Normalise2(c.heading);
        cases.push_back(c);
    }
    for (const bool wide : {true, false})
    {
        gNearWideLanes = wide;
        std::vector<CUnit> men(cases.size());
        std::vector<CUnit> blockers(cases.size());
        CSteeringTurns turns;
        for (u32 i = 0; i < cases.size(); ++i)
        {
            men[i].mPosition[0] = cases[i].from[0];
            men[i].mPosition[1] = cases[i].from[1];
            men[i].mRadius = cases[i].reach / 2;
            blockers[i].mPosition[0] = cases[i].at[0];
            blockers[i].mPosition[1] = cases[i].at[1];
            blockers[i].mRadius = cases[i].reach - men[i].mRadius;
            turns.Add(&men[i], blockers[i].mPosition, blockers[i].mRadius, cases[i].heading);
        }
        turns.Finish();
        gNearWideLanes = true;
        for (u32 i = 0; i < cases.size(); ++i)
        {
            float chosen[2];
            SteeringTurn(men[i].mPosition, blockers[i].mPosition,
                         blockers[i].mRadius + men[i].mRadius, cases[i].heading, chosen);
            const float expected[2] = {0 + chosen[0], 0 + chosen[1]};
            EXPECT_EQ(std::memcmp(men[i].mAvoid, expected, sizeof(expected)), 0)
                << "wide " << wide << " case " << i << ": " << men[i].mAvoid[0] << ", "
                << men[i].mAvoid[1] << " against " << expected[0] << ", " << expected[1];
            // Off the very rim (where a tangent can be the point itself) he turns by a unit.
            const float dx = cases[i].at[0] - cases[i].from[0];
            const float dy = cases[i].at[1] - cases[i].from[1];
            if (dx * dx + dy * dy != cases[i].reach * cases[i].reach)
            {
                EXPECT_NEAR(std::hypot(chosen[0], chosen[1]), 1, 0.01) << "case " << i;
            }
        }
    }
}

TEST(TangentDirections, TouchTheCircleFromOutsideAndStayUnitFromInside)
{
    const float p[2] = {0, 0};
    const float c[2] = {4, 0};
    float a[2];
    float b[2];
    TangentDirections(p, c, 2, a, b);
    // From 4 away a circle of radius 2 is seen 30 degrees either side.
    EXPECT_NEAR(std::fabs(a[1]), 0.5, 0.01);
    EXPECT_NEAR(a[1], -b[1], 0.01);
    EXPECT_NEAR(a[0], std::sqrt(0.75), 0.01);
    // From inside the circle, and from its very centre.
    const float froms[2][2] = {{4.5f, 0.2f}, {4, 0}};
    for (const float* from : froms)
    {
        TangentDirections(from, c, 2, a, b);
        EXPECT_TRUE(std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(b[0]) &&
                    std::isfinite(b[1]));
        EXPECT_NEAR(std::hypot(a[0], a[1]), 1, 0.01);
        EXPECT_NEAR(std::hypot(b[0], b[1]), 1, 0.01);
    }
}
} // namespace
