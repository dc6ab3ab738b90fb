// The developer tools: the script test walks the data folder and compiles only battle and card
// scripts (a folder's "X.bsf" yes, ".CSF" and dot names no) and stops at one that does not
// compile, right after the line that names it; the statistics dump writes the runtime's counters
// since the last dump (a bundled model read and instanced) and resets them; the console hook drops
// lines while there is no UI, and the bundled console keeps every line with the newest at the
// bottom, drawn while it takes no clicks.
#include "app/developer_tools.h"
#include "app/main_window.h"
#include "common/test_support.h"
#include "engine/texture_cache.h"
#include "kernel/report.h"
#include "platform/granny/granny.h"
#include "ui/ui_list_box.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
// Filled by the debug log hook set in the fixture below. It is a global because the hook is a
// lambda without captures, which has nowhere else to put the lines.
std::vector<std::string> gLines;

class ScriptTestTest : public ::testing::Test
{
protected:
    // mWorking is built from mFolder's path, so mFolder has to stay declared before it: members
    // are constructed in declaration order, whatever the initialiser list says.
    ScriptTestTest() : mWorking(mFolder.Path())
    {
        gLines.clear();
        gDebugLogHook = [](const char* line) { gLines.push_back(line); };
        // Making the deepest folder first also gives DATA and DATA/A, which the files below are
        // written into.
        test::MakeFolders(mFolder / "DATA/A/.hidden");
        test::WriteWholeFile(mFolder / "DATA/A/X.bsf", "");
        // The files that must be skipped hold text that is no script, so picking one up by mistake
        // would show as more than an extra TESTING line.
        test::WriteWholeFile(mFolder / "DATA/A/Y.txt", "not a script (\n");
        test::WriteWholeFile(mFolder / "DATA/A/.CSF", "broken (((\n");
        test::WriteWholeFile(mFolder / "DATA/A/.hidden/Z.BSF", "broken (((\n");
        test::WriteWholeFile(mFolder / "DATA/CARD.CSF", "gCardX = gCardY\n");
        // One script uses both sides and a battle-script function, and declares id before
        // assigning it; the death test's script leaves out such a declaration.
        test::WriteWholeFile(mFolder / "DATA/A/SIDE.CSF",
                             "INT id\nid = gCardEnemySide + GetActiveSquadCount(gCardSide % 99)\n");
    }
    // The hook is global and would otherwise go on collecting lines from later tests.
    ~ScriptTestTest() override { gDebugLogHook = nullptr; }

    std::vector<std::string> Tested() const
    {
        std::vector<std::string> tested;
        for (const std::string& line : gLines)
        {
            // With a start position of 0, rfind can match only at the beginning of the line, so
            // this is a prefix test.
            if (line.rfind("TESTING: ", 0) == 0)
            {
                tested.push_back(line);
            }
        }
        return tested;
    }

    test::TempFolder mFolder;
    test::ScopedWorkingFolder mWorking;
};

TEST_F(ScriptTestTest, CompilesOnlyBattleAndCardScripts)
{
    TestScriptAssets(SCRIPT_TEST_FOLDER);
    std::vector<std::string> tested = Tested();
    // The order of a folder walk is not something to rely on, so both sides are compared in byte
    // order: A\SIDE before A\X because S comes before X, and the A folder before CARD.
    std::sort(tested.begin(), tested.end());
    const std::vector<std::string> expected = {
        "TESTING: DATA\\A\\SIDE.CSF", "TESTING: DATA\\A\\X.bsf", "TESTING: DATA\\CARD.CSF"};
    EXPECT_EQ(tested, expected) << "card scripts know gCardSquad, gCardX and gCardY, and the "
                                   "sides gCardSide and gCardEnemySide; the battle-script "
                                   "functions are known";
}

