// Path finding: the straight line of tiles, the open-list heap, the A* search on small hand-made
// blocking maps, and the search of a squad round the squads that hold tiles.
#include "battle/a_star.h"
#include "battle/path_tiles.h"
#include "combat_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using test::PathTiles;

namespace
{
struct TLineCase
{
    STilePoint from;
    STilePoint to;
    u32 shape;
    std::vector<STilePoint> tiles;
};

class LineOfTilesTest : public ::testing::TestWithParam<TLineCase>
{
};

TEST_P(LineOfTilesTest, RunsStraightOrAsAnL)
{
    const TLineCase& line = GetParam();
    LineOfTiles(line.from, line.to, line.shape);
    EXPECT_EQ(test::PathTiles(), line.tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineOfTilesTest,
    ::testing::Values(TLineCase{{2, 3}, {2, 3}, 0, {}},
                      TLineCase{{1, 1}, {1, 4}, 0, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
                      TLineCase{{4, 2}, {1, 2}, 2, {{4, 2}, {3, 2}, {2, 2}, {1, 2}}},
                      TLineCase{{0, 0}, {2, 2}, 0, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}},
                      TLineCase{{0, 0}, {2, 2}, 1, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}},
                      TLineCase{{0, 0}, {2, 2}, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
                      TLineCase{{2, 2}, {0, 0}, 4, {{2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}}}));

TEST(LineOfTiles, StopsAtSixtyFourTilesWithoutItsEnd)
{
    LineOfTiles({0, 0}, {0, 63}, 0);
    ASSERT_EQ(gPathTileCount, MAX_PATH_TILES);
    EXPECT_EQ(gPathTiles[63], (STilePoint{0, 63}));
    LineOfTiles({0, 0}, {0, 70}, 0);
    ASSERT_EQ(gPathTileCount, MAX_PATH_TILES);
    EXPECT_EQ(gPathTiles[63], (STilePoint{0, 63})); // the end (0, 70) did not fit
}

TEST(Heap, PopsTheLowestCostAndPutsANewNodeAboveEqualOnes)
{
    SAStarNode nodes[6] = {{5, 0, 0, 0, 0, 0}, {3, 0, 1, 0, 0, 0}, {8, 0, 2, 0, 0, 0},
                           {3, 0, 3, 0, 0, 0}, {1, 0, 4, 0, 0, 0}, {9, 0, 5, 0, 0, 0}};
    CHeap heap(6);
    for (SAStarNode& node : nodes)
    {
        heap.Push(&node);
    }
    std::vector<int> order;
    while (!heap.IsEmpty())
    {
        order.push_back(heap.Pop()->x);
    }
    // Of the two nodes of cost 3, the later pushed rose above the earlier one.
    EXPECT_EQ(order, (std::vector<int>{4, 3, 1, 0, 2, 5}));
}

TEST(Heap, ANodeWhoseCostDropsKeepsItsPlaceAndIsWeighedByItsNewCost)
{
    SAStarNode nodes[5] = {{2, 0, 0, 0, 0, 0},
                           {4, 0, 1, 0, 0, 0},
                           {6, 0, 2, 0, 0, 0},
                           {8, 0, 3, 0, 0, 0},
                           {9, 0, 4, 0, 0, 0}};
    CHeap heap(5);
    for (SAStarNode& node : nodes)
    {
        heap.Push(&node);
    }
    // Node 3 drops from 8 to 3 below node 1 (cost 4): it is not moved, so node 1 still comes out
    // before it; then the sift-down weighs it at 3, ahead of node 2 (cost 6).
    nodes[3].f = 3;
    heap.Update(&nodes[3]);
    std::vector<int> order;
    while (!heap.IsEmpty())
    {
        order.push_back(heap.Pop()->x);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2, 4}));
}

TEST(HeapDeathTest, AssertsItsBounds)
{
    SAStarNode node = {0, 0, 0, 0, 0, 0};
    EXPECT_DEATH(
        {
            CHeap heap(1);
            heap.Push(&node);
            heap.Push(&node);
        },
        "mN <= mSizeMax");
    EXPECT_DEATH(
        {
            CHeap heap(1);
            heap.Pop();
        },
        "mN > 0");
}

