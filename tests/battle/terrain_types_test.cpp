// The terrain types file: squad type names, terrain rows with their defaults, the view the game
// data reads, the fatal faults of a file, and the bundled file.
#include "battle/terrain_types.h"
#include "common/test_support.h"
#include "gamedata/battle_types.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test writes its own terrain text into a temporary folder, makes that the working folder and
// runs the loader on it. The checks then read the global tables the loader filled: the type names,
// the terrain rows and the view in `gBattleTypeTables`. Those tables outlive a test, so a test has
// to load before it reads them. Faulty texts run as death tests, where the load happens in a child
// process and only its message is matched. The last test loads the bundled data instead.
class TerrainTypesTest : public ::testing::Test
{
protected:
    void Load(const std::string& text)
    {
        test::MakeFolders(mFolder / "data");
        test::WriteWholeFile(mFolder / "data/terrain.txt", text);
        LoadTerrainTypes();
    }

    test::TempFolder mFolder;
    // Must stay declared below `mFolder`: it is built from that folder's path, and being destroyed
    // first it ends before the folder does.
    test::ScopedWorkingFolder mWorking{mFolder.Path()};
};

using TerrainTypesDeathTest = TerrainTypesTest;

// Two types, one of them written in mixed case, and three terrains.
const std::string gTwoTypes = "TYPE Spear / the first\n"
                              "type HORSE\n"
                              "[Grass]\n"
                              "SPEAR 100\n"
                              "horse 110\n"
                              "[WOODS]\n"
                              "MissileFactor 60\n"
                              "TRAMPLEFACTOR 40\n"
                              "HORSE 55 percent\n"
                              "SPEAR 90\n"
                              "[MARSH]\n"
                              "TRAMPLEFACTOR 20\n"
                              "SPEAR -5\n"
                              "HORSE 0\n";

TEST_F(TerrainTypesTest, ReadsTypesAndRowsWithTheirDefaults)
{
    Load(gTwoTypes);
    // An assert, not an expect: with fewer types the name checks below would read entries this
    // load did not fill.
    ASSERT_EQ(gSquadTypeNameCount, 2u);
    EXPECT_STREQ(gSquadTypeNames[0], "SPEAR");
    EXPECT_STREQ(gSquadTypeNames[1], "HORSE");
    ASSERT_EQ(gTerrainTypeCount, 3u);

    // GRASS gives neither factor, so both come out as 100.
    EXPECT_STREQ(gTerrainTypes[0].mName, "GRASS");
    EXPECT_EQ(gTerrainTypes[0].mMissileFactor, 100);
    EXPECT_EQ(gTerrainTypes[0].mTrampleFactor, 100);
    EXPECT_EQ(gTerrainTypes[0].mTypeValues[0], 100);
    EXPECT_EQ(gTerrainTypes[0].mTypeValues[1], 110);

    EXPECT_STREQ(gTerrainTypes[1].mName, "WOODS");
    EXPECT_EQ(gTerrainTypes[1].mMissileFactor, 60);
    EXPECT_EQ(gTerrainTypes[1].mTrampleFactor, 40);
    // Values are placed by the order of the TYPE lines, not by the order in the chunk: WOODS lists
    // HORSE first, yet SPEAR's 90 is at index 0. The word after 55 is ignored.
    EXPECT_EQ(gTerrainTypes[1].mTypeValues[0], 90);
    EXPECT_EQ(gTerrainTypes[1].mTypeValues[1], 55);

    EXPECT_EQ(gTerrainTypes[2].mMissileFactor, 100);
    EXPECT_EQ(gTerrainTypes[2].mTrampleFactor, 20);
    // Zero and negative values load as written; index 2, past the two declared types, stays 0.
    EXPECT_EQ(gTerrainTypes[2].mTypeValues[0], -5);
    EXPECT_EQ(gTerrainTypes[2].mTypeValues[1], 0);
    EXPECT_EQ(gTerrainTypes[2].mTypeValues[2], 0);
}

TEST_F(TerrainTypesTest, PublishesTheTypeNamesToTheGameData)
{
    Load(gTwoTypes);
    ASSERT_EQ(gBattleTypeTables.mSquadTypeCount, 2u);
    EXPECT_STREQ(SquadTypeNameAt(gBattleTypeTables, 1), "HORSE");
    ASSERT_EQ(gBattleTypeTables.mTerrainCount, 3u);
    EXPECT_STREQ(TerrainNameAt(gBattleTypeTables, 0), "GRASS");
    EXPECT_STREQ(TerrainNameAt(gBattleTypeTables, 2), "MARSH");
}

