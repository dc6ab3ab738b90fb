// The battle map's files and its load: every file read with its format and size, the defaults
// of the optional ones, the height cache used when complete and rebuilt and written when missing
// or stale, files that disagree with the map refused, bad terrain and grass values, the map
// editor's writers, the terrain picture and the shadow map.
#include "battle/battle_map.h"
#include "common/test_support.h"
#include "engine/log_capture.h"
#include "engine/mesh.h"
#include "engine/null_device_fixture.h"
#include "engine/texture.h"
#include "engine/texture_cache.h"
#include "image_writers.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "kernel/tweak.h"
#include "map_fixture.h"
#include "map_folder_fixture.h"
#include "scenery/lighting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using test::Bytes;
using test::CacheFile;
using test::H;
using test::TerrainPicture;
using test::W;

// Writes map files into a temporary folder, loads them through mMap and compares the grids,
// textures and messages that result. The map measures W x H, 144 x 136 squares, which sets the
// other sizes: 145 x 137 corners, 18 x 17 terrain cells, 288 x 272 tree cells and 2 order tiles.
// Create needs either a complete height cache or a size file with ground to cast from, so most
// tests call WriteCache first. Tests of the cache alone fill in mName and call LoadHeightCache
// themselves. Loads that must stop the program run as death tests, in a child process.
class BattleMapFilesTest : public test::MapFolderTest
{
protected:
    const std::string& Log() const { return test::MapLog(); }
};

using BattleMapFilesDeathTest = BattleMapFilesTest;
} // namespace

TEST_F(BattleMapFilesTest, LoadsEveryFileOfTheMap)
{
    WriteCache();
    WriteMap(".txt", "[FOG]\nSTART 1234\n");
    // The value depends on both x and y, so swapped axes or a wrong row length would show: (17, 0)
    // gives 17 % 16 = 1 and (3, 1) gives 4.
    WriteMap(".PCX", TerrainPicture(18, 17, [](int x, int y) { return u8((x + y) % 16); }));
    std::string grass(W * H, '\2');
    grass[5] = 0;
    WriteMap(".GGG", grass);
    // The file holds two grids of 4 * W * H bytes, all the models and then all the scales, so a
    // cell's scale lies 4 * W * H bytes after its model.
    std::string trees(8 * W * H, '\0');
    trees[7] = 3;              // model grid, cell (7, 0)
    trees[4 * W * H + 7] = 62; // scale grid
    WriteMap(".TTT", trees);
    // One byte for each order tile: 0x0F blocks all four sides of tile 0, and 0x02 blocks the
    // right side of tile 1.
    WriteMap(".PPP", std::string("\x0F\x02", 2));

    mMap.Create("test");
    EXPECT_EQ(gBattleMap, &mMap);
    EXPECT_STREQ(mMap.mName, "test");
    ASSERT_EQ(mMap.mWidth, W);
    ASSERT_EQ(mMap.mHeight, H);
    // The lowest corner (10) is lowered to 0.
    EXPECT_FLOAT_EQ(mMap.mHeights[test::Corner(mMap, 0, 0)], 0.0f);
    // After lowering, a corner's height is its column plus twice its row: 7 + 2 * 3 = 13. The far
    // corner follows the same rule, 144 + 2 * 136 = 416.
    EXPECT_FLOAT_EQ(mMap.mHeights[test::Corner(mMap, 7, 3)], 13.0f);
    EXPECT_FLOAT_EQ(mMap.GetSquareHeight(W, H), float(W + 2 * H));
    // The cached colour holds the column in its second byte and the row in its lowest, so 0x0703
    // is corner (7, 3).
    EXPECT_EQ(mMap.mColours[test::Corner(mMap, 7, 3)], 0x0703u);
    ASSERT_NE(mMap.mLighting, nullptr);
    EXPECT_FLOAT_EQ(mMap.mLighting->mFogStart, 1234.0f);
    EXPECT_EQ(mMap.mTerrain[17], 1); // (17, 0)
    EXPECT_EQ(mMap.mTerrain[18 + 3], 4);
    EXPECT_EQ(mMap.mGrass[4], 2);
    EXPECT_EQ(mMap.mGrass[5], 0);
    EXPECT_EQ(mMap.mTreeModels[7], 3);
    EXPECT_EQ(mMap.mTreeScales[7], 62);
    EXPECT_EQ(mMap.GetPassability(0, 0), ePassBlockAll);
    EXPECT_EQ(mMap.GetPassability(1, 0), ePassBlockRight);
    for (s32 x = 0; x < 2; ++x)
    {
        EXPECT_EQ(mMap.GetOrderTile(x, 0).squad, nullptr);
        EXPECT_NE(mMap.GetOrderTileMesh(x, 0), nullptr);
    }
    ASSERT_NE(mMap.mColourTexture, nullptr);
    EXPECT_EQ(mMap.mColourTexture->mWidth, 4u);
    // The colour texture serves as the wash until ShowTerrainMap puts the terrain picture there.
    EXPECT_EQ(mMap.mWashTexture, mMap.mColourTexture);
    EXPECT_EQ(mMap.mShadowMap, nullptr);
    // The texture folder was pushed only for the load.
    EXPECT_EQ(gVoxtarTexCachePathStack->NumElements(), 0u);

    mMap.Free();
    // Free also clears the pointers, so a freed map does not keep addresses of released memory.
    EXPECT_EQ(mMap.mHeights, nullptr);
    EXPECT_EQ(mMap.mLighting, nullptr);
    EXPECT_EQ(mMap.mOrderTileMeshes, nullptr);
    EXPECT_EQ(mMap.mOrderTiles, nullptr);
}

