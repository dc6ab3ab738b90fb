// Order tiles: the tile of a ground point, the passability bars on a table of steps, and the
// occupancy operations with their assertions.
#include "combat_fixture.h"

#include <gtest/gtest.h>

namespace
{
// One row of the step table. The two masks are set on different tiles, so a row can show whether
// the tile left or the tile entered decides the result.
struct TStepCase
{
    u8 fromBars;
    u8 toBars;
    // Offset from the start tile, with y growing downward: ePassBlockUp bars {0, -1}.
    STilePoint step;
    bool allowed;
};

// CombatTest already brings the googletest base class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class StepBetweenTilesTest : public test::CombatTest,
                             public ::testing::WithParamInterface<TStepCase>
{
};

TEST_P(StepBetweenTilesTest, OnlyTheBarsOfTheTileLeftCount)
{
    const TStepCase& step = GetParam();
    // Steps reach at most one tile each way, so starting at {5, 5} keeps both tiles inside the 10
    // x 10 grid.
    const STilePoint from = {5, 5};
    const STilePoint to = {from.x + step.step.x, from.y + step.step.y};
    SetPassability(from.x, from.y, step.fromBars);
    SetPassability(to.x, to.y, step.toBars);
    EXPECT_EQ(mCombat->CanStepBetweenTiles(from, to), step.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepBetweenTilesTest,
    ::testing::Values(
        // A tile barred all round is never left, whichever way...
        TStepCase{ePassBlockAll, 0, {1, 0}, false}, TStepCase{ePassBlockAll, 0, {-1, 0}, false},
        TStepCase{ePassBlockAll, 0, {0, 1}, false}, TStepCase{ePassBlockAll, 0, {0, -1}, false},
        TStepCase{ePassBlockAll, 0, {1, 1}, false},
        // ...but entered from every side.
        TStepCase{0, ePassBlockAll, {1, 0}, true}, TStepCase{0, ePassBlockAll, {0, -1}, true},
        // Each bar bars its own direction only.
        TStepCase{ePassBlockRight, 0, {1, 0}, false}, TStepCase{ePassBlockRight, 0, {-1, 0}, true},
        TStepCase{0, ePassBlockLeft, {1, 0}, true}, TStepCase{ePassBlockLeft, 0, {-1, 0}, false},
        TStepCase{ePassBlockUp, 0, {0, -1}, false}, TStepCase{ePassBlockUp, 0, {0, 1}, true},
        TStepCase{ePassBlockDown, 0, {0, 1}, false},
        // A diagonal step is barred by either of its two directions.
        TStepCase{ePassBlockUp, 0, {1, -1}, false}, TStepCase{ePassBlockRight, 0, {1, -1}, false},
        TStepCase{ePassBlockDown, 0, {1, -1}, true}, TStepCase{ePassBlockLeft, 0, {1, -1}, true}));

struct TPointCase
{
    float x;
    float y;
    STilePoint tile;
};

// GetTileOfPoint is a free function that takes only the point, so no battle has to be set up here.
class TileOfPointTest : public ::testing::TestWithParam<TPointCase>
{
};

TEST_P(TileOfPointTest, TruncatesAndDividesTowardZero)
{
    const TPointCase& point = GetParam();
    const float at[2] = {point.x, point.y};
    EXPECT_EQ(GetTileOfPoint(at), point.tile);
}

// Tile 0 starts at 64 and a tile is 8 wide: 96 gives (96 - 64) / 8 = 4. Left of the origin the
// quotient rounds toward zero, so 61 gives -3 / 8 = 0 and 55 gives -9 / 8 = -1, where rounding
// down would give -1 and -2.
INSTANTIATE_TEST_SUITE_P(Points, TileOfPointTest,
                         ::testing::Values(TPointCase{64, 64, {0, 0}},
                                           TPointCase{61, 64, {0, 0}}, // 3 squares left of tile 0
                                           TPointCase{71.9f, 79.99f, {0, 1}},
                                           TPointCase{96, 72, {4, 1}},
                                           TPointCase{55, 64, {-1, 0}}));

// The centre is 64 + 8 * tile + 4 on each axis: 64 + 16 + 4 = 84 for x = 2 and 64 + 24 + 4 = 92
// for y = 3.
TEST(TileCentre, LiesHalfATileInside)
{
    float centre[2];
    GetTileCentre({2, 3}, centre);
    EXPECT_EQ(centre[0], 84.0f);
    EXPECT_EQ(centre[1], 92.0f);
}

using OrderTileTest = test::CombatTest;

TEST_F(OrderTileTest, ASquadHoldsItsTileUntilItLeavesIt)
{
    CBattleSquad* squad = AddSquad(0, {3, 4});
    const STilePoint tile = {3, 4};
    EXPECT_FALSE(mCombat->IsTileClear(tile));
    // The tile records the squad's display slot, and the slot points back to the squad.
    EXPECT_EQ(mCombat->GetSquadOnTile(tile), squad->mDisplaySlot);
    EXPECT_EQ(mCombat->GetSquadOnTile(tile)->squad, squad);
    mCombat->LeaveTile(tile, squad);
    EXPECT_TRUE(mCombat->IsTileClear(tile));
    EXPECT_EQ(mCombat->GetSquadOnTile(tile), nullptr);
}

TEST_F(OrderTileTest, LeaveTileIfOwnerLeavesAnotherSquadsTileAlone)
{
    CBattleSquad* owner = AddSquad(0, {3, 4});
    CBattleSquad* other = AddSquad(1, {6, 4});
    // Only the believed position changes; the tile's own record still names the owner, and that
    // record decides who may clear it.
    other->mCurrentTile = {3, 4}; // it believes it stands there
    mCombat->LeaveTileIfOwner(other);
    EXPECT_EQ(mCombat->GetSquadHolding({3, 4}), owner);
    mCombat->LeaveTileIfOwner(owner);
    EXPECT_TRUE(mCombat->IsTileClear({3, 4}));
    // A squad off the grid changes nothing.
    owner->mCurrentTile = {-1, 20};
    // Both coordinates lie outside the grid, so the call has to return before any bounds assertion
    // stops the test.
    mCombat->LeaveTileIfOwner(owner);
}

TEST_F(OrderTileTest, EdgeTilesAndClearNeighbours)
{
    EXPECT_TRUE(mCombat->IsEdgeTile({0, 5}));
    EXPECT_TRUE(mCombat->IsEdgeTile({9, 5}));
    EXPECT_TRUE(mCombat->IsEdgeTile({4, 0}));
    EXPECT_TRUE(mCombat->IsEdgeTile({4, 9}));
    EXPECT_FALSE(mCombat->IsEdgeTile({1, 8}));
    // A squad in a corner boxed in by two others has no clear neighbour.
    AddSquad(0, {0, 0});
    EXPECT_TRUE(mCombat->HasClearNeighbourTile({0, 0}));
    AddSquad(1, {1, 0});
    EXPECT_TRUE(mCombat->HasClearNeighbourTile({0, 0}));
    AddSquad(1, {0, 1});
    // Tile {1, 1} is still empty, so diagonal neighbours do not count.
    EXPECT_FALSE(mCombat->HasClearNeighbourTile({0, 0}));
    s32 width = 0;
    s32 height = 0;
    mCombat->GetOrderTileMapSize(&width, &height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 10);
}

TEST_F(OrderTileTest, TheTerrainOfATileIsItsCellInsideTheBorder)
{
    const s32 cells = mMap.GetTerrainWidth();
    // The terrain map has a border of 8 cells before tile 0 and one cell per tile, so tile {3, 4}
    // is column 11 of row 12. Reading {4, 3} afterwards would expose swapped axes.
    mMap.mTerrain[(4 + 8) * cells + (3 + 8)] = 6;
    EXPECT_EQ(mCombat->GetTileTerrain({3, 4}), 6u);
    EXPECT_EQ(mCombat->GetTileTerrain({4, 3}), 0u);
}

using OrderTileDeathTest = test::CombatTest;

// EXPECT_DEATH runs its statement in a child process, so squad still holds {3, 4} for each check.
// The patterns are regular expressions, hence the escaped parentheses.
TEST_F(OrderTileDeathTest, ViolationsOfTheGridOrOfOccupancyStop)
{
    CBattleSquad* squad = AddSquad(0, {3, 4});
    CBattleSquad* other = AddSquad(0, {5, 4});
    // Both squads are on side 0: a held tile refuses even a friend.
    EXPECT_DEATH(mCombat->EnterTile({3, 4}, other),
                 "mBattleMap->GetOrderTile\\(tile.x, tile.y\\).squad == NULL");
    EXPECT_DEATH(mCombat->LeaveTile({3, 4}, other),
                 "mBattleMap->GetOrderTile\\(tile.x, tile.y\\).squad->squad == squad");
    EXPECT_DEATH(mCombat->LeaveTile({2, 2}, squad),
                 "mBattleMap->GetOrderTile\\(tile.x, tile.y\\).squad");
    EXPECT_DEATH(mCombat->IsTileClear({-1, 0}), "tile.x >=0 && \"IsTileClear\"");
    // Valid coordinates run from 0 to 9, so 10 is the first one past the edge.
    EXPECT_DEATH(mCombat->GetSquadOnTile({0, 10}),
                 "tile.y < mBattleMap->GetOrderTileHeight\\(\\) && \"GetSquadOnTile\"");
    EXPECT_DEATH(mCombat->EnterTile({10, 0}, other),
                 "tile.x < mBattleMap->GetOrderTileWidth\\(\\) && \"EnterTile\"");
    EXPECT_DEATH(mCombat->GetTileTerrain({0, -1}), "IsValidTile");
}
} // namespace
