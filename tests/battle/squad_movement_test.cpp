// Squads moving along order tiles: walking and running tile by tile, waiting behind friends,
// charging into enemies, standing still in a melee, tiring and recovering, running when
// skirmishing, and leaving the map in flight.
#include "combat_fixture.h"

#include "battle/facing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class SquadMovementTest : public test::CombatTest
{
protected:
    // Ticks until the squad stands at the centre of the tile with no order pending, at most limit.
    u32 TicksToReach(CBattleSquad* squad, STilePoint tile, u32 limit)
    {
        float centre[2];
        GetTileCentre(tile, centre);
        for (u32 tick = 1; tick <= limit; ++tick)
        {
            Tick();
            if (squad->mCurrentTile == tile && PointsEqual(squad->mPosition, centre) &&
                squad->GetOrderCount() == 1 && squad->mPathCount == 0)
            {
                return tick;
            }
        }
        return limit + 1;
    }
    // A corridor along row y from column x0 to x1: no way up or down out of it.
    void Corridor(s32 y, s32 x0, s32 x1)
    {
        for (s32 x = x0; x <= x1; ++x)
        {
            SetPassability(x, y, ePassBlockUp | ePassBlockDown);
        }
    }
};

TEST_F(SquadMovementTest, ASquadWalksTileByTileHoldingOnlyTheTileItStepsInto)
{
    CBattleSquad* squad = AddSquad(0, {1, 5});
    squad->mWalkStep = 0.5f;
    squad->AddMoveOrder({4, 5}, false);
    Tick();
    // It holds the next tile at once and aims at its centre.
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{2, 5}));
    EXPECT_EQ(squad->mPreviousTile, (STilePoint{1, 5}));
    EXPECT_TRUE(mCombat->IsTileClear({1, 5}));
    EXPECT_EQ(mCombat->GetSquadHolding({2, 5}), squad);
    EXPECT_EQ(squad->GetOrder(0).mEndPoint, (STilePoint{2, 5}));
    EXPECT_EQ(squad->mPathCount, 3u);
    EXPECT_NEAR(squad->mAimFacing, 270, 0.05);
    std::vector<s32> columns = {squad->mCurrentTile.x};
    for (int tick = 0; tick < 60; ++tick)
    {
        Tick();
        if (squad->mCurrentTile.x != columns.back())
        {
            columns.push_back(squad->mCurrentTile.x);
        }
    }
    EXPECT_EQ(columns, (std::vector<s32>{2, 3, 4}));
    float centre[2];
    GetTileCentre({4, 5}, centre);
    EXPECT_TRUE(PointsEqual(squad->mPosition, centre));
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    EXPECT_EQ(squad->mPathCount, 0u);
    // The men come after it to their places round the new position.
    Tick(40);
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        const CUnit& man = squad->mUnits[i];
        EXPECT_EQ(man.mPosition[0], centre[0] + man.mSlotOffset[0]) << i;
        EXPECT_EQ(man.mPosition[1], centre[1] + man.mSlotOffset[1]) << i;
        EXPECT_EQ(man.mMoving, 0) << i;
    }
}

TEST_F(SquadMovementTest, RunningCrossesATileInHalfTheTicksOfWalking)
{
    CBattleSquad* walker = AddSquad(0, {1, 2}, test::eFootTemplate, 1);
    CBattleSquad* runner = AddSquad(0, {1, 6}, test::eFootTemplate, 1);
    runner->mRunning = true;
    walker->AddMoveOrder({2, 2}, false);
    runner->AddMoveOrder({2, 6}, false);
    // 8 squares at 0.08 a tick, and the tick in which the order starts.
    EXPECT_EQ(TicksToReach(runner, {2, 6}, 400), 101u);
    // Running tired it, walking did not.
    EXPECT_LT(runner->mStamina, gTweaks[eTweakStamina]);
    EXPECT_EQ(walker->mStamina, gTweaks[eTweakStamina]);
    const u32 walked = 101 + TicksToReach(walker, {2, 2}, 400);
    EXPECT_EQ(walked, 201u);
}

TEST_F(SquadMovementTest, ARunningSquadTiresToAWalkAndRecoversAtRest)
{
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 1);
    squad->mRunning = true;
    squad->mStamina = 3 * test::TEST_FATIGUE;
    squad->AddMoveOrder({8, 5}, false);
    Tick(3);
    EXPECT_EQ(squad->mStamina, 0);
    EXPECT_TRUE(squad->mExhausted);
    EXPECT_FALSE(squad->IsRunning());
    // Exhausted, it walks on and gathers stamina as it goes.
    const float before = squad->mPosition[0];
    Tick();
    EXPECT_NEAR(squad->mPosition[0] - before, test::TEST_WALK_STEP, 1e-4);
    EXPECT_EQ(squad->mStamina, gTweaks[eTweakStaminaRegen]);
    squad->mStamina = gTweaks[eTweakStamina] - 1;
    Tick();
    EXPECT_EQ(squad->mStamina, gTweaks[eTweakStamina]);
    EXPECT_FALSE(squad->mExhausted);
    EXPECT_TRUE(squad->IsRunning());
}