TEST_F(BattleMapFilesTest, OptionalFilesMissingGiveTheirDefaults)
{
    WriteCache();
    mMap.Create("test");
    for (int i = 0; i < W * H; ++i)
    {
        // ASSERT ends the test at the first wrong square instead of reporting thousands of them.
        ASSERT_EQ(mMap.mGrass[i], DEFAULT_GRASS_TYPE) << i;
    }
    for (int i = 0; i < 4 * W * H; ++i)
    {
        // The OR is 0 only when both the model and the scale are 0.
        ASSERT_EQ(mMap.mTreeModels[i] | mMap.mTreeScales[i], 0) << i;
    }
    for (int i = 0; i < 18 * 17; ++i)
    {
        ASSERT_EQ(mMap.mTerrain[i], 0) << i;
    }
    EXPECT_EQ(mMap.GetPassability(0, 0) | mMap.GetPassability(1, 0), 0);
    ASSERT_NE(mMap.mLighting, nullptr);
    EXPECT_FLOAT_EQ(mMap.mLighting->mFogStart, DEFAULT_FOG_START);
    // A missing optional file is a normal case and must not be logged.
    EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(BattleMapFilesTest, ShortGrassFileLeavesTheRestWithoutGrass)
{
    WriteCache();
    // Ten bytes fill squares 0 to 9. The rest become 0, unlike a missing file, which gives every
    // square DEFAULT_GRASS_TYPE.
    WriteMap(".GGG", std::string(10, '\3'));
    mMap.Create("test");
    EXPECT_EQ(mMap.mGrass[9], 3);
    EXPECT_EQ(mMap.mGrass[10], 0);
    EXPECT_EQ(mMap.mGrass[W * H - 1], 0);
}

TEST_F(BattleMapFilesTest, BadTerrainAndGrassValuesBecomeZero)
{
    WriteCache();
    WriteMap(".PCX",
             TerrainPicture(18, 17, [](int x, int y) { return u8(y == 4 && x < 3 ? 20 : 15); }));
    std::string grass(W * H, '\1');
    // 200 does not fit a signed char, so this also shows that the byte is read as unsigned. 200
    // and 16 are refused and 15 is kept, which makes the two bad squares in the message.
    grass[0] = char(200);
    grass[1] = 16;
    grass[2] = 15;
    WriteMap(".GGG", grass);
    // The two warnings are looked for in different places: the terrain one in the map log, the
    // grass one in this capture.
    test::LogCapture log;
    mMap.Create("test");
    EXPECT_EQ(mMap.mTerrain[4 * 18], 0);
    EXPECT_EQ(mMap.mTerrain[4 * 18 + 2], 0);
    EXPECT_EQ(mMap.mTerrain[4 * 18 + 3], 15);
    EXPECT_NE(Log().find("WARNING!!!!!!!!!!!!!!   3 pixels of bad data in TerrainMap "
                         "data\\battle\\maps\\test.PCX"),
              std::string::npos)
        << Log();
    EXPECT_EQ(mMap.mGrass[0], 0);
    EXPECT_EQ(mMap.mGrass[1], 0);
    EXPECT_EQ(mMap.mGrass[2], 15);
    EXPECT_TRUE(log.Has("2 squares of data\\battle\\maps\\test.GGG name a grass type"));
}

TEST_F(BattleMapFilesTest, MissingCacheIsCastFromTheGroundAndWritten)
{
    Write("data/battle/maps/size_test.txt", " 144 136 \n");
    // Create is not called here, and LoadHeightCache builds its file names from mName.
    snprintf(mMap.mName, sizeof(mMap.mName), "test");
    // 18 x 17 cells of 8 squares each cover the whole 144 x 136 map, so there is ground under
    // every corner. A square is 32 units wide, so corner column 5 lies at x = 160 and its height
    // is 100 + 160 / 32 = 105.
    test::GridGround(
        18, 17, 8 * MAP_SQUARE_SIZE, [](float x, float) { return 100.0f + x / 32; },
        [](float, float) { return 0x00102030u; })
        .BuildInto(&mMap);
    mMap.LoadHeightCache();
    ASSERT_EQ(mMap.mWidth, W);
    EXPECT_NEAR(mMap.mHeights[test::Corner(mMap, 5, 9)], 105.0f, 1e-3f);

    // Written complete, with the heights as cast.
    const std::string cache = ReadMap("test.mdf");
    // After the header come two grids of 4-byte values, one for each corner: 8 * 145 * 137 =
    // 158920 bytes, and 158952 with the 32-byte header.
    ASSERT_EQ(cache.size(), sizeof(TMapCacheHeader) + 8u * (W + 1) * (H + 1));
    TMapCacheHeader header;
    memcpy(&header, cache.data(), sizeof(header));
    EXPECT_EQ(header.mWidth, u32(W));
    EXPECT_EQ(header.mHeight, u32(H));
    EXPECT_EQ(header.mFlags, MAP_CACHE_COMPLETE);
    for (u32 word : header.mReserved)
    {
        EXPECT_EQ(word, 0u);
    }
    float height = 0;
    // The file keeps the heights as they were cast; LowerMap is a separate step and has not run
    // here.
    memcpy(&height, cache.data() + sizeof(header) + 4 * test::Corner(mMap, 5, 9), 4);
    EXPECT_NEAR(height, 105.0f, 1e-3f);
    u32 colour = 0;
    // The colours start after the whole height grid; this reads the one at index 17.
    memcpy(&colour, cache.data() + sizeof(header) + 4 * (W + 1) * (H + 1) + 4 * 17, 4);
    EXPECT_EQ(colour, 0x00102030u);

    // Used as it stands the next time, whatever the ground says now.
    test::GridGround(
        18, 17, 8 * MAP_SQUARE_SIZE, [](float, float) { return 0.0f; },
        [](float, float) { return 0u; })
        .BuildInto(&mMap);
    mMap.LoadHeightCache();
    // The ground is now flat at 0, so 105 can only have come from the file.
    EXPECT_NEAR(mMap.mHeights[test::Corner(mMap, 5, 9)], 105.0f, 1e-3f);
}

TEST_F(BattleMapFilesTest, StaleCacheIsRebuiltAndLoadingTwiceGivesTheSameGrid)
{
    // The size in the header is right but the flags are 0, so only the missing complete flag makes
    // this cache stale. A height of 999 would show that it was used anyway.
    WriteMap(".mdf", CacheFile(
                         W, H, 0, [](int, int) { return 999.0f; }, [](int, int) { return 0u; }));
    Write("data/battle/maps/size_test.txt", "144 136");
    snprintf(mMap.mName, sizeof(mMap.mName), "test");
    // Rows run towards negative z: row 8 lies at z = -256, where the height is 40 + 256 / 64 = 44.
    // Row 0 is the lowest at 40, so after LowerMap row 0 is 0 and row 8 is 4.
    test::GridGround(
        18, 17, 8 * MAP_SQUARE_SIZE, [](float, float z) { return 40.0f - z / 64; },
        [](float, float) { return 0u; })
        .BuildInto(&mMap);
    mMap.LoadHeightCache();
    mMap.LowerMap();
    // A copy is needed because the second load fills the map's grid again.
    const std::vector<float> first(mMap.mHeights, mMap.mHeights + (W + 1) * (H + 1));
    EXPECT_FLOAT_EQ(first[test::Corner(mMap, 3, 0)], 0.0f);
    EXPECT_NEAR(first[test::Corner(mMap, 3, 8)], 4.0f, 1e-3f);

    TMapCacheHeader header;
    memcpy(&header, ReadMap("test.mdf").data(), sizeof(header));
    EXPECT_EQ(header.mFlags, MAP_CACHE_COMPLETE);
    mMap.LoadHeightCache();
    mMap.LowerMap();
    // Compared exactly, without a tolerance: the second load reads the cache that the first one
    // wrote, and lowering it must give the same floats.
    EXPECT_EQ(std::vector<float>(mMap.mHeights, mMap.mHeights + (W + 1) * (H + 1)), first);
}

TEST_F(BattleMapFilesDeathTest, RebuildWithoutASizeFileStops)
{
    // Neither a cache nor a size file exists, so nothing tells the loader how large the map is.
    // The failure happens in a child process, so mMap in this one is left as it was.
    EXPECT_DEATH(mMap.Create("test"),
                 test::LiteralRegex("Failed to find a SIZE_ file for the map test"));
}

namespace
{
// One broken file and the message it must cause. The contents come from a function, so caches and
// pictures are built when the case runs and not when the tests are registered.
struct TRefusalCase
{
    const char* name;
    // Normally the ending put after the map's name; the word "size" instead selects size_test.txt,
    // whose name is built differently.
    const char* extension;
    std::function<std::string()> contents;
    const char* reason;
};

// GoogleTest finds this through the type's namespace and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TRefusalCase& value, std::ostream* out)
{
    *out << value.name;
}

class BattleMapRefusalTest : public BattleMapFilesTest,
                             public ::testing::WithParamInterface<TRefusalCase>
{
};

// A flat cache with the complete flag set, so that a case can spoil one thing, such as its length
// or its dimensions.
std::string CompleteCache(int width, int height)
{
    return CacheFile(
        width, height, MAP_CACHE_COMPLETE, [](int, int) { return 0.0f; },
        [](int, int) { return 0u; });
}
} // namespace

TEST_P(BattleMapRefusalTest, MapIsRefusedWithItsNameAndTheReason)
{
    const TRefusalCase& value = GetParam();
    // The other cases need a good cache, or the load could stop for want of one before it reached
    // the file under test.
    if (std::string(value.extension) != ".mdf")
    {
        WriteCache();
    }
    if (std::string(value.extension) == "size")
    {
        Write("data/battle/maps/size_test.txt", value.contents());
    }
    else
    {
        WriteMap(value.extension, value.contents());
    }
    // The message must name the map as well as the reason. LiteralRegex lets the backslashes and
    // dots in the paths match as plain characters.
    EXPECT_DEATH(
        mMap.Create("test"),
        test::LiteralRegex(std::string("The battle map test cannot be loaded: ") + value.reason));
}

// Several cases pass one check in order to reach the next. 1000 x 1000 squares stay under 2048 a
// side, yet make 109 x 109 = 11881 order tiles. 2000 bytes of x are long enough for a PCX header
// but do not start like one, while 100 bytes are shorter than the 128 it takes. 17 x 18 has as
// many pixels as 18 x 17, so comparing the totals would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Files, BattleMapRefusalTest,
    ::testing::Values(
        TRefusalCase{"cache shorter than its header", ".mdf", [] { return std::string(20, 'x'); },
                     "its height cache data\\battle\\maps\\test.mdf holds 20 bytes, less than "
                     "its header"},
        TRefusalCase{"cache too short for its grids", ".mdf",
                     [] { return CompleteCache(W, H).substr(0, 1000); },
                     "its height cache data\\battle\\maps\\test.mdf holds 1000 bytes, but 144 x "
                     "136 squares need 158952"},
        TRefusalCase{"cache longer than its grids", ".mdf",
                     [] { return CompleteCache(W, H) + "x"; },
                     "its height cache data\\battle\\maps\\test.mdf holds 158953 bytes, but 144 "
                     "x 136 squares need 158952"},
        TRefusalCase{"cache of a huge map", ".mdf",
                     []
                     {
                         // Only a header is written, so the limit on the sides must be checked
                         // before the file's length. In 32 bits, 0xFFFFFFFF + 1 corners would wrap
                         // to 0 and make the grids seem to need no space.
                         TMapCacheHeader header = {0xFFFFFFFFu, 200, 1, {}};
                         return Bytes(&header, sizeof(header));
                     },
                     "its height cache data\\battle\\maps\\test.mdf is for 4294967295 x 200 "
                     "squares, more than 2048 a side"},
        TRefusalCase{"cache of too many order tiles", ".mdf",
                     [] { return CompleteCache(1000, 1000); },
                     "its size 1000 x 1000 squares makes 11881 order tiles, more than 4096"},
        TRefusalCase{"size file disagreeing with the cache", "size", [] { return "200 136"; },
                     "its height cache data\\battle\\maps\\test.mdf is for 144 x 136 squares, "
                     "its size file for 200 x 136"},
        TRefusalCase{"size file without numbers", "size", [] { return "wide"; },
                     "its size file data\\battle\\maps\\size_test.txt does not hold the width "
                     "and the height"},
        TRefusalCase{"terrain picture of the wrong shape", ".PCX",
                     [] { return TerrainPicture(17, 18, [](int, int) { return u8(0); }); },
                     "Terrain PCX is the wrong size: data\\battle\\maps\\test.PCX is 17 x 18 "
                     "pixels, the map has 18 x 17 terrain cells"},
        TRefusalCase{"terrain picture of garbage", ".PCX", [] { return std::string(2000, 'x'); },
                     "its terrain picture data\\battle\\maps\\test.PCX cannot be read: it is "
                     "not a PCX file"},
        TRefusalCase{
            "terrain picture shorter than a header", ".PCX",
            [] { return TerrainPicture(18, 17, [](int, int) { return u8(0); }).substr(0, 100); },
            "its terrain picture data\\battle\\maps\\test.PCX cannot be read: it is "
            "shorter than a PCX header"},
        TRefusalCase{"terrain picture of three planes", ".PCX",
                     []
                     {
                         std::string file = TerrainPicture(18, 17, [](int, int) { return u8(0); });
                         // Byte 65 of a PCX header is the number of colour planes; a paletted
                         // 8-bit image has one.
                         file[65] = 3;
                         return file;
                     },
                     "its terrain picture data\\battle\\maps\\test.PCX cannot be read: it is "
                     "not an 8-bit paletted image"},
        TRefusalCase{
            "terrain picture cut short", ".PCX",
            [] { return TerrainPicture(18, 17, [](int, int) { return u8(0); }).substr(0, 600); },
            "its terrain picture data\\battle\\maps\\test.PCX cannot be read: its "
            "image does not fit in the file"},
        TRefusalCase{"grass file longer than the map", ".GGG",
                     [] { return std::string(W * H + 1, '\1'); },
                     "its grass file data\\battle\\maps\\test.GGG holds 19585 bytes, more than "
                     "its 19584 squares"},
        TRefusalCase{"tree file of one grid", ".TTT", [] { return std::string(4 * W * H, '\0'); },
                     "its tree file data\\battle\\maps\\test.TTT holds 78336 bytes, but two tree "
                     "grids of 288 x 272 cells need 156672"},
        TRefusalCase{"passability file of the wrong size", ".PPP",
                     [] { return std::string(3, '\0'); },
                     "its passability file data\\battle\\maps\\test.PPP holds 3 bytes, but it "
                     "has 2 order tiles"}));

