// Squad targets and behaviour: the choice of the best enemy squad, the upkeep of a fire target,
// computer-controlled squads ordering themselves, and reactive and aggressive squads charging an
// enemy beside them.
#include "combat_fixture.h"

#include "battle/facing.h"

#include <gtest/gtest.h>

namespace
{
using TargetTest = test::CombatTest;

TEST_F(TargetTest, OfEquallyFarEnemiesTheOneAheadIsChosenAndTheFirstOnATie)
{
    // An aim facing of 180 makes DirectionFromFacing point along +y.
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    squad->mAimFacing = 180;
    CBattleSquad* behind = SettledSquad(1, {5, 2});
    CBattleSquad* ahead = SettledSquad(1, {5, 8});
    EXPECT_EQ(squad->ChooseTarget(false, false), ahead);
    EXPECT_EQ(squad->mTarget, ahead);
    // Turned toward it, it keeps the choice.
    EXPECT_FLOAT_EQ(squad->mAimFacing, 0);
    // Two enemies alike: the first in index order.
    squad->mAimFacing = 90;
    EXPECT_EQ(squad->ChooseTarget(false, false), behind);
}

TEST_F(TargetTest, ARoutedEnemyIsChosenOnlyWhenNoOtherQualifies)
{
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    CBattleSquad* routed = SettledSquad(1, {5, 6});
    CBattleSquad* far = SettledSquad(1, {5, 9});
    routed->mState = eSquadRouted;
    EXPECT_EQ(squad->ChooseTarget(false, false), far);
    far->mState = eSquadRouted;
    EXPECT_EQ(squad->ChooseTarget(false, false), routed);
    // A destroyed one never.
    routed->mDestroyed = far->mDestroyed = true;
    squad->mTarget = nullptr;
    EXPECT_EQ(squad->ChooseTarget(false, false), nullptr);
    EXPECT_EQ(squad->mTarget, nullptr);
}

TEST_F(TargetTest, AnAttackOrderKeepsItsTargetWhateverScoresBetter)
{
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    SettledSquad(1, {5, 6});
    CBattleSquad* ordered = SettledSquad(1, {1, 9});
    squad->AddMoveOrder(ordered->mCurrentTile, false);
    squad->GetOrder(1).mAttack = 1;
    squad->GetOrder(1).mTarget = mCombat->GetSquadRef(ordered);
    EXPECT_EQ(squad->ChooseTarget(false, false), ordered);
}

TEST_F(TargetTest, AShooterTakesTheBestEnemyInRangeAsItsFireTargetAndLosesIt)
{
    // The archers shoot 10 x 8 = 80 squares: ten tiles.
    CBattleSquad* archers = SettledSquad(0, {1, 1}, test::eArcherTemplate);
    CBattleSquad* first = SettledSquad(1, {1, 7});
    CBattleSquad* second = SettledSquad(1, {1, 8});
    Tick();
    EXPECT_EQ(archers->mFireTarget, first);
    EXPECT_TRUE(archers->IsShootTargetInRange());
    // A target that routs is given up in the same update, for the next best.
    first->mState = eSquadRouted;
    archers->Update();
    EXPECT_EQ(archers->mFireTarget, second);
    // Out of range, a target is given up and none is taken.
    Template(test::eArcherTemplate)->mStats[eStatMaxRange] = 5; // 40 squares: five tiles
    archers->Update();
    EXPECT_EQ(archers->mFireTarget, nullptr);
    // A squad that may not shoot has no fire target.
    Template(test::eArcherTemplate)->mStats[eStatMaxRange] = 10;
    archers->mMayShoot = false;
    archers->Update();
    EXPECT_EQ(archers->mFireTarget, nullptr);
}

TEST_F(TargetTest, AShooterOrderedToAttackStopsAndShootsOnceInRange)
{
    Template(test::eArcherTemplate)->mStats[eStatMaxRange] = 4; // 32 squares: four tiles
    CBattleSquad* archers = SettledSquad(0, {1, 1}, test::eArcherTemplate);
    CBattleSquad* enemy = SettledSquad(1, {1, 9});
    SettledSquad(1, {4, 4}); // nearer, but not the ordered one
    archers->AddMoveOrder(enemy->mCurrentTile, false);
    archers->GetOrder(1).mAttack = 1;
    archers->GetOrder(1).mTarget = mCombat->GetSquadRef(enemy);
    archers->mRunning = true;
    for (int tick = 0; tick < 1500 && archers->GetOrderCount() > 1; ++tick)
    {
        Tick();
    }
    EXPECT_EQ(archers->GetOrderCount(), 1u);
    EXPECT_EQ(archers->mFireTarget, enemy);
    EXPECT_EQ(archers->mCurrentTile, (STilePoint{1, 5})); // four tiles off, not in melee
}

// Two enemies, the nearer in a straight line behind a wall with its gap far to the side.
class ComputerSquadTest : public TargetTest
{
public:
    CBattleSquad* Ordered(u32 templateIndex)
    {
        CBattleSquad* squad = SettledSquad(1, {5, 8}, templateIndex);
        squad->mComputerControlled = true;
        mWalledOff = SettledSquad(0, {5, 5});
        for (s32 x = 1; x < 10; ++x)
        {
            SetPassability(x, 6, ePassBlockUp);
            SetPassability(x, 5, ePassBlockDown);
        }
        mOpen = SettledSquad(0, {9, 8});
        return squad;
    }
    CBattleSquad* mWalledOff = nullptr;
    CBattleSquad* mOpen = nullptr;
};

TEST_F(ComputerSquadTest, ASquadOfItsOwnMarchesOnTheNearestEnemyByItsPath)
{
    CBattleSquad* squad = Ordered(test::eFootTemplate);
    squad->Update();
    ASSERT_EQ(squad->GetOrderCount(), 2u);
    EXPECT_TRUE(squad->mAutomaticOrder);
    EXPECT_EQ(squad->mTarget, mOpen);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, mOpen->mCurrentTile);
    EXPECT_EQ(squad->GetOrder(1).mAttack, 0); // it charges the squad when it gets there
}

