// Every bundled battle map loads from the assembled data folder, and is fit for a battle: its
// terrain names rows of the bundled terrain types, its grass and tree bytes name what the
// scenery has, and its two deployment areas are open ground of at least 20 order tiles each,
// joined by a way the passability lets squads take.
#include "battle/battle_map.h"
#include "battle/terrain_types.h"
#include "common/test_support.h"
#include "engine/frame.h"
#include "engine/image_files.h"
#include "engine/granny_mesh.h"
#include "engine/log_capture.h"
#include "engine/node_visitor.h"
#include "engine/null_device_fixture.h"
#include "engine/particle_buffer.h"
#include "engine/particle_manager.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "kernel/shell_state.h"
#include "map_landscapes.h"
#include "map_world.h"
#include "scenery/lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <ostream>
#include <vector>

namespace
{
// Squads a side the maps are made for.
constexpr int SQUADS_A_SIDE = 20;

// Each case works on one freshly loaded map: SetUp loads the one whose index is the test
// parameter, and the tests compare what was loaded with the recipe at the same index in
// gMapRecipes.
class BundledMapTest : public test::NullDeviceTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // The device has to stand before Create, which loads the map's textures; a later test
        // expects the colour texture to hold a device texture.
        MakeDevice();
        test::OpenMapWorld();
        LoadTerrainTypes();
        mMap.Create(Recipe().name);
    }
    void TearDown() override
    {
        // The map goes first, while the device its textures were made on still exists; the base
        // class then takes down the rest.
        test::CloseMapWorld(mMap);
        test::NullDeviceTest::TearDown();
    }
    const TMapRecipe& Recipe() const { return gMapRecipes[GetParam()]; }
    // Makes the landscape again from the recipe's size and seed and asks it, since the area is not
    // read from the loaded map. Both corners of the rectangle belong to the area, so loops over it
    // run to x1 and y1 inclusive.
    TTileRect Deployment(int side) const
    {
        return Recipe().make(Recipe().width, Recipe().height, Recipe().seed)->Deployment(side);
    }
    // The terrain grid has one cell an order tile plus a border of 8 cells, so tile (0, 0) lies at
    // cell (8, 8). Tile coordinates must be inside the order tiles.
    u8 TileTerrain(s32 x, s32 y) const
    {
        return mMap.mTerrain[(y + 8) * mMap.GetTerrainWidth() + x + 8];
    }
    // The tiles a squad can reach from the first tile of the area, stepping as the battle model
    // does: a step is barred by the bits of the tile it leaves, a diagonal by both of its
    // directions.
    std::vector<bool> Reachable(const TTileRect& from) const
    {
        const s32 width = mMap.GetOrderTileWidth();
        const s32 height = mMap.GetOrderTileHeight();
        std::vector<bool> seen(size_t(width) * height, false);
        std::deque<std::pair<s32, s32>> open = {{from.x0, from.y0}};
        // A tile is marked when it is queued, not when it is taken out, so none is queued twice
        // and the search ends. The start is indexed unchecked and must lie on the map.
        seen[from.y0 * width + from.x0] = true;
        while (!open.empty())
        {
            const auto [x, y] = open.front();
            open.pop_front();
            const u8 bars = mMap.mPassability[y * width + x];
            for (s32 dy = -1; dy <= 1; ++dy)
            {
                for (s32 dx = -1; dx <= 1; ++dx)
                {
                    const s32 nx = x + dx;
                    const s32 ny = y + dy;
                    // Rows count downwards, so a dy of -1 is a step up. The bits of the tile being
                    // entered are not looked at: a tile barred on every side can be reached, but
                    // no way leads on from it.
                    const bool barred =
                        (dy < 0 && (bars & ePassBlockUp)) || (dy > 0 && (bars & ePassBlockDown)) ||
                        (dx > 0 && (bars & ePassBlockRight)) || (dx < 0 && (bars & ePassBlockLeft));
                    // The bounds must be tested before seen is indexed. The step of (0, 0) needs
                    // no case of its own, as the current tile is already marked.
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || barred ||
                        seen[ny * width + nx])
                    {
                        continue;
                    }
                    seen[ny * width + nx] = true;
                    open.push_back({nx, ny});
                }
            }
        }
        return seen;
    }

    // Set before SetUp runs, so that relative paths such as those under data\battle resolve in the
    // data folder.
    test::ScopedWorkingFolder mWorking{VANDRE_DATA_DIR};
    CBattleMap mMap;
};