TEST_F(BattleMapFilesTest, EditorWritersRoundTrip)
{
    WriteCache();
    mMap.Create("test");
    for (int i = 0; i < W * H; ++i)
    {
        mMap.mGrass[i] = u8(i % 4);
    }
    for (int i = 0; i < 4 * W * H; ++i)
    {
        // Models and scales follow different patterns, so exchanged grids would show. Many cells
        // have a scale but no model, and those scales must be kept too.
        mMap.mTreeModels[i] = u8(i % 7 == 0 ? 2 : 0);
        mMap.mTreeScales[i] = u8(i % 11);
    }
    mMap.SetPassability(1, 0, ePassBlockLeft | ePassBlockUp);
    // Another program's temporary file under the old shared name does not stand in the way.
    std::filesystem::create_directories(mFolder / "data/battle/maps/test.ggg.tmp");
    ASSERT_TRUE(mMap.SaveGrass());
    ASSERT_TRUE(mMap.SaveTrees());
    ASSERT_TRUE(mMap.SavePassability());
    EXPECT_EQ(ReadMap("test.ggg").size(), size_t(W * H));
    EXPECT_EQ(ReadMap("test.TTT").size(), size_t(8 * W * H));
    // The length is given because the string starts with a zero byte. Tile 0 blocks nothing, and
    // tile 1 combines left and up into 0x09.
    EXPECT_EQ(ReadMap("test.PPP"), std::string("\0\x09", 2));
    // Saving must leave no temporary file behind; the folder made above is the one allowed
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(mFolder / "data/battle/maps"))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "test.ggg.tmp" || entry.path().extension() != ".tmp") << name;
    }

    // Copied before Free, which releases the grids these pointers lead to.
    const std::vector<u8> grass(mMap.mGrass, mMap.mGrass + W * H);
    const std::vector<u8> models(mMap.mTreeModels, mMap.mTreeModels + 4 * W * H);
    const std::vector<u8> scales(mMap.mTreeScales, mMap.mTreeScales + 4 * W * H);
    mMap.Free();
    mMap.Create("test");
    EXPECT_EQ(std::vector<u8>(mMap.mGrass, mMap.mGrass + W * H), grass);
    EXPECT_EQ(std::vector<u8>(mMap.mTreeModels, mMap.mTreeModels + 4 * W * H), models);
    EXPECT_EQ(std::vector<u8>(mMap.mTreeScales, mMap.mTreeScales + 4 * W * H), scales);
    EXPECT_EQ(mMap.GetPassability(1, 0), ePassBlockLeft | ePassBlockUp);
}