// A* over a hand-made blocking map of width x height tiles.
class AStarTest : public ::testing::Test
{
protected:
    static constexpr s32 W = 7;
    static constexpr s32 H = 7;

    std::vector<STilePoint> Search(STilePoint from, STilePoint to,
                                   const std::vector<STilePoint>& guide = {})
    {
        mFound = mSearch.FindPath(from.x, from.y, to.x, to.y,
                                  guide.empty() ? nullptr : guide.data(), u32(guide.size()));
        std::vector<STilePoint> path;
        for (const SAStarNode* node = mSearch.mResult; node != nullptr;)
        {
            path.insert(path.begin(), STilePoint{node->x, node->y});
            node = node->dx == 0 && node->dy == 0
                       ? nullptr
                       : mSearch.GetNode(node->x - node->dx, node->y - node->dy);
        }
        return path;
    }
    // Bars the way between columns x and x + 1 on rows from y0 to y1.
    void Wall(s32 x, s32 y0, s32 y1)
    {
        for (s32 y = y0; y <= y1; ++y)
        {
            mMap[y * W + x] |= ePassBlockRight;
            mMap[y * W + x + 1] |= ePassBlockLeft;
        }
    }
    static s32 Cost(const std::vector<STilePoint>& path) { return s32(path.size()) - 1; }

    u8 mMap[W * H] = {};
    CAStar mSearch{W, H, mMap};
    bool mFound = false;
};

TEST_F(AStarTest, OpenGroundGivesAStraightPath)
{
    const auto path = Search({0, 3}, {6, 3});
    ASSERT_TRUE(mFound);
    EXPECT_EQ(Cost(path), 6);
    for (const STilePoint& tile : path)
    {
        EXPECT_EQ(tile.y, 3);
    }
}

TEST_F(AStarTest, GoesRoundAWallThroughItsGap)
{
    Wall(2, 0, 5); // open on row 6 only
    const auto path = Search({0, 0}, {6, 0});
    ASSERT_TRUE(mFound);
    EXPECT_EQ(Cost(path), 6 + 2 * 6);
    bool crossed = false;
    for (size_t i = 1; i < path.size(); ++i)
    {
        if (path[i - 1].x == 2 && path[i].x == 3)
        {
            crossed = true;
            EXPECT_EQ(path[i].y, 6);
        }
    }
    EXPECT_TRUE(crossed);
}

TEST_F(AStarTest, AOneWayWallLetsSquadsThroughFromTheOpenSide)
{
    for (s32 y = 0; y < H; ++y)
    {
        mMap[y * W + 2] |= ePassBlockRight; // leaving column 2 eastward is barred
    }
    Search({0, 3}, {6, 3});
    EXPECT_FALSE(mFound);
    const auto back = Search({6, 3}, {0, 3});
    EXPECT_TRUE(mFound);
    EXPECT_EQ(Cost(back), 6);
}

TEST_F(AStarTest, ReportsNoPathWhenTheGoalIsWalledOff)
{
    Wall(3, 0, H - 1);
    EXPECT_TRUE(Search({0, 0}, {6, 6}).empty());
    EXPECT_FALSE(mFound);
    EXPECT_EQ(mSearch.mResult, nullptr);
}

TEST_F(AStarTest, GoesRoundAStandingSquadOrThroughItWhenThereIsNoOtherWay)
{
    mMap[3 * W + 3] = BLOCK_HARD;
    auto path = Search({0, 3}, {6, 3});
    ASSERT_TRUE(mFound);
    for (const STilePoint& tile : path)
    {
        EXPECT_NE(tile, (STilePoint{3, 3}));
    }
    EXPECT_EQ(Cost(path), 8);
    // A whole column held: the way leads through exactly one held tile.
    for (s32 y = 0; y < H; ++y)
    {
        mMap[y * W + 3] = BLOCK_HARD;
    }
    path = Search({0, 3}, {6, 3});
    ASSERT_TRUE(mFound);
    EXPECT_EQ(Cost(path), 6);
    EXPECT_EQ(path[3], (STilePoint{3, 3}));
}

