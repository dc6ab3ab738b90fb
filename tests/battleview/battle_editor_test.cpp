// The map editor of debug mode on the bundled ford crossing, whose grid files are copies of the
// test's own: the keys that enter and leave the modes (none outside debug mode), the round grass
// brush, the tree brush's preview and placement, the mode line with its scale, the passability
// keys and the warning of a tile that cannot be left, and Ctrl + S writing each grid, with the
// message of a failed save.
#include "battle_display_fixture.h"

#include "platform/win32/process.h"
#include "scenery/grass_fx.h"
#include "scenery/tree_placement.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The tests drive a loaded battle display through simulated key states and direct calls to its
// brush methods, then read the result from the display's fields, the map's grids and the mode
// line. Key presses go through one helper that sets the global key table, runs the editor's key
// handler once and releases the keys again. The suite opens its world on an overlay holding copies
// of the grid files, so the save test can delete and rewrite them. Debug mode is a global switched
// on after the battle loads and off again before the base teardown.
constexpr const char* MAP_FOLDER = "data/battle/maps/";
const char* const GRID_FILES[] = {"riverford.ggg", "riverford.TTT", "riverford.PPP"};

// ASCII of a wide text; the editor's texts are plain ASCII.
std::string Narrow(const char16_t* text)
{
    // A null text gives an empty string, so a missing text fails a comparison with a message
    // instead of crashing the test.
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
    {
        out.push_back(char(*text));
    }
    return out;
}

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps line end translation away, because the save test compares the size with
    // the grid's and reads single bytes by offset. A file that does not exist comes back as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class EditorTest : public test::BattleDisplayTest
{
protected:
    // The copies are made before the world is opened on the overlay's path, so the battle loads
    // its grids from there. MapFile builds its paths from the same folder, which keeps the files
    // that are loaded, deleted and read back the same ones.
    static void SetUpTestSuite()
    {
        std::vector<std::string> own = {"data/battle/maptextures/" + std::string(ENV_CUBE_MARK)};
        for (const char* file : GRID_FILES)
        {
            own.push_back(MAP_FOLDER + std::string(file));
        }
        sData = new test::DataOverlay(own);
        for (const char* file : GRID_FILES)
        {
            sData->Copy(MAP_FOLDER + std::string(file), MAP_FOLDER + std::string(file));
        }
        sWorld = new test::BattleWorld(sData->Path());
    }

    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        LoadBattle();
        // Set after the battle has loaded. HandleEditorKeys ignores the mode keys while this is 0,
        // so without it Press would change nothing.
        gDebugMode = 1;
    }
    void TearDown() override
    {
        gDebugMode = 0;
        test::BattleDisplayTest::TearDown();
    }

    // Presses a key for one pass of the handler. Both the pressed flag and Ctrl are cleared
    // afterwards, since gKeys is global and a leftover flag would count as a second press in the
    // next call.
    void Press(int key, bool ctrl = false)
    {
        gKeys[key].pressed = 1;
        gKeys[VK_CONTROL].down = ctrl ? 1 : 0;
        mDisplay->HandleEditorKeys();
        gKeys[key].pressed = 0;
        gKeys[VK_CONTROL].down = 0;
    }

    // Returns a reference into the map's row-major grass grid, so tests both read and write
    // through it. There is no bounds check: x and y must lie on the map.
    u8& Grass(s32 x, s32 y)
    {
        return mDisplay->mBattleMap->mGrass[y * mDisplay->mBattleMap->mWidth + x];
    }
    std::string ModeLine()
    {
        CWideString text;
        mDisplay->FormatEditorModeLine(&text);
        return Narrow(text.GetText());
    }
    std::string MapFile(const char* file) { return sData->Path() + "/" + MAP_FOLDER + file; }
};