TEST_F(BattleMapFilesTest, EditorWriterThatCannotCreateItsFileReturnsFalse)
{
    Prepare();
    // The name leads into a folder that does not exist, so none of the three files can be created.
    snprintf(mMap.mName, sizeof(mMap.mName), "nofolder\\test");
    mMap.mGrass[0] = 3;
    EXPECT_FALSE(mMap.SaveGrass());
    EXPECT_FALSE(mMap.SaveTrees());
    EXPECT_FALSE(mMap.SavePassability());
    // A failed save leaves the grid in memory unchanged, so the work can still be saved elsewhere.
    EXPECT_EQ(mMap.mGrass[0], 3);
    // An existing file is replaced whole or not at all.
    snprintf(mMap.mName, sizeof(mMap.mName), "test");
    WriteMap(".ggg", "old");
    ASSERT_TRUE(mMap.SaveGrass());
    // The old 3 bytes are gone and the file has one byte for each square, 19584 in all.
    EXPECT_EQ(ReadMap("test.ggg").size(), size_t(W * H));
}

TEST_F(BattleMapFilesTest, TerrainPictureShowsThePaletteColours)
{
    WriteCache();
    WriteMap(".PCX", TerrainPicture(18, 17, [](int x, int) { return u8(x == 1 ? 2 : 0); }));
    mMap.Create("test");
    // Create reads the terrain values but makes no texture of them; that waits for ShowTerrainMap.
    EXPECT_EQ(mMap.mTerrainTexture, nullptr);
    mMap.ShowTerrainMap();
    ASSERT_NE(mMap.mTerrainTexture, nullptr);
    EXPECT_EQ(mMap.mWashTexture, mMap.mTerrainTexture);
    // A terrain cell becomes 8 x 8 pixels, so the picture is 144 x 136, one pixel for each map
    // square.
    EXPECT_EQ(mMap.mTerrainTexture->mWidth, 8u * 18);
    EXPECT_EQ(mMap.mTerrainTexture->mHeight, 8u * 17);
    EXPECT_EQ(mMap.mTerrainTexture->mFormat, ePixelFormat8888);
    EXPECT_NE(mMap.mTerrainTexture->mTexture, nullptr);
    // Shown again, the picture is made afresh.
    mMap.ShowTerrainMap();
    EXPECT_EQ(mMap.mWashTexture, mMap.mTerrainTexture);
}

