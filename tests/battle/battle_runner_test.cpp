// The headless battle runner on the bundled data: its three bundled battles print the recorded
// lines in every run and in every process, two runs agree on the state checksum after every tick,
// the default battle is fought out to a winner from the deployment areas with its missile troops
// firing and hitting and men of both sides falling to blows, every troop that shoots has shot
// sounds of the effects list, scripts that cannot be used are refused with their line, and the
// program itself.
//
// default_battle.txt, rally_battle.txt, river_battle.txt and relief_battle.txt hold the lines of
// the bundled battles "DATA\BATTLESIM\DEFAULT.TXT", "RALLY.TXT", "RIVER.TXT" and "RELIEF.TXT" (a
// battle with a mission script). A change of the battle model or of
// the bundled troops that changes a battle is recorded by running tools/battlesim/battlesim from
// the data folder with the script into its file; the Release and the clang builds compare their
// own runs with the same files (tools/battlesim).
#include "battle/battle_squad.h"
#include "battle_runner.h"
#include "common/test_support.h"
#include "gamedata/side_data.h"
#include "gamedata/squad_template.h"
#include "headless_data.h"
#include "headless_suite.h"
#include "kernel/string_stuff.h"
#include "kernel/tweak.h"
#include "map_landscapes.h"
#include "platform/win32/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string gData = VANDRE_DATA_DIR;

struct TRecordedBattle
{
    const char* script;
    const char* recorded;
    const char* end;     // how its last line begins
    const char* showing; // a line it must print
};

const TRecordedBattle BATTLES[] = {
    {"DATA\\BATTLESIM\\DEFAULT.TXT", "default_battle.txt", "end 6354 winner 1 ", " event routed "},
    {"DATA\\BATTLESIM\\RALLY.TXT", "rally_battle.txt", "end 3958 winner 1 ", " state rallied "},
    {"DATA\\BATTLESIM\\RIVER.TXT", "river_battle.txt", "end 3000 winner none ", " event left-map "},
    {"DATA\\BATTLESIM\\RELIEF.TXT", "relief_battle.txt", "end 3602 winner 0 ", " mission "},
};

// The least men each side of the default battle loses to blows.
constexpr u32 MIN_MELEE_DEATHS = 20;

// A placed squad as the runner's lines name it: side and army squad.
std::string SquadName(const TScriptSquad& placed)
{
    return std::to_string(placed.side) + "." + std::to_string(placed.armySquad);
}

std::string Recorded(const TRecordedBattle& battle)
{
    return test::ReadWholeFile(std::string(VANDRE_TEST_SOURCE_DIR) + "/" + battle.recorded);
}

class BattleRunnerTest : public test::HeadlessDataTest
{
protected:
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
};

class RecordedBattleTest : public BattleRunnerTest,
                           public ::testing::WithParamInterface<TRecordedBattle>
{
};