TEST_F(EditorTest, TheKeysEnterAndLeaveTheModesOnlyInDebugMode)
{
    // The steps run as one chain, each starting from the mode the one before left. A mode's own
    // key switches it off again, while another mode's key changes over directly, as P does from
    // tree mode.
    struct
    {
        int key;
        u32 mode;
    } steps[] = {{'G', eEditorGrass},       {'G', eEditorOff}, {'T', eEditorTrees},
                 {'P', eEditorPassability}, {'P', eEditorOff}, {'T', eEditorTrees},
                 {'T', eEditorOff}};
    for (const auto& step : steps)
    {
        Press(step.key);
        EXPECT_EQ(mDisplay->mEditorMode, step.mode) << char(step.key);
    }
    // Entering tree mode starts the brush at erase and size 0.
    mDisplay->mBrushSize = 4;
    // Size 4 and type 2 are values that entering the mode must overwrite, so the zeros below
    // cannot be left over from earlier.
    mDisplay->mBrushType = 2;
    Press('T');
    EXPECT_EQ(mDisplay->mBrushSize, 0u);
    EXPECT_EQ(mDisplay->mBrushType, 0u);
    // Two steps up and one down give 0, 1, 2, 1. The two further steps down then go 1, 0, 0: the
    // size stops at 0 and does not wrap round.
    Press(VK_PRIOR);
    Press(VK_PRIOR);
    Press(VK_NEXT);
    EXPECT_EQ(mDisplay->mBrushSize, 1u);
    Press(VK_NEXT);
    Press(VK_NEXT);
    EXPECT_EQ(mDisplay->mBrushSize, 0u);

    // The display is still in tree mode with size 0 here, so a key that was wrongly taken would
    // show as a changed mode or as size 1.
    gDebugMode = 0;
    for (int key : {int('G'), int('T'), int('P'), int(VK_PRIOR)})
    {
        Press(key);
    }
    EXPECT_EQ(mDisplay->mEditorMode, u32(eEditorTrees));
    EXPECT_EQ(mDisplay->mBrushSize, 0u);
}

TEST_F(EditorTest, TheGrassBrushPaintsTheSquaresWithinItsRadius)
{
    const s32 cx = 100;
    const s32 cy = 100;
    struct
    {
        u32 size;
        u32 squares;
    } cases[] = {{0, 1}, {1, 5}, {2, 13}, {3, 29}};
    // The expected counts are the grid points with dx * dx + dy * dy <= size * size. For size 2
    // the point (2, 0) gives 4 and is in, (2, 1) gives 5 and is out, which leaves 13 squares.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        // The cleared window reaches 5 squares each way, beyond the largest radius of 3, so paint
        // that spills over the edge is seen. Clearing it for each case removes the disc of the
        // previous size.
        for (s32 y = cy - 5; y <= cy + 5; ++y)
        {
            for (s32 x = cx - 5; x <= cx + 5; ++x)
            {
                Grass(x, y) = 0;
            }
        }
        mDisplay->mBrushSize = c.size;
        mDisplay->mBrushType = 2;
        mDisplay->PaintGrass(cx, cy);
        u32 painted = 0;
        for (s32 y = cy - 5; y <= cy + 5; ++y)
        {
            for (s32 x = cx - 5; x <= cx + 5; ++x)
            {
                const s32 dx = x - cx;
                const s32 dy = y - cy;
                const bool inside = dx * dx + dy * dy <= s32(c.size * c.size);
                EXPECT_EQ(Grass(x, y), inside ? 2 : 0) << x << "," << y;
                painted += Grass(x, y) == 2 ? 1 : 0;
            }
        }
        EXPECT_EQ(painted, c.squares);
    }
    // At the map's corner only the squares on the map are painted.
    mDisplay->mBrushSize = 2;
    mDisplay->PaintGrass(0, 0);
    EXPECT_EQ(Grass(0, 0), 2);
    EXPECT_EQ(Grass(2, 0), 2);
}