// Names each case after its map instead of a number. GoogleTest wants these names unique and made
// of letters, digits and underscores, which binds the names in gMapRecipes.
std::string RecipeName(const ::testing::TestParamInfo<int>& info)
{
    return gMapRecipes[info.param].name;
}
} // namespace

TEST_P(BundledMapTest, LoadsWithItsSizeLightingAndTextures)
{
    EXPECT_EQ(mMap.mWidth, Recipe().width);
    EXPECT_EQ(mMap.mHeight, Recipe().height);
    EXPECT_LE(mMap.GetOrderTileWidth() * mMap.GetOrderTileHeight(), MAX_ORDER_TILES);
    // Heights and colours belong to the corners of squares, one more than the squares each way: a
    // map of 320 by 320 has 321 * 321 = 103041.
    const size_t corners = size_t(mMap.mWidth + 1) * (mMap.mHeight + 1);
    EXPECT_EQ(*std::min_element(mMap.mHeights, mMap.mHeights + corners), 0.0f);
    // Hills and valleys of a few hundred units, not a flat plate.
    const float highest = *std::max_element(mMap.mHeights, mMap.mHeights + corners);
    EXPECT_GT(highest, 80.0f);
    EXPECT_LT(highest, 2000.0f);
    ASSERT_NE(mMap.mLighting, nullptr);
    EXPECT_LT(mMap.mLighting->mWorldLight->mDirection[1], 1.0f); // the file's own sun
    ASSERT_NE(mMap.mColourTexture, nullptr);
    EXPECT_GT(mMap.mColourTexture->mWidth, PLACEHOLDER_IMAGE_SIZE);
    EXPECT_NE(mMap.mColourTexture->mTexture, nullptr);
}

TEST_P(BundledMapTest, EffectRunsBetweenTheModelsFxPoints)
{
    ASSERT_NE(mMap.mParticles, nullptr);
    EXPECT_EQ(mMap.mParticles->mEffectCount, 1u);
    EXPECT_EQ(mMap.mParticles->mActiveCount, 1u);
    ASSERT_NE(mMap.mFxPoints, nullptr);
    for (int point = 0; point < 2; ++point)
    {
        const float* at = mMap.mFxPoints->mPoints[point];
        EXPECT_GT(at[0], 32.0f * MAP_BORDER_SQUARES) << point;
        EXPECT_LT(at[0], 32.0f * (mMap.mWidth - MAP_BORDER_SQUARES)) << point;
        // The map extends towards negative z, so z is negated before it is compared with distances
        // in squares of 32 units.
        EXPECT_GT(-at[2], 32.0f * MAP_BORDER_SQUARES) << point;
        EXPECT_LT(-at[2], 32.0f * (mMap.mHeight - MAP_BORDER_SQUARES)) << point;
    }
    EXPECT_NE(mMap.mFxPoints->mPoints[0][0], mMap.mFxPoints->mPoints[1][0]);
    // No test code ticks the map after Create, so these particles must already be there when it
    // returns.
    EXPECT_GT(mMap.mParticles->mAlpha->mCount, 10u);
    // The pages were found in the map texture folder.
    EXPECT_GT(mMap.mParticles->mAlpha->mPage->mWidth, PLACEHOLDER_IMAGE_SIZE);
}

