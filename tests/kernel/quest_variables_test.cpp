// Quest variables in campaign saves ("[QV_%d]" chunks) and the report on unused, never-altered
// and never-tested variables.
#include "common/test_support.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/script_helper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Everything sent through gErrorLogWriter during a test ends up here, so a test can compare the
// complete warning text, or prove with "" that there was none.
std::string gWarnings;

// Appends, because one load can warn several times and the tests compare the warnings as one text
// in the order they came.
void CaptureLog(const char* text)
{
    gWarnings += text;
}

// Saving and loading go through real files in a temporary folder: Save returns the exact text
// written, and Load turns any text into a file for CParserFile. The log writer is a global
// pointer, so it is cleared again after each test.
class QuestVariablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gErrorLogWriter = CaptureLog;
    }
    void TearDown() override { gErrorLogWriter = nullptr; }

    // Creates the variable when the name is new. The usage is overwritten too, so calling this
    // without a usage resets it to 0.
    static void Set(CScriptHelper& helper, const char* name, s4 value, u4 usage = 0)
    {
        TScriptVariable* variable = helper.FindVariable(name, true);
        variable->value = value;
        variable->usage = usage;
    }
    // Looks the name up without creating it, so a missing variable fails the test. The 0 returned
    // then keeps the remaining checks running instead of reading through a null pointer.
    static s4 Value(CScriptHelper& helper, const char* name)
    {
        TScriptVariable* variable = helper.FindVariable(name, false);
        EXPECT_NE(variable, nullptr) << name;
        return variable != nullptr ? variable->value : 0;
    }
    std::string Save(CScriptHelper& helper)
    {
        const std::string path = mFolder / "campaign.sav";
        FILE* file = fopen(path.c_str(), "w");
        helper.SaveQuestVariables(file);
        // The file has to be closed before it is read back, or text still buffered in it would be
        // missing.
        fclose(file);
        return test::ReadWholeFile(path);
    }
    void Load(CScriptHelper& helper, const std::string& save)
    {
        const std::string path = mFolder / "load.sav";
        test::WriteWholeFile(path, save);
        CParserFile file(path.c_str(), true);
        helper.LoadQuestVariables(&file);
    }

    test::TempFolder mFolder;
    CScriptHelper mCampaign{nullptr, nullptr};
};
using QuestVariablesDeathTest = QuestVariablesTest;

TEST_F(QuestVariablesTest, NoVariablesWriteNothingAndReportNothing)
{
    EXPECT_EQ(Save(mCampaign), "");
    EXPECT_EQ(mCampaign.CheckQuestVariables(), nullptr);
}

TEST_F(QuestVariablesTest, SavedValuesComeBackIntoTheSameNames)
{
    Set(mCampaign, "FordTaken", 1);
    Set(mCampaign, "Gold", -250);
    const std::string save = Save(mCampaign);
    EXPECT_EQ(save, "[QV_0]\nNAME FordTaken\nVALUE 1\n[QV_1]\nNAME Gold\nVALUE -250\n");

    CScriptHelper later(nullptr, nullptr);
    // The later campaign has other spellings and another order: gold comes first here but is QV_1
    // in the save. The values can only arrive by matching names without regard to case, not by
    // position.
    Set(later, "gold", 10);
    Set(later, "FORDTAKEN", 0);
    Set(later, "NewSinceTheSave", 7);
    // The foreign chunk repeats the keys of a variable entry; were it read as one, Gold would end
    // as 99.
    Load(later, save + "[OTHER]\nNAME Gold\nVALUE 99\n");
    EXPECT_EQ(Value(later, "Gold"), -250);
    EXPECT_EQ(Value(later, "FordTaken"), 1);
    EXPECT_EQ(Value(later, "NewSinceTheSave"), 7);
    // Still three, so loading wrote into the existing variables and added none for the differing
    // spellings.
    EXPECT_EQ(later.mVars.NumElements(), 3u);
    EXPECT_EQ(gWarnings, "");
}

TEST_F(QuestVariablesTest, AGapEndsTheReading)
{
    Set(mCampaign, "a", 0);
    Set(mCampaign, "b", 0);
    // Entries are looked up by rising number from 0. QV_1 is absent, so QV_2 is not reached and b
    // keeps its 0.
    Load(mCampaign, "[QV_0]\nNAME a\nVALUE 4\n[QV_2]\nNAME b\nVALUE 9\n");
    EXPECT_EQ(Value(mCampaign, "a"), 4);
    EXPECT_EQ(Value(mCampaign, "b"), 0);
}

TEST_F(QuestVariablesTest, RuntimeNamesAreRecreatedOthersOnlyWarn)
{
    Set(mCampaign, "Kept", 0);
    // Covers four cases: a chunk name in lower case is accepted, a $$ name is created by loading,
    // an unknown plain name is dropped with a warning, and an entry without a VALUE line gives 0.
    Load(mCampaign, "[qv_0]\nNAME $$WON_FORD\nVALUE 2\n"
                    "[QV_1]\nNAME Removed\nVALUE 5\n"
                    "[QV_2]\nNAME Kept\nVALUE 3\n"
                    "[QV_3]\nNAME $$PLAYED_FORD\n");
    EXPECT_EQ(Value(mCampaign, "$$won_ford"), 2);
    EXPECT_EQ(Value(mCampaign, "$$PLAYED_FORD"), 0);
    EXPECT_EQ(Value(mCampaign, "Kept"), 3);
    EXPECT_EQ(mCampaign.FindVariable("Removed", false), nullptr);
    EXPECT_EQ(gWarnings, "WARNING: Failed to find var Removed on loading\n");
}