TEST_F(AStarTest, StepCostsFollowTheMarksOfTheTileEntered)
{
    mMap[1] = BLOCK_SOFT;
    mMap[2] = BLOCK_HARD;
    mMap[3] = ePassBlockLeft;
    EXPECT_EQ(mSearch.StepCost(mSearch.GetNode(0, 0), mSearch.GetNode(1, 0)), 48);
    EXPECT_EQ(mSearch.StepCost(mSearch.GetNode(1, 0), mSearch.GetNode(2, 0)), 16000);
    EXPECT_EQ(mSearch.StepCost(mSearch.GetNode(3, 0), mSearch.GetNode(2, 0)), -1);
    EXPECT_EQ(mSearch.StepCost(mSearch.GetNode(2, 0), mSearch.GetNode(3, 0)), 16);
    // Without the guide, the estimate is the straight distance in sixteenths of a step.
    EXPECT_EQ(mSearch.Heuristic(mSearch.GetNode(0, 0), mSearch.GetNode(3, 4), false), 80);
}

TEST_F(AStarTest, OfEqualDetoursTheOneNearerTheGuideWins)
{
    // The straight line runs down column 0 and then along row 4; a held tile stands on it.
    LineOfTiles({0, 0}, {4, 4}, 0);
    const std::vector<STilePoint> guide = test::PathTiles();
    mMap[2 * W + 0] = BLOCK_HARD;
    const auto path = Search({0, 0}, {4, 4}, guide);
    ASSERT_TRUE(mFound);
    EXPECT_EQ(Cost(path), 8);
    for (const STilePoint& tile : path)
    {
        EXPECT_NE(tile, (STilePoint{0, 2}));
        // Every tile of the detour keeps within a tile of the line.
        EXPECT_TRUE(tile.x <= 1 || tile.y >= 3) << tile;
    }
    // Mirrored: with the line along row 0 first, the detour hugs that row instead.
    LineOfTiles({0, 0}, {4, 4}, 2);
    const std::vector<STilePoint> across = test::PathTiles();
    mMap[2 * W + 0] = 0;
    mMap[0 * W + 2] = BLOCK_HARD;
    for (const STilePoint& tile : Search({0, 0}, {4, 4}, across))
    {
        EXPECT_TRUE(tile.y <= 1 || tile.x >= 3) << tile;
    }
}

TEST_F(AStarTest, TheGuideTermInEachEstimateDecidesBetweenDetoursOfEqualCost)
{
    // The line runs down a tile and then along row 5, where a standing friend holds (1, 5) and
    // a moving one (3, 5). Round them the way along row 4 and the way along row 6 cost the same
    // (133): the guide term that every neighbour's estimate carries, besides its step cost, has
    // the search follow row 6 to the goal first.
    LineOfTiles({5, 4}, {0, 5}, 0);
    const std::vector<STilePoint> guide = test::PathTiles();
    const std::pair<STilePoint, u8> marks[] = {{{0, 3}, BLOCK_HARD}, {{0, 4}, BLOCK_SOFT},
                                               {{6, 4}, BLOCK_SOFT}, {{1, 5}, BLOCK_HARD},
                                               {{3, 5}, BLOCK_SOFT}, {{6, 6}, BLOCK_HARD}};
    for (const auto& [tile, mark] : marks)
    {
        mMap[tile.y * W + tile.x] = mark;
    }
    const std::vector<STilePoint> path = Search({5, 4}, {0, 5}, guide);
    const std::vector<STilePoint> expected = {{5, 4}, {5, 5}, {4, 5}, {4, 6}, {3, 6},
                                              {2, 6}, {1, 6}, {0, 6}, {0, 5}};
    EXPECT_EQ(path, expected);
    EXPECT_EQ(mSearch.mResult->g, 8 * ASTAR_STEP_COST + 5);
}

