// The headless battle runner on the bundled data: its default battle prints the recorded lines
// in every run and in every process, and two runs agree on the state checksum after every tick.
//
// default_battle.txt holds the lines of the default battle. A change of the battle model that
// changes the battle is recorded by running tools/battlesim/battlesim from the data folder into
// that file; the Release build compares its own run with the same file (tools/battlesim).
#include "battle/battle_squad.h"
#include "battle_runner.h"
#include "common/test_support.h"
#include "headless_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string gData = VANDRE_DATA_DIR;

class BattleRunnerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sWorking = new test::ScopedWorkingFolder(gData);
        sData = new CHeadlessData();
    }
    static void TearDownTestSuite()
    {
        delete sData;
        sData = nullptr;
        delete sWorking;
        sWorking = nullptr;
    }

    static std::string Recorded()
    {
        return test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) + "/default_battle.txt");
    }

    // The checksum after each of the first ticks of the default battle.
    static std::vector<u64> TickChecksums(u32 ticks)
    {
        CBattleRunner runner(DEFAULT_BATTLE_SCRIPT);
        std::vector<u64> checksums;
        for (u32 i = 0; i < ticks && runner.Tick([](const std::string&) {}); ++i)
        {
            checksums.push_back(runner.Combat().GetStateChecksum());
        }
        return checksums;
    }

    static test::ScopedWorkingFolder* sWorking;
    static CHeadlessData* sData;
};

test::ScopedWorkingFolder* BattleRunnerTest::sWorking = nullptr;
CHeadlessData* BattleRunnerTest::sData = nullptr;

TEST_F(BattleRunnerTest, DefaultBattlePrintsTheRecordedLines)
{
    const std::string lines = RunBattleScript(DEFAULT_BATTLE_SCRIPT);
    EXPECT_EQ(lines, Recorded());
    EXPECT_EQ(lines.rfind("battle hillpass seed 21825 squads 8 7\n", 0), 0u) << lines;
    EXPECT_NE(lines.find("\nend 1500 winner none checksum "), std::string::npos) << lines;
}

TEST_F(BattleRunnerTest, TwoRunsAgreeAfterEveryTick)
{
    const std::vector<u64> first = TickChecksums(400);
    const std::vector<u64> second = TickChecksums(400);
    ASSERT_EQ(first.size(), 400u);
    EXPECT_EQ(first, second);
    // The state moves: nearly every tick has a checksum of its own.
    EXPECT_GT(std::set<u64>(first.begin(), first.end()).size(), 390u);
}

TEST_F(BattleRunnerTest, TheBattleMovesItsSquadsThroughThePassAndIntoMelee)
{
    CBattleRunner runner(DEFAULT_BATTLE_SCRIPT);
    while (runner.Tick([](const std::string&) {}))
    {
    }
    // Side 0's third squad went down through the pass; side 1's second came up to meet it.
    const CBattleSquad* down = runner.Squad(0, 2);
    const CBattleSquad* up = runner.Squad(1, 1);
    EXPECT_GE(down->mCurrentTile.y, 11);
    EXPECT_LE(up->mCurrentTile.y, 13);
    u32 inMelee = 0;
    for (u32 side = 0; side < 2; ++side)
    {
        for (u32 i = 0; i < runner.Combat().mSquadCount[side]; ++i)
        {
            inMelee += runner.Combat().mSquad[side][i]->IsInMelee() ? 1 : 0;
        }
    }
    EXPECT_GE(inMelee, 2u);
}

// Runs the program itself from the data folder and reads what it prints.
class BattleRunnerProcess
{
public:
    BattleRunnerProcess()
    {
        const std::string command = "cd '" + gData + "' && '" BATTLESIM_PROGRAM "' 2>/dev/null";
        mPipe = popen(command.c_str(), "r");
    }
    ~BattleRunnerProcess()
    {
        if (mPipe != nullptr)
        {
            pclose(mPipe);
        }
    }
    // Everything printed, and whether the program ended well.
    std::string Read(int* status)
    {
        std::string text;
        char buffer[4096];
        size_t count;
        while (mPipe != nullptr && (count = fread(buffer, 1, sizeof(buffer), mPipe)) > 0)
        {
            text.append(buffer, count);
        }
        *status = mPipe != nullptr ? pclose(mPipe) : -1;
        mPipe = nullptr;
        return text;
    }

private:
    FILE* mPipe;
};

TEST(BattleRunnerProgram, TwoProcessesPrintTheRecordedLines)
{
    BattleRunnerProcess first;
    BattleRunnerProcess second;
    int firstStatus = -1;
    int secondStatus = -1;
    const std::string a = first.Read(&firstStatus);
    const std::string b = second.Read(&secondStatus);
    EXPECT_EQ(firstStatus, 0);
    EXPECT_EQ(secondStatus, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) + "/default_battle.txt"));
}

TEST(BattleScriptDeathTest, AnOrderThatIsNotKnownStopsWithItsLine)
{
    test::TempFolder folder;
    test::WriteWholeFile(folder / "script.txt",
                         "MAP hillpass\nSEED 1\nTICKS 10\nCHECKSUMEVERY 5\nARMY A\nARMY B\n"
                         "SQUAD 0 0 1 1 0\nORDER 3 0 0 JUMP\n");
    TBattleScript script;
    EXPECT_DEATH(ReadBattleScript((folder / "script.txt").c_str(), &script),
                 "line 8: no order is called JUMP");
}

TEST(BattleScript, ReadsSquadsAndOrdersInFileOrder)
{
    test::TempFolder folder;
    test::WriteWholeFile(folder / "script.txt",
                         "MAP riverford\nSEED 7\nTICKS 90\nCHECKSUMEVERY 30\n"
                         "ARMY DATA\\ONE.SAV\nARMY DATA\\TWO.SAV\n"
                         "SQUAD 1 3 4 20 180\nSQUAD 0 0 5 2 0\n"
                         "ORDER 30 1 3 ATTACK 0 0\nORDER 0 0 0 MOVE 5 9 2\nORDER 60 0 0 RUN\n");
    TBattleScript script;
    ReadBattleScript((folder / "script.txt").c_str(), &script);
    EXPECT_EQ(script.map, "riverford");
    EXPECT_EQ(script.seed, 7u);
    EXPECT_EQ(script.armies[1], "DATA\\TWO.SAV");
    ASSERT_EQ(script.squads.size(), 2u);
    EXPECT_EQ(script.squads[0].armySquad, 3u);
    EXPECT_EQ(script.squads[0].facing, 180.0f);
    ASSERT_EQ(script.orders.size(), 3u);
    EXPECT_EQ(script.orders[0].kind, eScriptAttack);
    EXPECT_EQ(script.orders[1].kind, eScriptMove);
    EXPECT_EQ(script.orders[1].shape, 2u);
    EXPECT_EQ(script.orders[1].line, 10u);
    EXPECT_EQ(script.orders[2].kind, eScriptRun);
}
} // namespace