TEST_P(RecordedBattleTest, PrintsTheRecordedLines)
{
    const std::string lines = RunBattleScript(GetParam().script);
    EXPECT_EQ(lines, Recorded(GetParam()));
    EXPECT_NE(lines.find(std::string("\n") + GetParam().end), std::string::npos) << lines;
    EXPECT_NE(lines.find(GetParam().showing), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bundled, RecordedBattleTest, ::testing::ValuesIn(BATTLES));

TEST_F(BattleRunnerTest, TheDefaultBattlePrintsTheRecordedLinesWithTheNearSearchesFourLanesWide)
{
    // Where the processor has AVX2 the recorded lines come from the eight-lane searches; the
    // four-lane ones must find the same men in the same order.
    gNearWideLanes = false;
    const std::string lines = RunBattleScript(BATTLES[0].script);
    gNearWideLanes = true;
    EXPECT_EQ(lines, Recorded(BATTLES[0]));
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

TEST_F(BattleRunnerTest, TheDefaultBattleIsFoughtOutFromTheDeploymentAreas)
{
    CBattleRunner runner(DEFAULT_BATTLE_SCRIPT);
    const CBattleMap& map = runner.Map();
    const TMapRecipe* recipe = nullptr;
    for (int i = 0; i < gMapRecipeCount; ++i)
    {
        recipe = runner.Script().map == gMapRecipes[i].name ? &gMapRecipes[i] : recipe;
    }
    ASSERT_NE(recipe, nullptr);
    const auto land = recipe->make(recipe->width, recipe->height, recipe->seed);
    for (const TScriptSquad& squad : runner.Script().squads)
    {
        EXPECT_TRUE(land->Deployment(int(squad.side)).Contains(squad.tileX, squad.tileY))
            << "squad " << squad.side << "." << squad.armySquad << " on " << squad.tileX << ", "
            << squad.tileY << " of " << map.mName;
    }
    u32 kills[2] = {};
    u32 routs = 0;
    u32 winner = NO_WINNER;
    CCombat& combat = runner.Combat();
    std::map<std::string, u32> shots;
    // Kills of a squad in ticks that it began and ended with no attacker: no man of it can have
    // fought man to man, so its missiles or blasts made them.
    std::map<const CBattleSquad*, u32> missileKills;
    bool more = true;
    while (more)
    {
        std::map<const CBattleSquad*, u32> before;
        for (u32 side = 0; side < 2; ++side)
        {
            for (u32 i = 0; i < combat.mSquadCount[side]; ++i)
            {
                const CBattleSquad* squad = combat.mSquad[side][i];
                if (squad->GetAttackerCount() == 0)
                {
                    before[squad] = squad->mKills;
                }
            }
        }
        more = runner.Tick(
            [&](const std::string& line)
            {
                std::istringstream words(line);
                std::string tick, event, kind, squadWord, squad;
                words >> tick >> event >> kind >> squadWord >> squad;
                if (event != "event" || squad.empty())
                {
                    return;
                }
                kills[squad[0] == '1' ? 1 : 0] += kind == "killed" ? 1 : 0;
                routs += kind == "routed" ? 1 : 0;
                shots[squad] += kind == "shot" ? 1 : 0;
            });
        for (const auto& [squad, earlier] : before)
        {
            if (squad->GetAttackerCount() == 0)
            {
                missileKills[squad] += squad->mKills - earlier;
            }
        }
    }
    winner = combat.mWinner;
    // The archers, crossbowmen and artillery of both sides fire, and hit.
    std::set<std::string> shooting;
    for (const TScriptSquad& placed : runner.Script().squads)
    {
        const CBattleSquad* squad = runner.Squad(placed.side, placed.armySquad);
        const CSquadTemplate* troop = squad->GetTemplate();
        if (!troop->mCanShoot)
        {
            continue;
        }
        const std::string name = SquadName(placed);
        shooting.insert(gSideData->mSquadTypeNames[troop->mSquadType]);
        EXPECT_GT(shots[name], 0u) << troop->mAssetFileName << " " << name << " never fired";
        EXPECT_GT(missileKills[squad], 0u) << troop->mAssetFileName << " " << name << " hit nobody";
    }
    EXPECT_EQ(shooting, (std::set<std::string>{"ARCHERS", "ARTILLERY", "CROSSBOWMEN"}));
    // Both sides closed and lost men; squads broke; one side won.
    EXPECT_GT(kills[0], 50u);
    EXPECT_GT(kills[1], 50u);
    EXPECT_GE(routs, 4u);
    EXPECT_NE(winner, NO_WINNER);
    // The winner's side still stands.
    u32 standing = 0;
    for (u32 i = 0; i < runner.Combat().mSquadCount[winner]; ++i)
    {
        const CBattleSquad* squad = runner.Combat().mSquad[winner][i];
        standing += !squad->mDestroyed && !squad->IsRouted() ? 1 : 0;
    }
    EXPECT_GT(standing, 0u);
}

// The default battle comes to blows: men of both sides fall to blows in melee, not only to
// missiles. A death is a blow's when the dead man's squad counts one more loss against a squad
// in melee with it that tick; a charger's trample is marked by its event's value and left out.
TEST_F(BattleRunnerTest, TheDefaultBattleHasMeleeDeathsOnBothSides)
{
    CBattleRunner runner(DEFAULT_BATTLE_SCRIPT);
    CCombat& combat = runner.Combat();
    auto lossesInMelee = [](const CBattleSquad* squad)
    {
        u32 losses = 0;
        for (u32 slot = 0; slot < MAX_SQUAD_ATTACKERS; ++slot)
        {
            losses += squad->mAttackers[slot] != nullptr ? squad->mLossesAgainst[slot] : 0;
        }
        return losses;
    };
    u32 blows[2] = {};
    u32 deaths[2] = {};
    bool more = true;
    while (more)
    {
        std::map<std::string, u32> before;
        for (const TScriptSquad& placed : runner.Script().squads)
        {
            const std::string name = SquadName(placed);
            before[name] = lossesInMelee(runner.Squad(placed.side, placed.armySquad));
        }
        std::map<std::string, u32> killed;
        std::map<std::string, u32> trampled;
        more = runner.Tick(
            [&](const std::string& line)
            {
                std::istringstream words(line);
                std::string tick, event, kind, squadWord, squad, manWord, man, valueWord;
                u32 value = 0;
                words >> tick >> event >> kind >> squadWord >> squad >> manWord >> man >>
                    valueWord >> value;
                if (event == "event" && kind == "killed")
                {
                    ++(value == 0 ? killed : trampled)[squad];
                }
            });
        for (const TScriptSquad& placed : runner.Script().squads)
        {
            const std::string name = SquadName(placed);
            const u32 now = lossesInMelee(runner.Squad(placed.side, placed.armySquad));
            const u32 grown =
                now > before[name] + trampled[name] ? now - before[name] - trampled[name] : 0;
            blows[placed.side] += std::min(grown, killed[name]);
            deaths[placed.side] += killed[name] + trampled[name];
        }
    }
    ASSERT_NE(combat.mWinner, NO_WINNER);
    for (u32 side = 0; side < 2; ++side)
    {
        EXPECT_GE(blows[side], MIN_MELEE_DEATHS) << "side " << side << ": " << blows[side] << " of "
                                                 << deaths[side] << " deaths by blows";
    }
}

// The names of the effects list, by sample id, as the sound manager reads them.
std::vector<std::string> EffectNames()
{
    std::vector<std::string> names;
    FILE* file = WinFileOpen("DATA\\SFX.TXT", "r");
    if (file == nullptr)
    {
        return names;
    }
    char line[READ_LINE_BUFFER];
    char name[READ_LINE_BUFFER];
    while (ReadLine(file, line))
    {
        if (sscanf(line, " %1023s ", name) == 1)
        {
            names.push_back(name);
        }
    }
    fclose(file);
    return names;
}

TEST_F(BattleRunnerTest, EveryTroopThatShootsSoundsItsShotsFromTheEffectsList)
{
    const std::vector<std::string> effects = EffectNames();
    ASSERT_FALSE(effects.empty());
    u32 shooters = 0;
    for (u32 t = 0; t < gSideData->GetNumSquadTemplates(); ++t)
    {
        const CSquadTemplate* troop = gSideData->GetSquadTemplate(t);
        if (!troop->mCanShoot)
        {
            continue;
        }
        ++shooters;
        EXPECT_GT(troop->mSampleCounts[eSoundShoot], 0) << troop->mAssetFileName;
        for (u32 k = 0; k < troop->mSampleCounts[eSoundShoot]; ++k)
        {
            const u32 id = troop->mSampleIds[eSoundShoot][k];
            ASSERT_LT(id, effects.size()) << troop->mAssetFileName;
            const std::string file = "data\\sounds\\" + effects[id] + ".wav";
            EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
        }
    }
    EXPECT_GT(shooters, 5u);
}

// A script with lines changed, in a temporary folder, read as the runner reads it.
class BattleScriptTest : public BattleRunnerTest
{
protected:
    static std::string Base()
    {
        return "MAP hillpass\nSEED 1\nTICKS 10\nCHECKSUMEVERY 5\n"
               "ARMY DATA\\SKIRMISH\\ARMY0.SAV\nARMY DATA\\SKIRMISH\\ARMY2.SAV\n"
               "SQUAD 0 0 10 2 0\nSQUAD 1 0 10 24 180\n";
    }
    // The problem with a script of the text, or "" when it sets a battle up.
    std::string Problem(const std::string& text)
    {
        test::WriteWholeFile(mFolder / "script.txt", text);
        TBattleScript script;
        std::string problem;
        if (!ParseBattleScript((mFolder / "script.txt").c_str(), &script, &problem))
        {
            return problem;
        }
        CBattleRunner runner;
        return runner.SetUp(script, &problem) ? std::string() : problem;
    }
    test::TempFolder mFolder;
};

TEST_F(BattleScriptTest, AScriptThatCannotBeUsedIsRefusedWithItsLine)
{
    struct TCase
    {
        std::string text;
        std::string problem;
    };
    const TCase cases[] = {
        {Base(), ""},
        {"MAP hillpass\nSEED one\n", "line 2: SEED \"one\" is not a number"},
        {"MAP hillpass\nSEED 1\nTICKS 108001\nCHECKSUMEVERY 5\nARMY A\nARMY B\n",
         "line 3: TICKS must be from 1 to 108000"},
        {"MAP ..\\..\\hillpass\nSEED 1\nTICKS 1\nCHECKSUMEVERY 1\nARMY A\nARMY B\n",
         "line 1: the map ..\\..\\hillpass is not a plain map name"},
        {"MAP hillpass\nSEED 1\nTICKS 1\nCHECKSUMEVERY 1\nARMY ..\\SECRET.SAV\nARMY B\n",
         "line 5: the army file ..\\SECRET.SAV is not a path inside the data folder"},
        {"MAP hillpass\nSEED 1\nTICKS 1\nCHECKSUMEVERY 1\nARMY C:\\SECRET.SAV\nARMY B\n",
         "line 5: the army file C:\\SECRET.SAV is not a path inside the data folder"},
        {"MAP nowhere\nSEED 1\nTICKS 1\nCHECKSUMEVERY 1\n"
         "ARMY DATA\\SKIRMISH\\ARMY0.SAV\nARMY DATA\\SKIRMISH\\ARMY2.SAV\n",
         "there is no battle map called nowhere"},
        {Base() + "TWEAK NoSuchTweak 3\n", "line 9: no tweak is called NoSuchTweak"},
        {Base() + "ORDER 3 0 0 JUMP\n", "line 9: no order is called JUMP"},
        {Base() + "ORDER 3 0 5 RUN\n", "line 9: squad 0.5 is not in the battle"},
        {Base() + "ORDER 3 0 0 ATTACK 0 0\n", "line 9: squad 0.0 is no enemy in the battle"},
        {Base() + "ORDER 3 0 0 MOVE 200 3\n", "line 9: tile 200, 3 is off the order tiles"},
        {Base() + "SQUAD 0 0 11 2 0\n", "line 9: squad 0.0 cannot stand on tile 11, 2"},
        {Base() + "SQUAD 0 40 11 2 0\n", "line 9: side 0's army has no squad 40"},
        {Base() + "BANNER red\n", "line 9: the line BANNER is not understood"},
        {"MAP hillpass\nSEED 1\nTICKS 1\nCHECKSUMEVERY 1\nARMY DATA\\MISSING.SAV\nARMY B\n",
         "line 5: the army file DATA\\MISSING.SAV cannot be read"},
    };
    for (const TCase& rules : cases)
    {
        const std::string problem = Problem(rules.text);
        if (rules.problem.empty())
        {
            EXPECT_EQ(problem, "") << rules.text;
        }
        else
        {
            EXPECT_NE(problem.find(rules.problem), std::string::npos)
                << problem << "\n  expected: " << rules.problem;
        }
    }
    // A damaged army file is named with what is wrong with it (it is read before the map).
    test::ScopedWorkingFolder inside(mFolder.Path());
    test::WriteWholeFile(mFolder / "damaged.sav", "[ARMY]\nSQUADCOUNT many\n");
    const std::string problem = Problem("MAP hillpass\nSEED 1\nTICKS 1\nCHECKSUMEVERY 1\n"
                                        "ARMY damaged.sav\nARMY damaged.sav\n");
    EXPECT_NE(problem.find("line 5: the army file damaged.sav "), std::string::npos) << problem;
    EXPECT_EQ(problem.find("cannot be read"), std::string::npos) << problem;
}

TEST_F(BattleScriptTest, AnOrderAfterTheLastTickIsWarnedAboutAndNeverGiven)
{
    test::WriteWholeFile(mFolder / "script.txt", Base() + "ORDER 10 0 0 RUN\nORDER 9 0 0 RUN\n");
    TBattleScript script;
    std::string problem;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ParseBattleScript((mFolder / "script.txt").c_str(), &script, &problem));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("line 9: the order at tick 10 comes after the last tick, 9, and is "
                            "never given"),
              std::string::npos)
        << warnings;
    EXPECT_EQ(warnings.find("line 10"), std::string::npos) << warnings;
}