TEST_F(ScriptTestTest, TheBundledDataCompiles)
{
    // Takes over from the fixture's temporary folder for this test, so the walk sees the bundled
    // scripts.
    test::ScopedWorkingFolder data(VANDRE_DATA_FOLDER);
    TestScriptAssets(SCRIPT_TEST_FOLDER);
    // Without this flag an empty walk would pass, since the loop would then check nothing.
    bool cardTested = false;
    for (const std::string& line : Tested())
    {
        EXPECT_NE(line.find("DATA\\"), std::string::npos) << line;
        cardTested = cardTested || line.find("RALLY.CSF") != std::string::npos;
    }
    EXPECT_TRUE(cardTested) << "the card scripts are among the files tested";
}

using ScriptTestDeathTest = ScriptTestTest;

// The alias gives the suite a name ending in DeathTest, which GoogleTest runs ahead of the other
// suites.
TEST_F(ScriptTestDeathTest, AScriptThatDoesNotCompileStopsTheTestAfterNamingIt)
{
    // In this style the child process runs the test again from its start, so the fixture and the
    // broken script are made afresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::WriteWholeFile(mFolder / "DATA/A/BROKEN.BSF", "x = 1\n");
    // The child's captured lines never reach this process's gLines, so the match is made on its
    // standard error. One literal over all three lines also fixes their order.
    EXPECT_DEATH(TestScriptAssets(SCRIPT_TEST_FOLDER),
                 test::LiteralRegex("TESTING: DATA\\A\\BROKEN.BSF\nERROR\n"
                                    "Failed to find variable x"));
}

TEST(GrannyStatsDump, WritesTheCountersSinceTheLastDumpAndResetsThem)
{
    // Counters are shared by the whole process, so reads made by earlier tests must be cleared
    // first.
    GrannyResetCounters();
    // The read fails and returns null, yet the dump below is still expected to count it.
    granny_file* missing = GrannyReadEntireFile("no such model.gr2");
    EXPECT_EQ(missing, nullptr);
    ::testing::internal::CaptureStderr();
    DumpGrannyStats();
    const std::string first = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("Granny runtime over"), std::string::npos) << first;
    EXPECT_NE(first.find("Files read"), std::string::npos) << first;
    EXPECT_NE(first.find("1  "), std::string::npos) << "one file read\n" << first;
    ::testing::internal::CaptureStderr();
    DumpGrannyStats();
    const std::string second = ::testing::internal::GetCapturedStderr();
    // The leading spaces ask for a 1 standing alone: the end of a longer number such as 21 does
    // not match.
    EXPECT_EQ(second.find("         1  "), std::string::npos) << "reset after the dump\n" << second;
}

TEST(GrannyStatsDump, CountsABundledModelReadAndInstanced)
{
    test::ScopedWorkingFolder data(VANDRE_DATA_FOLDER);
    ::testing::internal::CaptureStderr();
    // Run only for its reset; the output is captured to keep it out of the test log.
    DumpGrannyStats();
    ::testing::internal::GetCapturedStderr();
    granny_file* file = GrannyReadEntireFile("data\\battle\\units\\ALDER_ARCHERS_0.gr2");
    ASSERT_NE(file, nullptr);
    granny_file_info* info = GrannyGetFileInfo(file);
    ASSERT_NE(info, nullptr);
    // Models[0] is used next, so an empty model list has to end the test here.
    ASSERT_GT(info->ModelCount, 0);
    granny_model_instance* instance = GrannyInstantiateModel(info->Models[0]);
    ASSERT_NE(instance, nullptr);
    ::testing::internal::CaptureStderr();
    DumpGrannyStats();
    const std::string dump = ::testing::internal::GetCapturedStderr();
    GrannyFreeModelInstance(instance);
    GrannyFreeFile(file);
    // Reads the number that follows a label: for "Files read   1" it skips the label's 10
    // characters and atoi passes over the spaces to give 1. A missing label gives -1, which can't
    // be mistaken for a count of zero.
    auto count = [&dump](const char* name)
    {
        const size_t at = dump.find(name);
        return at == std::string::npos ? -1 : atoi(dump.c_str() + at + strlen(name));
    };
    EXPECT_EQ(count("Files read"), 1) << dump;
    EXPECT_EQ(count("Instances made"), 1) << dump;
}