TEST_P(BundledMapTest, GrassTypesAndAtlasForTheGrassLayer)
{
    // Nine fields a type, as the grass layer reads them; the sizes fit its vertex packing.
    const std::string types = test::ReadWholeFile(std::string(VANDRE_DATA_DIR) +
                                                  "/data/battle/maps/" + Recipe().name +
                                                  "-grass.txt");
    const char* at = types.c_str();
    int count = 0;
    char name[64];
    float halfWidth = 0, height = 0, unused[4];
    int unusedInts[2];
    int read = 0;
    // The %n is not counted in the result, so a whole row gives 9, and read then holds its length
    // for moving on to the next. A malformed row ends the loop early and shows up as a wrong count
    // below. The 63 leaves room for the terminator in name.
    while (sscanf(at, " %63s %f %f %f %f %d %d %f %f %n", name, &halfWidth, &height, &unused[0],
                  &unused[1], &unusedInts[0], &unusedInts[1], &unused[2], &unused[3],
                  &read) == 9)
    {
        ++count;
        // Doubled, each size has to fit a span of 255: the height from 0 to 255, the width from
        // -100 to 155, which allows half widths from -50 to 77.5.
        EXPECT_GE(2 * halfWidth, -100.0f);
        EXPECT_LE(2 * halfWidth, 155.0f);
        EXPECT_GE(2 * height, 0.0f);
        EXPECT_LE(2 * height, 255.0f);
        at += read;
    }
    // Grass byte 0 means none, so the types count from 1 and the last one's value equals the
    // number of rows.
    EXPECT_EQ(count, int(eMapGrassCrop));
    CVTexture atlas = {};
    LoadD3DXTexture(&atlas, (std::string("data\\battle\\maptextures\\") + Recipe().name +
                             "-grass.DDS")
                                .c_str());
    EXPECT_EQ(atlas.mWidth, 256u);
    EXPECT_NE(atlas.mTexture, nullptr);
    atlas.Free();
}

TEST_P(BundledMapTest, CacheHoldsWhatTheModelsGroundCasts)
{
    ASSERT_NE(mMap.mModel, nullptr);
    EXPECT_TRUE(mMap.mModel->mGrannyMesh->HasVertexLit());
    EXPECT_TRUE(mMap.mHasWater == Recipe().make(1, 1, 0)->HasWater());
    const size_t corners = size_t(mMap.mWidth + 1) * (mMap.mHeight + 1);
    // Copies are needed because BuildHeightCache writes the map's own arrays anew. The loaded
    // values are then compared with the rebuilt ones.
    const std::vector<float> heights(mMap.mHeights, mMap.mHeights + corners);
    const std::vector<u32> colours(mMap.mColours, mMap.mColours + corners);
    // Capturing starts only here, so messages from loading the map do not count.
    test::LogCapture log;
    mMap.BuildHeightCache();
    EXPECT_FALSE(log.Has("Really missed"));
    for (size_t i = 0; i < corners; ++i)
    {
        ASSERT_NEAR(mMap.mHeights[i], heights[i], 1e-3f) << i;
        ASSERT_EQ(mMap.mColours[i], colours[i]) << i;
    }
}

TEST_P(BundledMapTest, GridsNameWhatTheTablesHold)
{
    for (s32 i = 0; i < mMap.GetTerrainWidth() * mMap.GetTerrainHeight(); ++i)
    {
        ASSERT_LT(mMap.mTerrain[i], gTerrainTypeCount) << i;
    }
    int grass = 0;
    for (s32 i = 0; i < mMap.mWidth * mMap.mHeight; ++i)
    {
        ASSERT_LE(mMap.mGrass[i], eMapGrassCrop) << i;
        grass += mMap.mGrass[i] != 0;
    }
    // More than a third of the squares must bear grass: on a map of 320 by 320, over 34133 of
    // 102400.
    EXPECT_GT(grass, mMap.mWidth * mMap.mHeight / 3);
    int trees = 0;
    // The tree grid has twice the map's width and height in cells, hence four times its squares.
    for (s32 i = 0; i < 4 * mMap.mWidth * mMap.mHeight; ++i)
    {
        ASSERT_LE(mMap.mTreeModels[i], eMapTreeBush) << i;
        trees += mMap.mTreeModels[i] != 0;
    }
    EXPECT_GT(trees, 500);
}