TEST_F(BattleMapFilesTest, ShadowMapOfTheTweakedSize)
{
    WriteCache();
    // Both settings must be in place before Create, which makes the shadow map as part of the
    // load.
    gShadowMapEnabled = 1;
    gTweaks[eTweakShadowSize] = 1024;
    mMap.Create("test");
    ASSERT_NE(mMap.mShadowMap, nullptr);
    EXPECT_EQ(mMap.mShadowMap->mWidth, 1024u);
    EXPECT_EQ(mMap.mShadowMap->mFormat, ePixelFormat565);
    EXPECT_EQ(mMap.mShadowMap->mFlags, u32(eTextureRenderTarget));
    EXPECT_NE(mMap.mShadowMap->mTexture, nullptr);
}

TEST_F(BattleMapFilesTest, ShadowMapFallsBackToSmallWhite)
{
    // Gives up the device that the fixture set up, so that one with smaller limits can take its
    // place. The new device has to exist before InitVoxtar and the load that uses it.
    TearDown();
    TD3D9Config config = D3D9DefaultConfig(eD3D9AdapterNull);
    // A device that takes no texture above 512 pixels a side: 8192 to 1024 are refused.
    config.caps.MaxTextureWidth = 512;
    config.caps.MaxTextureHeight = 512;
    MakeDevice(config);
    InitVoxtar();
    WriteCache();
    gShadowMapEnabled = 1;
    gTweaks[eTweakShadowSize] = 8192;
    mMap.Create("test");
    ASSERT_NE(mMap.mShadowMap, nullptr);
    EXPECT_EQ(mMap.mShadowMap->mWidth, FALLBACK_SHADOW_MAP_SIZE);
    // The fallback is an ordinary texture and not a render target, unlike the shadow map of the
    // tweaked size. It still has a device texture, so it can be bound in the same way.
    EXPECT_EQ(mMap.mShadowMap->mFlags, 0u);
    EXPECT_NE(mMap.mShadowMap->mTexture, nullptr);
}
