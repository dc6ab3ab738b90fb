// Mission scripts in the headless battle runner and the bundled battle scripts: the runner reads
// a MISSION line and PLACED squads and refuses a mission it cannot use; the bundled relief battle
// brings its waves of reinforcements in order and ends at its EndMission; every scenario's battle
// script of the bundled campaigns compiles and runs on a battle.
#include "battle_runner.h"
#include "common/test_support.h"
#include "headless_suite.h"
#include "script_function_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
const std::string gData = VANDRE_DATA_DIR;

class MissionRunnerTest : public test::HeadlessDataTest
{
protected:
    // A runner script of the relief battle's map and armies with the lines given after them.
    std::string WriteScript(const std::string& rest)
    {
        const std::string path = mFolder / "battle.txt";
        test::WriteWholeFile(path,
                             "MAP riverford\nSEED 5\nTICKS 90\nCHECKSUMEVERY 30\n"
                             "ARMY DATA\\SKIRMISH\\ARMY0.SAV\nARMY DATA\\SKIRMISH\\ARMY2.SAV\n" +
                                 rest);
        return path;
    }

    test::TempFolder mFolder;
};

// The lines of a run that contain the text, in order.
std::vector<std::string> LinesWith(const std::string& lines, const std::string& text)
{
    std::vector<std::string> found;
    size_t start = 0;
    while (start < lines.size())
    {
        const size_t end = lines.find('\n', start);
        const std::string line = lines.substr(start, end - start);
        if (line.find(text) != std::string::npos)
        {
            found.push_back(line);
        }
        start = end == std::string::npos ? lines.size() : end + 1;
    }
    return found;
}

TEST_F(MissionRunnerTest, ReadsTheMissionAndThePlacedSquads)
{
    TBattleScript script;
    std::string problem;
    ASSERT_TRUE(ParseBattleScript(WriteScript("SQUAD 0 0 11 5 0\nSQUAD 1 0 11 20 180 PLACED\n"
                                              "MISSION DATA\\BATTLESIM\\RELIEF.BSF\n")
                                      .c_str(),
                                  &script, &problem))
        << problem;
    EXPECT_EQ(script.mission, "DATA\\BATTLESIM\\RELIEF.BSF");
    EXPECT_EQ(script.missionLine, 9u);
    ASSERT_EQ(script.squads.size(), 2u);
    EXPECT_FALSE(script.squads[0].placed);
    EXPECT_TRUE(script.squads[1].placed);
    CBattleRunner runner;
    ASSERT_TRUE(runner.SetUp(script, &problem)) << problem;
    EXPECT_TRUE(runner.Squad(1, 0)->mPlacedByScenario);
    EXPECT_FALSE(runner.Squad(0, 0)->mPlacedByScenario);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(1000), runner.Squad(1, 0));
}

TEST_F(MissionRunnerTest, AMissionItCannotUseIsRefusedWithItsLine)
{
    const struct
    {
        const char* lines;
        const char* problem;
    } cases[] = {
        {"SQUAD 0 0 11 5 0\nMISSION ..\\outside.bsf\n",
         "line 8: the mission script ..\\outside.bsf is not a path inside the data folder"},
        {"SQUAD 0 0 11 5 0\nMISSION DATA\\BATTLESIM\\NONE.BSF\n",
         "line 8: the mission script DATA\\BATTLESIM\\NONE.BSF cannot be read"},
        {"MISSION DATA\\BATTLESIM\\RELIEF.BSF\nMISSION DATA\\BATTLESIM\\RELIEF.BSF\n",
         "line 8: the line MISSION is not understood"},
    };
    for (const auto& c : cases)
    {
        TBattleScript script;
        std::string problem;
        if (ParseBattleScript(WriteScript(c.lines).c_str(), &script, &problem))
        {
            CBattleRunner runner;
            EXPECT_FALSE(runner.SetUp(script, &problem)) << c.lines;
        }
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// The lines of the relief battle as recorded; the runner tests check that every run prints them.
TEST(ReliefBattle, TheWavesComeInTurnAndTheMissionEndsTheBattle)
{
    const std::string lines =
        test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) + "/relief_battle.txt");
    const std::vector<std::string> mission = LinesWith(lines, " mission ");
    ASSERT_GE(mission.size(), 4u) << lines;
    EXPECT_EQ(mission[0], "1 mission MoveCamera 13 12 60 90");
    EXPECT_NE(mission[1].find(" mission ShowEffect DUSTCLOUD 0 0 0 squad 104"), std::string::npos)
        << "the second wave sets out";
    EXPECT_NE(mission[2].find(" mission MoveCamera 13 20 50 60"), std::string::npos)
        << "the last wave sets out";
    EXPECT_LT(std::stoul(mission[1]), std::stoul(mission[2])) << "the waves come in turn";
    EXPECT_NE(mission.back().find(" mission RewardSetWon 0 1"), std::string::npos)
        << "the relief came in time";
    const std::vector<std::string> end = LinesWith(lines, "end ");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end[0].find(" winner 0 "), std::string::npos) << end[0];
    const u32 endTick = u32(std::stoul(end[0].substr(4)));
    EXPECT_LT(endTick, 9000u) << "ended by the mission, not by the last tick";
    EXPECT_EQ(mission.back().substr(0, mission.back().find(' ')), std::to_string(endTick - 1))
        << "at the tick after the relief came";
}

// Every scenario battle script of the bundled campaigns on a small battle of five squads on each
// side, the scenario's own and the player's.
class CampaignScriptTest : public test::ScriptFunctionTest
{
};

TEST_F(CampaignScriptTest, EveryScenarioScriptCompilesAndRuns)
{
    for (u32 i = 0; i < 5; ++i)
    {
        AddSquad(0, {s32(i) * 2, 1});
        AddSquad(1, {s32(i) * 2, 8})->mPlacedByScenario = true;
    }
    InstallViewHooks();
    u32 scripts = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(gData + "/data/campaigns"))
    {
        if (entry.path().extension() != ".BSF")
        {
            continue;
        }
        ++scripts;
        std::unique_ptr<CScript> script(
            LoadScriptFile(entry.path().c_str(), &mHandler, nullptr, false));
        ASSERT_NE(script, nullptr) << entry.path();
        for (s32 tick = 0; tick < 120; ++tick)
        {
            mCombat->Update();
            RunAt(*script, tick);
        }
    }
    EXPECT_GE(scripts, 9u);
}
} // namespace