TEST_P(BundledMapTest, DeploymentAreasAreOpenAndJoined)
{
    for (int side = 0; side < 2; ++side)
    {
        const TTileRect area = Deployment(side);
        EXPECT_GE(area.Count(), SQUADS_A_SIDE);
        ASSERT_GE(area.x0, 0);
        ASSERT_GE(area.y0, 0);
        ASSERT_LT(area.x1, mMap.GetOrderTileWidth());
        ASSERT_LT(area.y1, mMap.GetOrderTileHeight());
        for (s32 y = area.y0; y <= area.y1; ++y)
        {
            for (s32 x = area.x0; x <= area.x1; ++x)
            {
                // No bar at all is allowed, so a squad can leave each tile of the area in every
                // direction.
                EXPECT_EQ(mMap.GetPassability(x, y), 0) << x << ", " << y;
                const u8 terrain = TileTerrain(x, y);
                EXPECT_TRUE(terrain != eMapTerrainWater && terrain != eMapTerrainForest &&
                            terrain != eMapTerrainRocks && terrain != eMapTerrainMarsh)
                    << x << ", " << y << ": " << int(terrain);
                // No tree stands on the tile's squares.
                for (s32 sy = 64 + 8 * y; sy < 72 + 8 * y; ++sy)
                {
                    for (s32 sx = 64 + 8 * x; sx < 72 + 8 * x; ++sx)
                    {
                        // The map starts half its size into the tree grid on both axes. On a map
                        // of 320 by 320, square (64, 64) is row 224, column 224 of rows 640 long:
                        // cell 224 * 640 + 224 = 143584.
                        const s32 cell =
                            (sy + mMap.mHeight / 2) * 2 * mMap.mWidth + sx + mMap.mWidth / 2;
                        ASSERT_EQ(mMap.mTreeModels[cell], 0) << sx << ", " << sy;
                    }
                }
            }
        }
    }
    // One tile of each area is enough, as the loops above have required every tile of both to be
    // free of bars.
    const std::vector<bool> reached = Reachable(Deployment(0));
    const TTileRect other = Deployment(1);
    EXPECT_TRUE(reached[other.y0 * mMap.GetOrderTileWidth() + other.x0]);
}

INSTANTIATE_TEST_SUITE_P(Maps, BundledMapTest, ::testing::Range(0, gMapRecipeCount), RecipeName);

TEST(BundledMaps, RiverIsCrossedOnlyAtTheFord)
{
    // On riverford, no tile row of the river can be crossed but near the road's ford: every
    // column of tiles but the ford's has a tile that cannot be left.
    test::ScopedWorkingFolder working(VANDRE_DATA_DIR);
    CBattleMap map;
    // The map is set up by hand instead of through Create, so no device is needed. LoadGrids takes
    // no arguments: the name and the size must be in place before it.
    snprintf(map.mName, sizeof(map.mName), "riverford");
    map.Allocate(320, 320);
    map.LoadGrids();
    int open = 0;
    for (s32 x = 0; x < map.GetOrderTileWidth(); ++x)
    {
        bool blocked = false;
        for (s32 y = 0; y < map.GetOrderTileHeight(); ++y)
        {
            // Only a tile barred on all four sides closes its column; one such tile anywhere in
            // the column is enough.
            blocked = blocked || map.GetPassability(x, y) == ePassBlockAll;
        }
        open += !blocked;
    }
    EXPECT_GE(open, 1);
    EXPECT_LE(open, 3);
    map.Free();
}