TEST_F(TerrainTypesTest, ReloadingStartsTheTablesAfresh)
{
    Load(gTwoTypes);
    Load("TYPE ONLY\n[FLAT]\nONLY 80\n");
    ASSERT_EQ(gSquadTypeNameCount, 1u);
    ASSERT_EQ(gTerrainTypeCount, 1u);
    EXPECT_EQ(gTerrainTypes[0].mTypeValues[0], 80);
    // The first load put HORSE's 110 here, so a 0 shows that the old row was cleared and not just
    // overwritten.
    EXPECT_EQ(gTerrainTypes[0].mTypeValues[1], 0);
    EXPECT_EQ(gBattleTypeTables.mSquadTypeCount, 1u);
}

// A file of types and terrains, each terrain holding every type's key.
std::string MakeFile(int types, int terrains)
{
    // Each value is its terrain's index, so a cell shows which row it came from. With no terrains
    // the text is TYPE lines alone.
    std::string text;
    for (int t = 0; t < types; ++t)
    {
        text += "TYPE T" + std::to_string(t) + "\n";
    }
    for (int c = 0; c < terrains; ++c)
    {
        text += "[GROUND" + std::to_string(c) + "]\n";
        for (int t = 0; t < types; ++t)
        {
            text += "T" + std::to_string(t) + " " + std::to_string(c) + "\n";
        }
    }
    return text;
}

TEST_F(TerrainTypesTest, FullTablesLoad)
{
    // Exactly at both limits; the fault cases go one past each, with 33 types and with 17
    // terrains.
    Load(MakeFile(32, 16));
    EXPECT_EQ(gSquadTypeNameCount, 32u);
    EXPECT_EQ(gTerrainTypeCount, 16u);
    EXPECT_EQ(gTerrainTypes[15].mTypeValues[31], 15);
    EXPECT_STREQ(gSquadTypeNames[31], "T31");
}

struct TFaultCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string text;
    std::string message;
};

class TerrainTypesFaultDeathTest : public TerrainTypesTest,
                                   public ::testing::WithParamInterface<TFaultCase>
{
};

TEST_P(TerrainTypesFaultDeathTest, StopsWithTheMessage)
{
    // The messages hold backslashes, dots and brackets, which a plain regular expression would not
    // take literally.
    EXPECT_DEATH(Load(GetParam().text), test::LiteralRegex(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TerrainTypesFaultDeathTest,
    ::testing::Values(
        TFaultCase{"MissingTypeKey", "TYPE A\nTYPE B\n[FLAT]\nA 1\nB 1\n[HILL]\nB 2\n",
                   "Missing tag A in chunk HILL"},
        TFaultCase{"MisspeltKey", "TYPE A\n[FLAT]\nA 1\nAA 2\n",
                   "Found unused/bad strings in terrain chunk FLAT"},
        TFaultCase{"KeyGivenTwice", "TYPE A\n[FLAT]\nA 1\nMISSILEFACTOR 2\nA 3\n",
                   "Found unused/bad strings in terrain chunk FLAT"},
        TFaultCase{"EmptyTypeValue", "TYPE A\n[FLAT]\nA\n", "Empty string trying to find value: A"},
        TFaultCase{"EmptyFactor", "TYPE A\n[FLAT]\nA 1\nTRAMPLEFACTOR\n",
                   "Empty string trying to find value: TRAMPLEFACTOR"},
        TFaultCase{"EmptyType", "TYPE A\nTYPE\n", "Empty string trying to find string value: TYPE"},
        TFaultCase{"LongTypeName", "TYPE " + std::string(32, 'N') + "\n",
                   "Terrain type " + std::string(32, 'N') +
                       " name is too long (must be 31 or less)"},
        TFaultCase{"TooManyTypes", MakeFile(33, 0),
                   "Too many squad types in DATA\\TERRAIN.TXT: at most 32 TYPE lines"},
        TFaultCase{"TooManyTerrains", MakeFile(1, 17), "i < MAX_TERRAIN_TYPES"}),
    [](const ::testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.name); });

TEST_F(TerrainTypesDeathTest, MissingFileStops)
{
    // Nothing is written first, so the temporary working folder has no terrain file.
    EXPECT_DEATH(LoadTerrainTypes(), test::LiteralRegex("Could not open file DATA\\TERRAIN.TXT"));
}

TEST(BundledTerrainTypes, LoadWithEveryTypeOnEveryTerrain)
{
    test::ScopedWorkingFolder working(VANDRE_DATA_DIR);
    LoadTerrainTypes();
    // Lower bounds, so the bundled data can gain types and terrains without breaking this test.
    EXPECT_GE(gSquadTypeNameCount, 6u);
    EXPECT_GE(gTerrainTypeCount, 8u);
    EXPECT_STREQ(gTerrainTypes[0].mName, "GRASS");
    for (u32 t = 0; t < gTerrainTypeCount; ++t)
    {
        for (u32 type = 0; type < gSquadTypeNameCount; ++type)
        {
            // Stricter than the loader, which also accepts 0 and negative values.
            EXPECT_GT(gTerrainTypes[t].mTypeValues[type], 0)
                << gTerrainTypes[t].mName << " " << gSquadTypeNames[type];
        }
    }
}
} // namespace
