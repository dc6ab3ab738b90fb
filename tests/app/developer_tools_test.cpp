// The developer tools: the script test walks the data folder and compiles only battle and card
// scripts (a folder's "X.bsf" yes, ".CSF" and dot names no);
// the statistics dump writes the runtime's counters since the last dump and resets them; the
// console hook drops lines while there is no UI.
#include "app/developer_tools.h"
#include "common/test_support.h"
#include "kernel/report.h"
#include "platform/granny/granny.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gLines;

class ScriptTestTest : public ::testing::Test
{
protected:
    ScriptTestTest() : mWorking(mFolder.Path())
    {
        gLines.clear();
        gDebugLogHook = [](const char* line) { gLines.push_back(line); };
        test::MakeFolders(mFolder / "DATA/A/.hidden");
        test::WriteWholeFile(mFolder / "DATA/A/X.bsf", "");
        test::WriteWholeFile(mFolder / "DATA/A/Y.txt", "not a script (\n");
        test::WriteWholeFile(mFolder / "DATA/A/.CSF", "broken (((\n");
        test::WriteWholeFile(mFolder / "DATA/A/.hidden/Z.BSF", "broken (((\n");
        test::WriteWholeFile(mFolder / "DATA/CARD.CSF", "gCardX = gCardY\n");
        test::WriteWholeFile(mFolder / "DATA/A/SIDE.CSF",
                             "INT id\nid = gCardEnemySide + GetActiveSquadCount(gCardSide % 99)\n");
    }
    ~ScriptTestTest() override { gDebugLogHook = nullptr; }

    std::vector<std::string> Tested() const
    {
        std::vector<std::string> tested;
        for (const std::string& line : gLines)
        {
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
    std::sort(tested.begin(), tested.end());
    const std::vector<std::string> expected = {
        "TESTING: DATA\\A\\SIDE.CSF", "TESTING: DATA\\A\\X.bsf", "TESTING: DATA\\CARD.CSF"};
    EXPECT_EQ(tested, expected) << "card scripts know gCardSquad, gCardX and gCardY, and the "
                                   "sides gCardSide and gCardEnemySide; the battle-script "
                                   "functions are known";
}

TEST_F(ScriptTestTest, TheBundledDataCompiles)
{
    test::ScopedWorkingFolder data(VANDRE_DATA_FOLDER);
    TestScriptAssets(SCRIPT_TEST_FOLDER);
    bool cardTested = false;
    for (const std::string& line : Tested())
    {
        EXPECT_NE(line.find("DATA\\"), std::string::npos) << line;
        cardTested = cardTested || line.find("RALLY.CSF") != std::string::npos;
    }
    EXPECT_TRUE(cardTested) << "the card scripts are among the files tested";
}

TEST(GrannyStatsDump, WritesTheCountersSinceTheLastDumpAndResetsThem)
{
    GrannyResetCounters();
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
    EXPECT_EQ(second.find("         1  "), std::string::npos) << "reset after the dump\n" << second;
}

TEST(DebugConsole, LinesBeforeTheUserInterfaceAreDropped)
{
    EXPECT_EQ(FindDebugConsoleList(), nullptr);
    FillDebugConsoleList("a line before the UI");
    EXPECT_EQ(FindDebugConsoleList(), nullptr);
}
} // namespace