TEST_F(EditorTest, TheTreeBrushPreviewsUntilTheButtonIsHeld)
{
    CBattleMap* map = mDisplay->mBattleMap;
    ASSERT_NE(mDisplay->mTreePlacements, nullptr);
    // The tree grid has two cells per map square in each direction, hence four times width by
    // height. The copy is taken before the preview so that a change to any cell shows up.
    const std::vector<u8> models(map->mTreeModels,
                                 map->mTreeModels + 4 * map->mWidth * map->mHeight);
    const float x = 100.5f * 32.0f;
    const float z = -90.5f * 32.0f;
    mDisplay->mBrushType = 2;
    mDisplay->mBrushTreeScale = 40;
    mDisplay->PlaceTree(x, z, false);
    EXPECT_TRUE(std::equal(models.begin(), models.end(), map->mTreeModels)) << "a preview only";
    mDisplay->PlaceTree(x, z, true);
    s32 column = 0;
    s32 row = 0;
    // The cell is found with the same placement data the display holds. Its index uses a row
    // length of twice the map's width, because tree cells are half a map square wide.
    WorldToTreeCell(x, z, *mDisplay->mTreePlacements, &column, &row);
    const s32 cell = row * 2 * map->mWidth + column;
    EXPECT_EQ(map->mTreeModels[cell], 2);
    EXPECT_EQ(map->mTreeScales[cell], 40);
}

TEST_F(EditorTest, TheModeLineNamesTheBrush)
{
    Press('T');
    EXPECT_EQ(ModeLine(), "Tree Mode: ERASE");
    mDisplay->mBrushType = 1;
    // Ctrl + Home followed by a plain Home leads to 1.03 and Ctrl + End back to DEFAULT. A further
    // End must leave the stored value at 0 and not wrap below it.
    Press(VK_HOME, true);
    Press(VK_HOME);
    EXPECT_EQ(ModeLine(), "Tree Mode: 1 [Scale == 1.03]");
    Press(VK_END, true);
    EXPECT_EQ(ModeLine(), "Tree Mode: 1 [Scale == DEFAULT]");
    Press(VK_END);
    EXPECT_EQ(mDisplay->mBrushTreeScale, 0u);
    // 255 is the upper end of the brush scale: Home pressed there leaves it unchanged.
    mDisplay->mBrushTreeScale = 255;
    Press(VK_HOME);
    EXPECT_EQ(mDisplay->mBrushTreeScale, 255u);

    // The brush type was 1 in tree mode, so ERASE here shows that entering grass mode resets the
    // type too.
    Press('G');
    EXPECT_EQ(ModeLine(), "Grass Mode: ERASE");
    ASSERT_NE(mDisplay->mGrass, nullptr);
    ASSERT_GT(mDisplay->mGrass->mTypeCount, 0);
    // Tab steps through every grass type and back to erase.
    std::vector<u32> brushes;
    // One press more than there are types: with three types the brush would run 1, 2, 3, 0. The
    // last entry is therefore erase and the one before it the highest type.
    for (s32 i = 0; i <= mDisplay->mGrass->mTypeCount; ++i)
    {
        Press(VK_TAB);
        brushes.push_back(mDisplay->mBrushType);
    }
    EXPECT_EQ(brushes.back(), 0u);
    EXPECT_EQ(brushes[brushes.size() - 2], u32(mDisplay->mGrass->mTypeCount));
    Press(VK_TAB);
    // Brush types count from 1 because 0 erases, so type 1 takes its name from entry 0 of the type
    // table.
    EXPECT_EQ(ModeLine(), "Grass Mode: " + Narrow(mDisplay->mGrass->mTypes[0].name));

    Press('P');
    // Cleared by hand because the mode line adds a warning while this is set, whatever the loaded
    // map's tiles look like.
    mDisplay->mInescapableTiles = 0;
    EXPECT_EQ(ModeLine(), "Passability Mode");
}