TEST_F(SquadMovementTest, AStepExactlyTheRemainingDistanceArrives)
{
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 1);
    squad->mAimPoint[0] = squad->mPosition[0] + 0.5f;
    squad->mWalkStep = 0.5f;
    squad->mPath[0] = {1, 5};
    squad->mPathCount = 1;
    EXPECT_TRUE(squad->TurnAndStep());
    EXPECT_TRUE(PointsEqual(squad->mPosition, squad->mAimPoint));
    EXPECT_EQ(squad->mPathCount, 0u);
}

TEST_F(SquadMovementTest, ASquadWaitsBehindAFriendAndSearchesAgainEveryEighthTick)
{
    Corridor(5, 0, 9);
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 1);
    CBattleSquad* blocker = AddSquad(0, {3, 5}, test::eFootTemplate, 1);
    squad->mWalkStep = 1;
    squad->AddMoveOrder({6, 5}, false);
    Tick(9);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{2, 5}));
    const u32 blocked = squad->mBlockedTicks;
    EXPECT_GT(blocked, 0u);
    // The order restarts after every eighth blocked tick: its path is found anew.
    for (u32 tick = 0; tick < 16; ++tick)
    {
        const u32 before = squad->mBlockedTicks;
        Tick();
        EXPECT_EQ(squad->mBlockedTicks, before + 1);
        EXPECT_EQ(squad->GetOrder(1).mStarted, (before & 7) == 7 ? 0 : 1) << before;
    }
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{2, 5}));
    // The friend moves on down the corridor, and the squad follows.
    blocker->mWalkStep = 1;
    blocker->AddMoveOrder({9, 5}, false);
    Tick(40);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{6, 5}));
    EXPECT_EQ(squad->mBlockedTicks, 0u);
}

TEST_F(SquadMovementTest, AnOrderOfItsOwnIsGivenUpAfter64BlockedTicks)
{
    Corridor(5, 0, 9);
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 1);
    AddSquad(0, {2, 5}, test::eFootTemplate, 1);
    squad->AddMoveOrder({6, 5}, false);
    squad->mAutomaticOrder = true;
    Tick(63);
    EXPECT_EQ(squad->GetOrderCount(), 2u);
    EXPECT_EQ(squad->mBlockedTicks, 63u);
    Tick();
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    EXPECT_FALSE(squad->mAutomaticOrder);
}

TEST_F(SquadMovementTest, AnAdvanceIsDroppedAsSoonAsAFriendStandsInTheWay)
{
    Corridor(5, 0, 9);
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 1);
    AddSquad(0, {2, 5}, test::eFootTemplate, 1);
    squad->AddAdvanceOrder({6, 5}, false);
    Tick();
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    EXPECT_EQ(squad->mBlockedTicks, 0u);
}

TEST_F(SquadMovementTest, WalkingIntoAnEnemyStartsAMeleeAndAMeleeHoldsBothSquads)
{
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 4);
    CBattleSquad* enemy = AddSquad(1, {3, 5}, test::eFootTemplate, 4);
    enemy->mAggression = eAggressionPassive; // it waits to be charged
    // With an enemy close by it runs.
    squad->mWalkStep = squad->mRunStep = 1;
    squad->AddMoveOrder({3, 5}, false);
    Tick(12);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{2, 5}));
    EXPECT_EQ(squad->mAttackers[0], enemy);
    EXPECT_EQ(enemy->mAttackers[0], squad);
    EXPECT_TRUE(squad->mAdvancePending);
    EXPECT_EQ(squad->mAdvanceTile, (STilePoint{3, 5}));
    EXPECT_EQ(squad->mPrevAttackerCount, 1u);
    // In the melee neither moves, whatever its orders.
    enemy->AddMoveOrder({8, 8}, true);
    Tick(20);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{2, 5}));
    EXPECT_EQ(enemy->mCurrentTile, (STilePoint{3, 5}));
}

TEST_F(SquadMovementTest, ARoutedSquadLeavesTheMapAtAnEdgeTile)
{
    CBattleSquad* squad = AddSquad(1, {4, 1}, test::eFootTemplate, 4);
    AddSquad(0, {4, 8}, test::eFootTemplate, 4);
    squad->mState = eSquadRouted;
    squad->AddMoveOrder({4, 0}, false);
    for (int tick = 0; tick < 200 && !squad->mDestroyed; ++tick)
    {
        Tick();
    }
    EXPECT_TRUE(squad->mDestroyed);
    EXPECT_TRUE(squad->mRoutedOffMap);
    EXPECT_TRUE(mCombat->IsTileClear({4, 0}));
    EXPECT_TRUE(mCombat->IsTileClear({4, 1}));
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        EXPECT_TRUE(squad->mUnits[i].IsDead());
    }
    ASSERT_EQ(mCombat->mEventCount, 1u);
    EXPECT_EQ(mCombat->mEvents[0].mType, u32(eEventSquadLeftMap));
    EXPECT_EQ(mCombat->mEvents[0].mSquad, squad);
    EXPECT_EQ(mCombat->mEvents[0].mMan, nullptr);
}

