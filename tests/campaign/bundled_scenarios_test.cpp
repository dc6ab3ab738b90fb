// The data set's scenarios: every scenario of every campaign folder loads against the bundled
// rules and fits its battle map: deploy zones and waypoints on the map's order tiles, none of
// them on a tile that cannot be left, squads starting on tiles of their own, zones for both
// sides where the scenario needs them.
#include "battle/battle_map.h"
#include "bundled_fixture.h"
#include "campaign/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Passability value of an order tile that bars all four edges.
constexpr u8 TILE_CANNOT_BE_LEFT = 15;

// The zero sizes are the sign of failure: they stay when the size file is missing or holds no two
// numbers, and the test below stops on them.
struct TMapTiles
{
    s32 wide = 0;
    s32 high = 0;
    std::string passability; // one byte an order tile
};

TMapTiles ReadMapTiles(const std::string& map)
{
    TMapTiles tiles;
    const std::string folder = test::gBundledData + "/data/battle/maps/";
    s32 width = 0;
    s32 height = 0;
    if (sscanf(test::ReadWholeFile(folder + "size_" + map + ".txt").c_str(), " %d %d ", &width,
               &height) == 2)
    {
        // The size file counts squares with the border included on both sides, so the border comes
        // off twice before what is left is divided into order tiles.
        tiles.wide = (width - 2 * MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES;
        tiles.high = (height - 2 * MAP_BORDER_SQUARES) / ORDER_TILE_SQUARES;
    }
    tiles.passability = test::ReadWholeFile(folder + map + ".PPP");
    return tiles;
}

class BundledScenarios : public test::BundledData
{
};

TEST_F(BundledScenarios, EveryScenarioLoadsAndFitsItsMap)
{
    // Counted because Files gives no names for a folder that is not there, and loops over nothing
    // would let the test pass. The check after the loops sets the least number.
    u32 scenarios = 0;
    for (const std::string& campaign : Campaigns())
    {
        const std::string folder = "data/campaigns/" + campaign + "/scenarios";
        for (const std::string& name : Files(folder, ".WSS"))
        {
            SCOPED_TRACE(campaign + "/" + name);
            ++scenarios;
            auto scenario = std::make_unique<CScenario>();
            char problem[SCENARIO_PROBLEM_SIZE] = {};
            // The loader gets a game path, with backslashes and upper-case folder names, while the
            // listing above goes by the names on disk. Both must reach the same file.
            const std::string path = "DATA\\CAMPAIGNS\\" + campaign + "\\scenarios\\" + name;
            ASSERT_TRUE(scenario->Load(path.c_str(), problem, sizeof(problem))) << problem;
            const TMapTiles tiles = ReadMapTiles(scenario->mMapName);
            ASSERT_GT(tiles.wide, 0) << "no battle map " << scenario->mMapName;
            // This stops the test on a mismatch, since the checks below index the passability
            // bytes by the map's width and height.
            ASSERT_EQ(tiles.passability.size(), size_t(tiles.wide) * tiles.high);
            EXPECT_TRUE(scenario->CheckTiles(tiles.wide, tiles.high, problem, sizeof(problem)))
                << problem;
            // The bytes lie row by row: on a map 10 tiles wide, tile 3, 2 is byte 2 * 10 + 3 = 23.
            auto open = [&](s32 x, s32 y)
            { return u8(tiles.passability[size_t(y) * tiles.wide + x]) != TILE_CANNOT_BE_LEFT; };
            // Indexed by the zone number of a deploy tile: 1 is the player's zone, 2 the one that
            // only a skirmish must have as well.
            bool zones[3] = {};
            for (s32 i = 0; i < scenario->mDeployTileCount; ++i)
            {
                const TDeployTile& tile = scenario->mDeployTiles[i];
                zones[tile.zone] = true;
                EXPECT_TRUE(open(tile.x, tile.y)) << "deploy tile " << tile.x << ", " << tile.y;
            }
            EXPECT_TRUE(zones[1]) << "the player needs a deploy zone";
            EXPECT_TRUE(zones[2] || !scenario->mSkirmish) << "a skirmish needs both zones";
            for (u32 side = 0; side < SCENARIO_SIDES; ++side)
            {
                for (u32 k = 0; k < scenario->mArmies[side].mSquadCount; ++k)
                {
                    const TScenarioSquad& squad = scenario->Squad(side, k);
                    for (u32 w = 0; w < squad.mWaypointCount; ++w)
                    {
                        // Waypoints are not stored in order tiles, so both coordinates go through
                        // WaypointTile before the lookup.
                        EXPECT_TRUE(open(WaypointTile(squad.mWaypoints[w][0]),
                                         WaypointTile(squad.mWaypoints[w][1])))
                            << "waypoint " << w << " of squad " << k << " of side " << side;
                    }
                }
            }
            EXPECT_EQ(scenario->mEnemySide, 1) << "the bundled enemies are Nordhaven's";
        }
    }
    EXPECT_GE(scenarios, 15u);
}

TEST_F(BundledScenarios, EveryMapHasAScenarioOfEachKind)
{
    // Three campaign scenarios, three skirmishes and three duels. Only their presence under these
    // exact names is checked here; the test above loads what the folders hold.
    for (const char* file :
         {"northmarch/scenarios/ford_crossing.WSS", "northmarch/scenarios/greywood_ambush.WSS",
          "northmarch/scenarios/pass_assault.WSS", "$skirmish/scenarios/skirmish_riverford.WSS",
          "$skirmish/scenarios/skirmish_woodvalley.WSS",
          "$skirmish/scenarios/skirmish_hillpass.WSS", "#duel/scenarios/duel_riverford.WSS",
          "#duel/scenarios/duel_woodvalley.WSS", "#duel/scenarios/duel_hillpass.WSS"})
    {
        EXPECT_TRUE(test::PathExists(test::gBundledData + "/data/campaigns/" + file)) << file;
    }
}
} // namespace