TEST_F(ComputerSquadTest, AShooterOfItsOwnWithNobodyInRangeAttacksTheNearestByItsPath)
{
    Template(test::eArcherTemplate)->mStats[eStatMaxRange] = 1;
    CBattleSquad* squad = Ordered(test::eArcherTemplate);
    squad->Update();
    EXPECT_EQ(squad->mFireTarget, nullptr);
    ASSERT_EQ(squad->GetOrderCount(), 2u);
    EXPECT_EQ(squad->GetOrder(1).mAttack, 1);
    EXPECT_EQ(squad->GetOrderTarget(1), mOpen);
}

TEST_F(TargetTest, AComputerSquadFreshOutOfMeleeWaitsForItsReformCountdown)
{
    CBattleSquad* squad = SettledSquad(1, {5, 5});
    CBattleSquad* enemy = SettledSquad(0, {5, 4});
    CBattleSquad::Engage(enemy, squad, false);
    squad->mComputerControlled = true;
    squad->mPrevAttackerCount = 1;
    squad->RemoveAttacker(enemy, false);
    enemy->RemoveAttacker(squad, false);
    EXPECT_EQ(squad->mReformCountdown, 60u);
    enemy->mAggression = eAggressionPassive;
    squad->mAggression = eAggressionPassive;
    u32 ticks = 0;
    while (squad->GetOrderCount() == 1 && ticks < 100)
    {
        Tick();
        ++ticks;
    }
    // The countdown runs in the update before the choice: 59 updates wait, the 60th orders.
    EXPECT_EQ(ticks, 60u);
    EXPECT_EQ(squad->mTarget, enemy);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, enemy->mCurrentTile);
}

TEST_F(TargetTest, ReactiveAndAggressiveSquadsChargeAnEnemyBesideThem)
{
    struct TCase
    {
        u32 aggression;
        bool defensive;
        STilePoint enemy;
        bool charges;
    };
    const TCase cases[] = {
        {eAggressionReactive, false, {6, 5}, true},   {eAggressionReactive, false, {7, 5}, false},
        {eAggressionAggressive, false, {7, 5}, true}, {eAggressionAggressive, false, {8, 5}, false},
        {eAggressionPassive, false, {6, 5}, false},   {eAggressionReactive, true, {6, 5}, false},
    };
    for (const TCase& rules : cases)
    {
        mCombat = std::make_unique<CCombat>();
        mCombat->mSeed = test::TEST_SEED;
        mCombat->SetBattleMap(&mMap);
        for (s32 i = 0; i < mMap.GetOrderTileWidth() * mMap.GetOrderTileHeight(); ++i)
        {
            mMap.mOrderTiles[i].squad = nullptr;
        }
        CBattleSquad* squad = SettledSquad(
            0, {5, 5}, rules.defensive ? test::eDefensiveTemplate : test::eFootTemplate);
        CBattleSquad* enemy = SettledSquad(1, rules.enemy);
        enemy->mAggression = eAggressionPassive;
        squad->mAggression = rules.aggression;
        squad->Update();
        const bool charged =
            squad->GetOrderCount() == 2 && squad->GetOrder(1).mEndPoint == rules.enemy;
        EXPECT_EQ(charged, rules.charges) << rules.aggression << " " << rules.enemy;
    }
}
} // namespace
