// Squad morale: recovery and a general's support, shaking and routing with the losses they spread,
// a fallen general, the routing squad's way off the map (boxed in, or with none), the two rallies
// and the destruction of a squad.
#include "combat_fixture.h"

#include "battle/path_tiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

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
// The way off the map found by searching every clear tile of the edges, in the order a squad of
// side 0 looks at them (retreat direction down: the top edge first, the bottom one last): the
// tile of the lowest score whose path crosses no tile another squad holds.
bool SearchedWayOut(CCombat& combat, const CBattleSquad& squad, STilePoint* best)
{
    const s32 width = combat.mBattleMap->GetOrderTileWidth();
    const s32 height = combat.mBattleMap->GetOrderTileHeight();
    std::vector<std::vector<STilePoint>> edges(4);
    for (s32 i = 0; i < width; ++i)
    {
        edges[0].push_back({i, 0});
        edges[3].push_back({i, height - 1});
    }
    for (s32 i = 0; i < height; ++i)
    {
        edges[1].push_back({0, i});
        edges[2].push_back({width - 1, i});
    }
    const float direction[2] = {0, -1};
    bool found = false;
    float bestScore = 0;
    for (u32 e = 0; e < 4 && !(e == 1 && found); ++e)
    {
        for (const STilePoint& tile : edges[e])
        {
            if (!combat.IsTileClear(tile))
            {
                continue;
            }
            LineOfTiles(squad.mCurrentTile, tile, 0);
            if ((combat.FindPath(&squad) & CCombat::PATH_NOT_FOUND) != 0)
            {
                continue;
            }
            bool held = false;
            for (u32 p = 0; p < gPathTileCount; ++p)
            {
                const CBattleSquad* holder = combat.GetSquadHolding(gPathTiles[p]);
                held = held || (holder != nullptr && holder != &squad);
            }
            float u[2] = {float(tile.x - squad.mCurrentTile.x),
                          float(tile.y - squad.mCurrentTile.y)};
            Normalise2(u);
            const float lead = 2.0f - (u[0] * direction[0] + u[1] * direction[1]);
            const float score = lead * lead * float(gPathTileCount);
            if (!held && (!found || score < bestScore))
            {
                *best = tile;
                bestScore = score;
                found = true;
            }
        }
    }
    return found;
}

// Fields of squads and walls laid out by a seed: the way out of a routed squad among them is the
// one every edge tile's search gives, boxed in or not, whether a way is short or winds past the
// path buffer's end.
class WideFieldTest : public test::CombatTest
{
public:
    static constexpr s32 TILES = 24;
    WideFieldTest() : CombatTest(TILES, TILES) {}
};

class WayOutTest : public WideFieldTest, public ::testing::WithParamInterface<u32>
{
};

// Only the tiles the path buffer keeps are checked for squads: a way out that winds past its end
// before it meets one still leads off the map.
TEST_F(WideFieldTest, ASquadMetPastThePathBuffersEndDoesNotBarAWayOut)
{
    // A corridor of tiles, each left only toward the tiles before and after it: along row 22,
    // back along row 20, along row 18, back along row 16, then up column 1 to the top edge.
    std::vector<STilePoint> corridor;
    for (s32 lap = 0; lap < 4; ++lap)
    {
        const s32 y = 22 - 2 * lap;
        for (s32 i = 1; i <= 22; ++i)
        {
            corridor.push_back({lap % 2 == 0 ? i : 23 - i, y});
        }
        if (lap < 3)
        {
            corridor.push_back({lap % 2 == 0 ? 22 : 1, y - 1});
        }
    }
    for (s32 y = 15; y >= 0; --y)
    {
        corridor.push_back({1, y});
    }
    const auto toward = [](STilePoint from, STilePoint to)
    {
        return u8(to.y < from.y
                      ? ePassBlockUp
                      : (to.y > from.y ? ePassBlockDown
                                       : (to.x > from.x ? ePassBlockRight : ePassBlockLeft)));
    };
    for (size_t i = 0; i < corridor.size(); ++i)
    {
        u8 open = 0;
        open |= i > 0 ? toward(corridor[i], corridor[i - 1]) : 0;
        open |= i + 1 < corridor.size() ? toward(corridor[i], corridor[i + 1]) : 0;
        SetPassability(corridor[i].x, corridor[i].y, u8(ePassBlockAll & ~open));
    }
    CBattleSquad* squad = SettledSquad(0, corridor[0], test::eFootTemplate, 1);
    const size_t met = MAX_PATH_TILES + 2;
    SettledSquad(1, corridor[met], test::eFootTemplate, 1);
    squad->mState = eSquadRouted;
    ASSERT_EQ(squad->Rout(), 1);
    ASSERT_EQ(squad->GetOrderCount(), 2u);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, corridor.back());
    // Met within the buffer, the same squad bars the only way.
    mCombat->LeaveTileIfOwner(mCombat->mSquad[1][0]);
    CBattleSquad* nearer = SettledSquad(1, corridor[MAX_PATH_TILES - 2], test::eFootTemplate, 1);
    ASSERT_NE(nearer, nullptr);
    squad->ClearOrders();
    squad->mState = eSquadRouted;
    EXPECT_EQ(squad->Rout(), -1);
    EXPECT_EQ(squad->mState, eSquadShaken);
}

TEST_P(WayOutTest, ARoutedSquadTakesTheWayOutThatSearchingEveryEdgeTileFinds)
{
    u32 state = GetParam() * 7919u;
    const auto next = [&state](u32 below) { return RandomValue(RandomStep(&state)) % below; };
    // Walls: bars on a share of the tiles, more on some fields, so that ways wind.
    const u32 wallShare = 10 + GetParam() % 4 * 15;
    for (s32 y = 0; y < TILES; ++y)
    {
        for (s32 x = 0; x < TILES; ++x)
        {
            if (next(100) < wallShare)
            {
                SetPassability(x, y, u8(1u << next(4)) | u8(1u << next(4)));
            }
        }
    }
    const STilePoint start = {s32(1 + next(TILES - 2)), s32(1 + next(TILES - 2))};
    CBattleSquad* squad = SettledSquad(0, start, test::eFootTemplate, 1);
    // Squads of both sides round it, held tiles that no way out may cross; the tiles beside it
    // stay clear, so that it is never boxed in.
    const u32 others = 8 + GetParam() % 5 * 12;
    for (u32 i = 0; i < others; ++i)
    {
        const STilePoint tile = {s32(next(TILES)), s32(next(TILES))};
        const s32 away = std::abs(tile.x - start.x) + std::abs(tile.y - start.y);
        const u32 side = i % 2 == 0 ? 1 : 0;
        if (away > 1 && mCombat->IsTileClear(tile) &&
            mCombat->mSquadCount[side] < MAX_COMBAT_SQUADS)
        {
            SettledSquad(side, tile, test::eFootTemplate, 1);
        }
    }
    squad->mState = eSquadRouted;
    squad->mMaxMorale = STAT;
    STilePoint expected = start;
    const bool found = SearchedWayOut(*mCombat, *squad, &expected);
    const s32 result = squad->Rout();
    if (!found)
    {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(squad->mState, eSquadShaken);
        return;
    }
    ASSERT_EQ(result, 1);
    ASSERT_EQ(squad->GetOrderCount(), 2u);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, WayOutTest, ::testing::Range(1u, 41u));
} // namespace