TEST_F(SquadMovementTest, ASkirmisherRunsOnceFiredOnOrWhenAnEnemyComesClose)
{
    CBattleSquad* skirmisher = AddSquad(0, {1, 1}, test::eFootTemplate, 1);
    CBattleSquad* enemy = AddSquad(1, {8, 8}, test::eFootTemplate, 1);
    skirmisher->mSkirmish = true;
    Tick(2);
    EXPECT_FALSE(skirmisher->mRunning);
    skirmisher->mLastFiredOnTick = 1;
    Tick();
    EXPECT_TRUE(skirmisher->mRunning);
    // Nothing stops it again by itself; an enemy within 50 squares starts it too.
    skirmisher->mRunning = false;
    skirmisher->mLastFiredOnTick = NEVER_FIRED_ON;
    mCombat->LeaveTile(enemy->mCurrentTile, enemy);
    enemy->mPosition[0] = skirmisher->mPosition[0] + 30;
    enemy->mPosition[1] = skirmisher->mPosition[1] + 30;
    Tick();
    EXPECT_TRUE(skirmisher->mRunning);
}

TEST_F(SquadMovementTest, AFixedSquadNeverMovesOrTurnsAndLosesItsOrders)
{
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFixedTemplate, 2, 45);
    squad->mOrders[1] = SSquadOrder();
    squad->mOrders[1].mEndPoint = {5, 5};
    squad->mOrderCount = 2;
    squad->mAimFacing = 100;
    const float x = squad->mPosition[0];
    Tick(10);
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{1, 5}));
    EXPECT_EQ(squad->mPosition[0], x);
    EXPECT_EQ(squad->mFacing, 45.0f);
    EXPECT_EQ(squad->mAimFacing, 45.0f);
}

TEST_F(SquadMovementTest, AWaitingSquadHoldsUntilItsCountRunsOutUnlessThePathIsAPriority)
{
    CBattleSquad* squad = AddSquad(0, {1, 5}, test::eFootTemplate, 1);
    squad->mWaiting = 3;
    squad->AddMoveOrder({4, 5}, false);
    Tick(3);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{1, 5}));
    EXPECT_EQ(squad->mWaiting, 0u);
    Tick();
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{2, 5}));
    CBattleSquad* hurried = AddSquad(0, {1, 7}, test::eFootTemplate, 1);
    hurried->mWaiting = 50;
    hurried->AddMoveOrder({4, 7}, true);
    Tick();
    EXPECT_EQ(hurried->mCurrentTile, (STilePoint{2, 7}));
}
} // namespace

// Tiles off the test map's 10 x 10 grid, as a script or a peer could name them.
class OffGridOrderTest : public SquadMovementTest, public ::testing::WithParamInterface<STilePoint>
{
};

TEST_P(OffGridOrderTest, AnOrderToATileOffTheGridIsRefused)
{
    CBattleSquad* squad = AddSquad(0, {4, 4});
    squad->AddMoveOrder(GetParam(), false);
    squad->AddAdvanceOrder(GetParam(), true);
    EXPECT_EQ(squad->GetOrderCount(), 1u);
    // An order that arrives whole is dropped before a path is sought to it; the order behind it
    // is carried out.
    SSquadOrder order;
    order.mEndPoint = GetParam();
    squad->mOrders[squad->mOrderCount++] = order;
    squad->AddMoveOrder({6, 4}, false);
    Tick();
    EXPECT_EQ(squad->GetOrderCount(), 2u);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, (STilePoint{6, 4}));
    Tick(400);
    EXPECT_EQ(squad->mCurrentTile, (STilePoint{6, 4}));
    EXPECT_EQ(squad->GetOrderCount(), 1u);
}

TEST_F(SquadMovementTest, AnAttackOffTheGridFindsItsWayByItsTargetsTile)
{
    CBattleSquad* squad = SettledSquad(0, {4, 4});
    CBattleSquad* enemy = SettledSquad(1, {7, 4});
    SSquadOrder order;
    order.mEndPoint = {-5, 40};
    order.mAttack = 1;
    order.mTarget = mCombat->GetSquadRef(enemy);
    squad->mOrders[squad->mOrderCount++] = order;
    for (u32 tick = 0; tick < 2000 && !squad->IsInMelee(); ++tick)
    {
        Tick();
    }
    ASSERT_TRUE(squad->IsInMelee()) << squad->mCurrentTile << " " << squad->GetOrderCount();
    ASSERT_NE(enemy->mPrimaryAttacker, NO_PRIMARY_ATTACKER);
    EXPECT_EQ(enemy->mAttackers[enemy->mPrimaryAttacker], squad);
}

INSTANTIATE_TEST_SUITE_P(Tiles, OffGridOrderTest,
                         ::testing::Values(STilePoint{-1, 4}, STilePoint{10, 4}, STilePoint{4, -1},
                                           STilePoint{4, 10}, STilePoint{-2147483647, 2147483647}));