TEST_F(EditorTest, PassabilityKeysToggleTheCursorTilesEdges)
{
    Press('P');
    // The passability keys act on the tile under the cursor, which is set directly because no
    // mouse moves in the test.
    mDisplay->mCursorTile = {3, 4};
    // Every edge open, so that only the tile under test can be shut in.
    CBattleMap* map = mDisplay->mBattleMap;
    for (s32 y = 0; y < map->GetOrderTileHeight(); ++y)
    {
        for (s32 x = 0; x < map->GetOrderTileWidth(); ++x)
        {
            map->SetPassability(x, y, 0);
        }
    }
    Press('H');
    EXPECT_EQ(map->GetPassability(3, 4), 1);
    Press('H');
    EXPECT_EQ(map->GetPassability(3, 4), 0);
    EXPECT_FALSE(mDisplay->mInescapableTiles);
    // Each key toggles one bit of the tile's value, H being 1. The four together give 15, all
    // edges closed, which is what sets the warning.
    for (int key : {'H', 'U', 'K', 'J'})
    {
        Press(key);
    }
    EXPECT_EQ(map->GetPassability(3, 4), 15);
    EXPECT_TRUE(mDisplay->mInescapableTiles);
    EXPECT_NE(ModeLine().find("WARNING!!!!\n1 or More tiles defined which cannot be escaped"),
              std::string::npos);
    // J toggles the bit worth 8, so the tile goes from 15 to 7 and has a way out again.
    Press('J');
    EXPECT_FALSE(mDisplay->mInescapableTiles);
    // Out of mode 3 the same keys leave the tiles alone.
    Press('P');
    // Had H still been taken, the value would have dropped from 7 to 6.
    Press('H');
    EXPECT_EQ(map->GetPassability(3, 4), 7);
}

TEST_F(EditorTest, CtrlSSavesTheGridOfTheMode)
{
    CBattleMap* map = mDisplay->mBattleMap;
    // Each grid gets an edit with its own value, which is looked for at the same offset in the
    // saved file further down.
    map->mGrass[0] = 3;
    map->SetPassability(0, 0, 5);
    map->mTreeModels[1] = 2;
    struct
    {
        int modeKey;
        const char* file;
        const char* message;
    } cases[] = {{'G', "riverford.ggg", "Grass Saved..."},
                 {'T', "riverford.TTT", "Trees Saved..."},
                 {'P', "riverford.PPP", "Passability Saved..."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The mode keys toggle, so starting from off makes sure the key enters its mode and Ctrl +
        // S saves the grid meant.
        mDisplay->mEditorMode = eEditorOff;
        Press(c.modeKey);
        // With the old copy gone, a file with content afterwards can only come from this save.
        std::filesystem::remove(MapFile(c.file));
        Press('S', true);
        EXPECT_EQ(mDisplay->mEditorMessageTicks, 100u);
        ASSERT_NE(mDisplay->mEditorMessage, nullptr);
        EXPECT_EQ(Narrow(mDisplay->mEditorMessage->GetText()), c.message);
        EXPECT_FALSE(ReadBytes(MapFile(c.file)).empty());
    }
    const std::string grass = ReadBytes(MapFile("riverford.ggg"));
    // The grass file is one byte per map square with nothing before or after, so byte 0 is square
    // (0, 0).
    ASSERT_EQ(grass.size(), size_t(map->mWidth) * map->mHeight);
    EXPECT_EQ(grass[0], 3);
    EXPECT_EQ(ReadBytes(MapFile("riverford.PPP"))[0], 5);
    EXPECT_EQ(ReadBytes(MapFile("riverford.TTT"))[1], 2);

    // A save that cannot be written says so for longer and keeps the edit in memory.
    // (a folder stands where the process writes its temporary file).
    const std::string temporary =
        MapFile(("riverford.PPP." + std::to_string(GetCurrentProcessId()) + ".tmp").c_str());
    // The loop ended in passability mode, so the next Ctrl + S saves that grid. A file cannot be
    // created under a name a folder already has, which makes the write fail.
    std::filesystem::create_directory(temporary);
    Press('S', true);
    std::filesystem::remove(temporary);
    EXPECT_EQ(mDisplay->mEditorMessageTicks, 200u);
    EXPECT_EQ(Narrow(mDisplay->mEditorMessage->GetText()),
              "*** ERROR *** FAILED TO SAVE PASS DATA!!!");
    EXPECT_EQ(map->GetPassability(0, 0), 5);
}
} // namespace