TEST_F(AStarTest, TheGenerationWrapsAfter255SearchesAndClearsTheMarks)
{
    const auto first = Search({0, 0}, {6, 6});
    for (int i = 1; i < 255; ++i)
    {
        Search({0, 0}, {6, 6});
    }
    EXPECT_EQ(mSearch.mGeneration, 255);
    const auto wrapped = Search({0, 0}, {6, 6});
    EXPECT_EQ(mSearch.mGeneration, 1);
    EXPECT_EQ(wrapped, first);
}

TEST_F(AStarTest, GetNodeAssertsItsBounds)
{
    EXPECT_DEATH(mSearch.GetNode(-1, 0), "x>=0");
    EXPECT_DEATH(mSearch.GetNode(W, 0), "x<ASTHE_WIDTH");
    EXPECT_DEATH(mSearch.GetNode(0, -1), "y>=0");
    EXPECT_DEATH(mSearch.GetNode(0, H), "y<ASTHE_HEIGHT");
}

// The path of a squad on a 10 x 10 tile battle map.
class SquadPathTest : public test::CombatTest
{
protected:
    u32 FindPath(CBattleSquad* mover, STilePoint to, u32 shape = 0)
    {
        LineOfTiles(mover->mCurrentTile, to, shape);
        return mCombat->FindPath(mover);
    }
    static bool Passes(const std::vector<STilePoint>& path, STilePoint tile)
    {
        for (const STilePoint& step : path)
        {
            if (step == tile)
            {
                return true;
            }
        }
        return false;
    }
    u8 Blocking(STilePoint tile) const { return mCombat->mBlockingMap[tile.y * 10 + tile.x]; }
};

TEST_F(SquadPathTest, AClearStraightLineIsKept)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    EXPECT_EQ(FindPath(mover, {8, 5}), 0u);
    EXPECT_EQ(gPathTileCount, 8u);
    EXPECT_EQ(gPathTiles[0], (STilePoint{1, 5}));
    EXPECT_EQ(gPathTiles[7], (STilePoint{8, 5}));
}

TEST_F(SquadPathTest, StartAndGoalTheSameGiveNoTiles)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    EXPECT_EQ(FindPath(mover, {1, 5}), 0u);
    EXPECT_EQ(gPathTileCount, 0u);
}

TEST_F(SquadPathTest, AStandingFriendIsWalkedRound)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    AddSquad(0, {4, 5});
    EXPECT_EQ(FindPath(mover, {8, 5}), CCombat::PATH_LINE_BLOCKED);
    EXPECT_EQ(Blocking({4, 5}), BLOCK_HARD);
    EXPECT_FALSE(Passes(PathTiles(), {4, 5}));
    EXPECT_EQ(gPathTiles[gPathTileCount - 1], (STilePoint{8, 5}));
}

TEST_F(SquadPathTest, AWallOfFriendsIsPassedThroughOneOfThem)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    for (s32 y = 0; y < 10; ++y)
    {
        AddSquad(0, {4, y});
    }
    EXPECT_EQ(FindPath(mover, {8, 5}), CCombat::PATH_LINE_BLOCKED);
    EXPECT_EQ(gPathTileCount, 8u);
    EXPECT_TRUE(Passes(PathTiles(), {4, 5}));
}

TEST_F(SquadPathTest, EnemiesAreWalkedIntoAndTheirTileIsAGoal)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    AddSquad(1, {4, 5});
    AddSquad(1, {8, 5});
    EXPECT_EQ(FindPath(mover, {8, 5}), 0u);
    EXPECT_EQ(Blocking({4, 5}), 0);
    EXPECT_EQ(gPathTileCount, 8u);
    EXPECT_TRUE(Passes(PathTiles(), {4, 5}));
}