TEST_F(BattleScriptTest, AScriptsTweaksHoldForItsBattleOnly)
{
    const int before = gTweaks[eTweakRallyLimit];
    test::WriteWholeFile(mFolder / "script.txt", Base() + "TWEAK rallylimit 12\n");
    {
        CBattleRunner runner((mFolder / "script.txt").c_str());
        EXPECT_EQ(gTweaks[eTweakRallyLimit], 12);
    }
    EXPECT_EQ(gTweaks[eTweakRallyLimit], before);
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

// Runs the program itself in a folder and reads what it prints on each stream.
struct TProgramRun
{
    std::string out;
    std::string err;
    int status = -1;
};

class BattleRunnerProcess
{
public:
    BattleRunnerProcess(const std::string& folder, const std::string& arguments)
    {
        const std::string command = "cd '" + folder + "' && '" BATTLESIM_PROGRAM "' " + arguments +
                                    " 2>'" + (mErr / "err.txt") + "'";
        mPipe = popen(command.c_str(), "r");
    }
    ~BattleRunnerProcess()
    {
        if (mPipe != nullptr)
        {
            pclose(mPipe);
        }
    }
    TProgramRun Read()
    {
        TProgramRun run;
        char buffer[4096];
        size_t count;
        while (mPipe != nullptr && (count = fread(buffer, 1, sizeof(buffer), mPipe)) > 0)
        {
            run.out.append(buffer, count);
        }
        run.status = mPipe != nullptr ? pclose(mPipe) : -1;
        mPipe = nullptr;
        run.err = test::ReadWholeFile(mErr / "err.txt");
        return run;
    }

private:
    test::TempFolder mErr;
    FILE* mPipe;
};

class RecordedProcessTest : public ::testing::TestWithParam<TRecordedBattle>
{
};

TEST_P(RecordedProcessTest, TwoProcessesPrintTheRecordedLinesAndOnlyThem)
{
    const std::string script = std::string("'") + GetParam().script + "'";
    BattleRunnerProcess first(gData, script);
    BattleRunnerProcess second(gData, script);
    const TProgramRun a = first.Read();
    const TProgramRun b = second.Read();
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, Recorded(GetParam()));
    // What the engine says while it starts goes to the error stream.
    EXPECT_NE(a.err.find("VoxtarInitStart"), std::string::npos) << a.err;
}

INSTANTIATE_TEST_SUITE_P(Bundled, RecordedProcessTest, ::testing::ValuesIn(BATTLES));

TEST(BattleRunnerProgram, HelpPrintsTheUsage)
{
    const TProgramRun run = BattleRunnerProcess(gData, "--help").Read();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: battlesim [battle script]\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("from the data folder"), std::string::npos) << run.out;
}

TEST(BattleRunnerProgram, OutsideTheDataFolderItSaysWhereToRunIt)
{
    test::TempFolder elsewhere;
    const TProgramRun run = BattleRunnerProcess(elsewhere.Path(), "").Read();
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("run battlesim from the data folder"), std::string::npos) << run.err;
}
} // namespace
