// Squad morale: recovery and a general's support, shaking and routing with the losses they spread,
// a fallen general, the routing squad's way off the map (boxed in, or with none), the two rallies
// and the destruction of a squad.
#include "combat_fixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr s32 STAT = 1000; // the test templates' Morale

class MoraleTest : public test::CombatTest
{
public:
    // Event types of the queue, in order.
    std::vector<u32> Events() const
    {
        std::vector<u32> types;
        for (u32 i = 0; i < mCombat->mEventCount; ++i)
        {
            types.push_back(mCombat->mEvents[i].mType);
        }
        return types;
    }
};

TEST_F(MoraleTest, MoraleComesBackByTheDeltaToItsCeilingAndSinksBackToIt)
{
    // (morale, ceiling) before one update, morale after it.
    const s32 cases[][3] = {
        {700, 1000, 710}, {995, 1000, 1000}, {1100, 900, 1090}, {905, 900, 900}};
    CBattleSquad* squad = SettledSquad(0, {4, 4});
    for (const auto& [morale, ceiling, after] : cases)
    {
        squad->mMorale = morale;
        squad->mMaxMorale = ceiling;
        squad->Update();
        EXPECT_EQ(squad->mMorale, after) << morale << " of " << ceiling;
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(MoraleTest, AGeneralsSquadDrawsTheSupportOfStandingFriendsNearIt)
{
    Template(test::eTargetTemplate)->mIsGeneral = true;
    Template(test::eFootTemplate)->mStats[eStatRaiseMorale] = 7;
    CBattleSquad* general = SettledSquad(0, {4, 4}, test::eTargetTemplate);
    SettledSquad(0, {8, 4}); // 4 tiles off: it counts
    SettledSquad(0, {4, 0}); // 4 tiles off
    SettledSquad(0, {9, 9}); // 5 tiles off
    SettledSquad(1, {5, 5}); // an enemy
    CBattleSquad* routed = SettledSquad(0, {3, 3});
    routed->mState = eSquadRouted;
    EXPECT_EQ(general->GetSupportBonus(4), 14);
    EXPECT_EQ(routed->GetSupportBonus(4), 0); // only a general's squad draws support
    general->mMorale = 700;
    general->mMaxMorale = STAT;
    general->Update();
    EXPECT_EQ(general->mMorale, 700 + 10 + 14);
}

TEST_F(MoraleTest, BelowTheShakenThresholdASquadIsShakenAndBelowTheRoutOneItRoutsDirectly)
{
    // Morale before the update (10 comes back first), the state and the events.
    struct TCase
    {
        s32 morale;
        u32 state;
        std::vector<u32> events;
    };
    const TCase cases[] = {{650, eSquadOrdered, {}},
                           {640, eSquadShaken, {eEventSquadShaken}},
                           {480, eSquadRouted, {eEventSquadRouted}}};
    for (const TCase& rules : cases)
    {
        mCombat->ClearEvents();
        CBattleSquad* squad = SettledSquad(0, {5, 5});
        squad->mMorale = rules.morale;
        squad->Update();
        EXPECT_EQ(squad->mState, rules.state) << rules.morale;
        EXPECT_EQ(Events(), rules.events) << rules.morale;
        EXPECT_EQ(squad->mHasWavered, rules.state != eSquadOrdered);
        mCombat->RemoveSquad(squad);
        mMap.GetOrderTile(5, 5).squad = nullptr;
    }
}

TEST_F(MoraleTest, AnOrderedSquadWithAMoraleStatOfNoughtRoutsAtOnce)
{
    Template(test::eTargetTemplate)->mStats[eStatMorale] = 0;
    CBattleSquad* squad = SettledSquad(0, {5, 5}, test::eTargetTemplate);
    squad->Update();
    EXPECT_EQ(squad->GetMoralePercent(), 0);
    EXPECT_EQ(squad->mState, eSquadRouted);
}

TEST_F(MoraleTest, ARoutCostsTheFriendsWithinFourTilesAHundred)
{
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    CBattleSquad* near = SettledSquad(0, {9, 5});
    CBattleSquad* far = SettledSquad(0, {0, 5});
    CBattleSquad* enemy = SettledSquad(1, {5, 7});
    squad->mMorale = 480;
    squad->Update();
    ASSERT_EQ(squad->mState, eSquadRouted);
    EXPECT_EQ(near->mMorale, STAT - 100);
    EXPECT_EQ(far->mMorale, STAT);
    EXPECT_EQ(enemy->mMorale, STAT);
}

TEST_F(MoraleTest, AFallenGeneralsSquadIsDestroyedAndDishearensItsNeighbours)
{
    Template(test::eTargetTemplate)->mIsGeneral = true;
    CBattleSquad* general = SettledSquad(0, {5, 5}, test::eTargetTemplate);
    CBattleSquad* near = SettledSquad(0, {6, 6});
    CBattleSquad* enemy = SettledSquad(1, {4, 4});
    enemy->AddAttacker(general);
    for (u32 i = 0; i < general->mNumUnits; ++i)
    {
        general->mUnits[i].Die();
    }
    mCombat->ClearEvents();
    general->Update();
    EXPECT_TRUE(general->mDestroyed);
    EXPECT_TRUE(mCombat->IsTileClear({5, 5}));
    EXPECT_FALSE(enemy->IsInMelee());
    EXPECT_EQ(Events(), std::vector<u32>{eEventSquadDestroyed});
    EXPECT_EQ(near->mMorale, STAT - 100);
    EXPECT_EQ(enemy->mMorale, STAT);
}

TEST_F(MoraleTest, ARoutedSquadMakesForTheEdgeItsSideFleesTo)
{
    // Side 1 flees along the retreat direction (down), side 0 against it (up).
    CBattleSquad* down = SettledSquad(1, {5, 5});
    CBattleSquad* up = SettledSquad(0, {2, 5});
    EXPECT_EQ(down->Rout(), 1);
    EXPECT_EQ(up->Rout(), 1);
    ASSERT_EQ(down->GetOrderCount(), 2u);
    ASSERT_EQ(up->GetOrderCount(), 2u);
    EXPECT_EQ(down->GetOrder(1).mEndPoint, (STilePoint{5, 9}));
    EXPECT_EQ(up->GetOrder(1).mEndPoint, (STilePoint{2, 0}));
}

TEST_F(MoraleTest, ARoutedSquadBoxedInLosesAManOneTimeInFourAndStays)
{
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    for (const STilePoint tile : {STilePoint{4, 5}, {6, 5}, {5, 4}, {5, 6}})
    {
        SettledSquad(1, tile);
    }
    squad->mState = eSquadRouted;
    u32 spared = 1;
    while ((test::Draws(spared, 1)[0] & 3) == 0)
    {
        ++spared;
    }
    mCombat->mSeed = spared;
    EXPECT_EQ(squad->Rout(), -1);
    EXPECT_EQ(squad->mDead, 0u);
    u32 struck = 1;
    while ((test::Draws(struck, 1)[0] & 3) != 0)
    {
        ++struck;
    }
    mCombat->mSeed = struck;
    squad->mUnits[(test::Draws(struck, 2)[1] + 1) % 4].mState = eUnitDead; // searched past
    EXPECT_EQ(squad->Rout(), -1);
    EXPECT_EQ(squad->mDead, 1u);
    EXPECT_FALSE(squad->mUnits[(test::Draws(struck, 2)[1] + 2) % 4].IsAlive());
    EXPECT_EQ(squad->GetOrderCount(), 1u);
}

TEST_F(MoraleTest, ARoutedSquadWithNoWayOffTheMapStandsShakenAgain)
{
    // A pen of 3 x 3 tiles that no step leaves.
    for (s32 y = 4; y <= 6; ++y)
    {
        for (s32 x = 4; x <= 6; ++x)
        {
            u8 bars = 0;
            bars |= y == 4 ? ePassBlockUp : 0;
            bars |= y == 6 ? ePassBlockDown : 0;
            bars |= x == 4 ? ePassBlockLeft : 0;
            bars |= x == 6 ? ePassBlockRight : 0;
            SetPassability(x, y, bars);
        }
    }
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    squad->mState = eSquadRouted;
    squad->mMaxMorale = 2 * STAT;
    squad->mMorale = 0;
    EXPECT_EQ(squad->Rout(), -1);
    EXPECT_EQ(squad->mState, eSquadShaken);
    EXPECT_EQ(squad->mMorale, STAT * 66 / 100 + 60 * 10);
    // Never above its ceiling.
    squad->mState = eSquadRouted;
    squad->mMaxMorale = 500;
    squad->Rout();
    EXPECT_EQ(squad->mMorale, 500);
}

TEST_F(MoraleTest, ARoutedSquadRalliesOnceOutOfMeleeAndAShakenOneBecomesOrdered)
{
    gTweaks[eTweakRallyLimit] = 10;
    CBattleSquad* squad = SettledSquad(1, {5, 2});
    squad->mMorale = 480;
    squad->Update();
    ASSERT_EQ(squad->mState, eSquadRouted);
    // Back above the rout threshold, it rallies after ten updates out of melee.
    u32 updates = 0;
    while (squad->mState == eSquadRouted && updates < 50)
    {
        Tick();
        ++updates;
    }
    EXPECT_EQ(squad->mState, eSquadShaken);
    EXPECT_EQ(squad->mRalliesUsed, 1u);
    EXPECT_EQ(updates, 9u);                // the update that routed it counted the first
    EXPECT_EQ(squad->GetOrderCount(), 1u); // its flight is called off
    // The counter has passed its limit: at the shaken threshold it is ordered at once.
    while (squad->mState == eSquadShaken && updates < 100)
    {
        Tick();
        ++updates;
    }
    EXPECT_EQ(squad->mState, eSquadOrdered);
    EXPECT_GE(squad->GetMoralePercent(), 66);
    // Routed a second time, it never rallies again.
    squad->mMorale = 0;
    Tick();
    ASSERT_EQ(squad->mState, eSquadRouted);
    squad->mMorale = STAT;
    for (u32 i = 0; i < 30 && !squad->mDestroyed; ++i)
    {
        Tick();
        EXPECT_EQ(squad->mState, eSquadRouted);
    }
}

TEST_F(MoraleTest, ASquadInMeleeNeitherRalliesNorKeepsItsOrders)
{
    gTweaks[eTweakRallyLimit] = 2;
    CBattleSquad* squad = SettledSquad(0, {5, 5});
    CBattleSquad* enemy = SettledSquad(1, {5, 6});
    CBattleSquad::Engage(enemy, squad, false);
    squad->mState = eSquadShaken;
    squad->AddMoveOrder({1, 1}, false);
    for (int i = 0; i < 5; ++i)
    {
        squad->Update();
    }
    EXPECT_EQ(squad->mState, eSquadShaken);
    EXPECT_EQ(squad->mRallyCounter, 0u);
    EXPECT_EQ(squad->GetOrderCount(), 1u);
}
} // namespace