TEST_F(SquadPathTest, DefensiveAndRoutedMoversTreatEnemiesAsObstacles)
{
    CBattleSquad* defensive = AddSquad(0, {1, 5}, test::eDefensiveTemplate);
    CBattleSquad* routed = AddSquad(0, {1, 2});
    routed->mState = eSquadRouted;
    AddSquad(1, {4, 5});
    AddSquad(1, {4, 2});
    EXPECT_EQ(FindPath(defensive, {8, 5}), 0u); // the straight line holds only enemies
    EXPECT_EQ(Blocking({4, 5}), BLOCK_HARD);
    EXPECT_FALSE(Passes(PathTiles(), {4, 5}));
    EXPECT_EQ(FindPath(routed, {8, 2}), CCombat::PATH_LINE_BLOCKED);
    EXPECT_FALSE(Passes(PathTiles(), {4, 2}));
    // An aggressive squad of a defensive template is not defensive.
    defensive->mAggression = eAggressionAggressive;
    EXPECT_EQ(FindPath(defensive, {8, 5}), 0u);
    EXPECT_TRUE(Passes(PathTiles(), {4, 5}));
}

TEST_F(SquadPathTest, AMovingFriendIsCheapToWaitBehindUntilThePatienceRunsOut)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    CBattleSquad* friendly = AddSquad(0, {4, 5});
    friendly->mPath[0] = {4, 6};
    friendly->mPathCount = 1;
    FindPath(mover, {8, 5});
    EXPECT_EQ(Blocking({4, 5}), BLOCK_SOFT);
    mover->mBlockedTicks = 300;
    FindPath(mover, {8, 5});
    EXPECT_EQ(Blocking({4, 5}), BLOCK_HARD);
}

TEST_F(SquadPathTest, PassabilityBarsTheLineAndTheSearch)
{
    CBattleSquad* mover = AddSquad(0, {1, 5});
    for (s32 y = 0; y < 10; ++y)
    {
        SetPassability(4, y, ePassBlockRight);
    }
    EXPECT_EQ(FindPath(mover, {8, 5}), CCombat::PATH_LINE_BLOCKED | CCombat::PATH_NOT_FOUND);
    // The straight line stays in the buffer.
    EXPECT_EQ(gPathTileCount, 8u);
    EXPECT_EQ(Blocking({4, 5}), ePassBlockRight);
}

class LongPathTest : public test::CombatTest
{
protected:
    LongPathTest() : CombatTest(30, 30) {}
};

TEST_F(LongPathTest, ADetourOfMoreThanSixtyFourTilesKeepsItsFirstSixtyFour)
{
    // Walls across the map with their gaps at alternate ends make a way of about 150 tiles.
    for (s32 x = 3; x < 30; x += 6)
    {
        for (s32 y = 0; y < 30; ++y)
        {
            const bool gap = (x / 6) % 2 == 0 ? y == 29 : y == 0;
            if (!gap)
            {
                SetPassability(x, y, ePassBlockRight);
                SetPassability(x + 1, y, ePassBlockLeft);
            }
        }
    }
    CBattleSquad* mover = AddSquad(0, {0, 0});
    LineOfTiles(mover->mCurrentTile, {29, 0}, 0);
    EXPECT_EQ(mCombat->FindPath(mover), CCombat::PATH_LINE_BLOCKED);
    ASSERT_EQ(gPathTileCount, MAX_PATH_TILES);
    EXPECT_EQ(gPathTiles[0], (STilePoint{0, 0}));
    for (u32 i = 1; i < gPathTileCount; ++i)
    {
        const s32 step =
            abs(gPathTiles[i].x - gPathTiles[i - 1].x) + abs(gPathTiles[i].y - gPathTiles[i - 1].y);
        EXPECT_EQ(step, 1) << i;
    }
    // The way crosses the first wall through its gap at the far end.
    const std::vector<STilePoint> path = PathTiles();
    const auto gap = std::find(path.begin(), path.end(), STilePoint{3, 29});
    ASSERT_NE(gap, path.end());
    EXPECT_EQ(*(gap + 1), (STilePoint{4, 29}));
}
} // namespace