TEST_F(QuestVariablesTest, OverLongOrMissingNamesAreRefusedAndLoadingGoesOn)
{
    Set(mCampaign, "after", 0);
    const std::string longest(63, 'L');
    // Two signs and 62 letters make 64 characters, one over the limit. The $$ matters: without the
    // length rule, loading would create this variable.
    const std::string tooLong = "$$" + std::string(62, 'T');
    const std::string farTooLong(255, 'F');
    Load(mCampaign, "[QV_0]\nNAME " + tooLong + "\nVALUE 1\n[QV_1]\nNAME " + farTooLong +
                        "\nVALUE 2\n[QV_2]\nVALUE 3\n[QV_3]\nNAME $$" + longest.substr(2) +
                        "\nVALUE 4\n[QV_4]\nNAME after\nVALUE 5\n");
    EXPECT_EQ(mCampaign.FindVariable(tooLong.c_str(), false), nullptr);
    // Here $$ and 61 letters make exactly 63 characters, the longest name accepted.
    EXPECT_EQ(Value(mCampaign, ("$$" + longest.substr(2)).c_str()), 4);
    EXPECT_EQ(Value(mCampaign, "after"), 5);
    // Only "after" and the 63-character name exist; none of the three refused entries left a
    // variable behind.
    EXPECT_EQ(mCampaign.mVars.NumElements(), 2u);
    EXPECT_EQ(gWarnings, "WARNING: Quest variable name " + tooLong +
                             " is too long (at most 63 characters); skipped\n"
                             "WARNING: Quest variable name " +
                             farTooLong +
                             " is too long (at most 63 characters); skipped\n"
                             "WARNING: Quest variable entry QV_2 has no name; skipped\n");
}

TEST_F(QuestVariablesDeathTest, EmptyValuesAreFatal)
{
    Set(mCampaign, "a", 0);
    // A key that is present but empty stops the program, unlike a missing key, which only skips
    // the entry or leaves the value 0. The death runs in a child process, so mCampaign is
    // unchanged for the next check.
    EXPECT_DEATH(Load(mCampaign, "[QV_0]\nNAME\nVALUE 1\n"),
                 test::LiteralRegex("Empty string trying to find string value: NAME"));
    EXPECT_DEATH(Load(mCampaign, "[QV_0]\nNAME a\nVALUE\n"),
                 test::LiteralRegex("Empty string trying to find value: VALUE"));
}

TEST_F(QuestVariablesTest, ReportNamesUnusedUntestedAndUnalteredVariables)
{
    Set(mCampaign, "Idle", 0, 0);
    Set(mCampaign, "Both", 0, SCRIPT_USAGE_TESTED | SCRIPT_USAGE_ALTERED);
    Set(mCampaign, "OnlyTested", 0, SCRIPT_USAGE_TESTED);
    Set(mCampaign, "OnlyAltered", 0, SCRIPT_USAGE_ALTERED);
    // The report is heap text that the caller frees. It has one line for each variable at fault,
    // in order of creation; "Both" is tested and altered and gets none.
    char* report = mCampaign.CheckQuestVariables();
    ASSERT_NE(report, nullptr);
    EXPECT_STREQ(report, "QUEST:  Variable (Idle) is unused\n"
                         "QUEST:  Variable (OnlyTested) is a Prereq without being altered\n"
                         "QUEST:  Variable (OnlyAltered) is a Result without being tested\n");
    free(report);

    CScriptHelper used(nullptr, nullptr);
    Set(used, "Both", 0, SCRIPT_USAGE_TESTED | SCRIPT_USAGE_ALTERED);
    // Nothing to report gives a null pointer, not an empty text.
    EXPECT_EQ(used.CheckQuestVariables(), nullptr);
}

TEST_F(QuestVariablesDeathTest, UnknownUsageValueIsFatal)
{
    // A usage of 4 fits none of the cases the report knows, so the check stops and names the
    // variable.
    Set(mCampaign, "Odd", 0, 4);
    EXPECT_DEATH(mCampaign.CheckQuestVariables(),
                 test::LiteralRegex("Invalid Quest Variable check value for Odd"));
}

TEST_F(QuestVariablesTest, QuestTextCreatesItsVariables)
{
    // Neither name was declared, so parsing creates both with 0. Executing then gives Chain1 = 0 +
    // (0 - 5) = -5, which the test below expects.
    TScriptExpression result = mCampaign.ParseAssignment("Chain1 += Gold - 5");
    TScriptExpression prereq = mCampaign.ParseTest("chain1 == -5");
    // Counted before anything runs: parsing alone made the two variables, and chain1 found the
    // existing Chain1.
    EXPECT_EQ(mCampaign.mVars.NumElements(), 2u);
    mCampaign.Execute(result);
    EXPECT_TRUE(mCampaign.Test(prereq));
}
} // namespace