TEST(DebugConsole, LinesBeforeTheUserInterfaceAreDropped)
{
    EXPECT_EQ(FindDebugConsoleList(), nullptr);
    FillDebugConsoleList("a line before the UI");
    EXPECT_EQ(FindDebugConsoleList(), nullptr);
}

constexpr const char* DEBUG_CONSOLE_UI_FILE = "data\\ui\\debugconsole.txt";

// The console's text colour (d0ffd0) in the list's rectangle: green above the other channels.
int ConsoleTextPixels(const test::TPixels& shot)
{
    int count = 0;
    for (int y = 16; y < 360; ++y)
    {
        for (int x = 16; x < 1008; ++x)
        {
            const u32 pixel = shot.At(x, y);
            const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF);
            const int b = int(pixel & 0xFF);
            // The text colour itself is 208, 255, 208 and passes, as 255 is above 150 and above
            // 228. White fails because 255 is not above 275, so grey and white pixels are not
            // counted.
            count += g > 150 && g > r + 20 && g > b + 20 ? 1 : 0;
        }
    }
    return count;
}

TEST(DebugConsole, TheBundledConsoleKeepsEveryLineWithTheNewestAtTheBottom)
{
    test::UIWorld world(test::eUIDevice::eGL, VANDRE_DATA_FOLDER);
    ASSERT_TRUE(world.Opened());
    // The console's own UI file of the bundled folder, with its pictures.
    TUILoadContext context{};
    context.mNextId = 1;
    PushTexturePath(UI_TEXTURE_FOLDER);
    ReadUIFile(&context, DEBUG_CONSOLE_UI_FILE);
    PopTexturePath();
    CUIListBox* list = FindDebugConsoleList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, gUIManager->FindObject(DEBUG_CONSOLE_LIST));

    constexpr int LINES = 1000;
    for (int i = 0; i < LINES; ++i)
    {
        char line[32];
        snprintf(line, sizeof(line), "line %d", i);
        FillDebugConsoleList(line);
    }
    ASSERT_EQ(list->mItems.NumElements(), u32(LINES)) << "the console is never cleared";
    EXPECT_EQ(std::u16string(list->mItems[LINES - 1].text.GetText()), u"line 999");
    EXPECT_EQ(std::u16string(list->mItems[0].text.GetText()), u"line 0");
    const s32 shown = list->mExactFit ? list->mRows : list->mRows - 1;
    ASSERT_GT(shown, 1);
    EXPECT_EQ(list->mScroll + shown, LINES) << "the newest line is the last row shown";
    EXPECT_EQ(list->mDrawHidden, 1);
    EXPECT_EQ(list->mNoScrollBar, 1);
    EXPECT_FALSE(list->mVisible) << "drawn, but takes no clicks";

    // Shown by the Home key's hook, the lines are drawn in the console's colour; hidden, not.
    ShowDebugConsole(true);
    for (int tick = 0; tick < 2; ++tick)
    {
        // The clock is moved by hand before each update, so the ticks don't depend on how fast the
        // test runs.
        test::AdvanceClock(UI_TICK_MS);
        gUIManager->Update();
    }
    gUIManager->Render();
    EXPECT_GT(ConsoleTextPixels(test::ReadPixels(world.D3D())), 2000);
    ShowDebugConsole(false);
    for (int tick = 0; tick < 2; ++tick)
    {
        test::AdvanceClock(UI_TICK_MS);
        gUIManager->Update();
    }
    gUIManager->Render();
    // An exact zero also shows that nothing else in the rectangle has this colour, so the pixels
    // counted earlier came from the console's lines.
    EXPECT_EQ(ConsoleTextPixels(test::ReadPixels(world.D3D())), 0);
}
} // namespace
