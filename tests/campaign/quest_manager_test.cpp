// Quests and the quest manager: a small campaign whose quests open one another through their
// prerequisites and results (the campaign variables of the script helper), a chain, a repeatable
// quest, won and lost battles, the end of the campaign with its army reset; the quest state of a
// save; the flags of the quest files; and every fault of a quest file stopping the program with
// the quest and the file named.
#include "campaign/game_data.h"
#include "campaign/quest_manager.h"
#include "campaign_fixture.h"
#include "kernel/parser_file.h"
#include "kernel/script_helper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The manager takes the folder as a path with backslashes, while the fixture's write helpers take
// just the name "@march". Both must name the same campaign, or Make() would not find the files the
// fixture wrote. The death test for a broken chunk expects this spelling in front of
// "\quest1.txt".
constexpr const char* FOLDER = "data\\campaigns\\@march";

// Scouting opens the ford; the ford is a chain of two battles; while the ford is not taken the
// army may retreat; the village feeds the army three times; taking the ford twice opens the
// last battle, which ends the campaign and hands the army over to its veterans.
constexpr const char* QUESTS = "TUTORIAL\n"
                               "[WELCOME]\n"
                               "STRING IDS_WELCOME\n"
                               "AREA 1\n"
                               "RESULT Scouted = 1\n"
                               "[FORD_0]\n"
                               "CHAIN\n"
                               "STRING IDS_FORD\n"
                               "AREA 2\n"
                               "BATTLE ford_clash\n"
                               "POST0\n"
                               "PRE Scouted == 1\n"
                               "RESULT FordTaken = 1\n"
                               "RESULT Pay += 100\n"
                               "[FORD_1]\n"
                               "STRING IDS_FORD_AGAIN\n"
                               "AREA 2\n"
                               "BATTLE ford_hold\n"
                               "BATTLE ford_hold_night\n"
                               "POST1 true\n"
                               "RESULT FordTaken ++\n"
                               "[RETREAT]\n"
                               "STRING IDS_RETREAT\n"
                               "AREA 2\n"
                               "PRE FordTaken == 0\n"
                               "PRE Scouted == 1\n"
                               "[VILLAGE]\n"
                               "STRING IDS_VILLAGE\n"
                               "AREA 3\n"
                               "REPEATABLE\n"
                               "PRE Supplies < 3\n"
                               "RESULT Supplies += 1\n"
                               "[LAST_STAND]\n"
                               "STRING IDS_LAST\n"
                               "AREA 4\n"
                               "BATTLE last_stand\n"
                               "MOVIE finale\n"
                               "PRE FordTaken >= 2\n"
                               "ENDCAMPAIGN\n"
                               "ENDCAMPAIGNSIDE 2\n"
                               "GOLD 500\n"
                               "RESETARMY veterans.sav\n";
// The names the campaign declares. Two of them are here to draw a warning: NeverUsed is in no PRE
// or RESULT line, and Pay is raised by FORD_0 while no PRE reads it. Adding a test of Pay to
// QUESTS would break the check of the log.
constexpr const char* VARIABLES = "Scouted\nFordTaken\nSupplies\nPay\nNeverUsed / a note\n";

// Kept at namespace scope because the hook's lambda captures nothing and so can reach no member of
// the fixture.
u32 gArmyResets = 0;

// Writes the campaign's files before the body of a test runs but builds no manager. A test can
// therefore replace or add files first and then call Make(), which reads whatever is on disk at
// that moment.
class QuestTest : public test::CampaignTest
{
protected:
    QuestTest() { WriteQuests("@march", QUESTS, VARIABLES); }
    // The record given to WatchArmyResets is a local of the test body and is gone by now. Without
    // clearing the pointer and the hook, the next test would start with a dangling record.
    ~QuestTest() override
    {
        gGameData = nullptr;
        gArmyResetHook = nullptr;
    }

    std::unique_ptr<CQuestManager> Make() { return std::make_unique<CQuestManager>(FOLDER); }
    // Makes the record the game's, counting the army resets the quests make.
    static void WatchArmyResets(CGameData* record)
    {
        gGameData = record;
        // The counter outlives a test, so it must start from zero here for the checks of 0 and 1
        // resets to hold in whatever order the tests run.
        gArmyResets = 0;
        gArmyResetHook = []() { ++gArmyResets; };
    }
    static s32 Value(CQuestManager& quests, const char* name)
    {
        // A value no quest sets. If GetVariable reported success without writing a value, the
        // comparison in the caller would fail on -99 instead of passing by chance.
        s32 value = -99;
        EXPECT_TRUE(quests.GetVariable(name, &value)) << name;
        return value;
    }
    // Turns the offered quests into names in the order the manager lists them, so that a
    // comparison checks the order as well as the choice.
    static std::vector<std::string> Available(CQuestManager& quests, s32 area)
    {
        KernelArray<CQuest*> list;
        // A stale entry put in on purpose: GetAvailableQuests has to empty the list before filling
        // it. If it only appended, the loop below would read mName through this null pointer.
        list.Add(nullptr);
        quests.GetAvailableQuests(area, &list);
        std::vector<std::string> names;
        for (u32 i = 0; i < list.NumElements(); ++i)
        {
            names.push_back(list[i]->mName);
        }
        return names;
    }
    using Names = std::vector<std::string>;
};

TEST_F(QuestTest, EveryKeyOfAQuestIsRead)
{
    std::unique_ptr<CQuestManager> quests = Make();
    // The chunks in QUESTS are numbered from 1 in file order, so LAST_STAND, the sixth, has id 6.
    // It is looked up in small letters to show that the case of a name does not matter.
    ASSERT_EQ(quests->mQuests.NumElements(), 6u);
    const CQuest* last = quests->FindQuest("last_stand");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mId, 6);
    EXPECT_STREQ(last->mTextId, "IDS_LAST");
    EXPECT_EQ(last->mArea, 4);
    EXPECT_STREQ(last->mBattles[0], "last_stand");
    EXPECT_EQ(last->BattleCount(), 1u);
    EXPECT_STREQ(last->mMovie, "finale");
    EXPECT_EQ(last->mEndCampaignSide, 2) << "ENDCAMPAIGNSIDE overrides ENDCAMPAIGN";
    EXPECT_EQ(last->mGold, 500);
    EXPECT_STREQ(last->mResetArmy, "veterans.sav");
    const CQuest* ford = quests->FindQuest("FORD_1");
    EXPECT_EQ(ford->BattleCount(), 2u);
    // The digit after POST is the index of a battle in the quest. FORD_1 has two battles and only
    // POST1, so entry 0 stays 0. FORD_0 writes POST0 with no value at all, and that counts as true
    // just like "POST1 true".
    EXPECT_EQ(ford->mPostBattle[0], 0);
    EXPECT_EQ(ford->mPostBattle[1], 1) << "POST1 follows the second battle";
    EXPECT_EQ(quests->FindQuest("FORD_0")->mPostBattle[0], 1);
    EXPECT_STREQ(quests->FindQuest("WELCOME")->mMovie, "IDS_WELCOME") << "MOVIE defaults";
    EXPECT_EQ(quests->FindQuest("VILLAGE")->mRepeatable, 1);
    EXPECT_EQ(quests->mTutorial, 1);
    EXPECT_EQ(quests->mForceLosses, 0);
    EXPECT_EQ(quests->FindQuest("nothing"), nullptr);
}

// Only FORD_0 carries the CHAIN key; FORD_1 joins through its name. Chain indices start at 1,
// which leaves 0 for a quest outside any chain such as RETREAT. The step is the number at the end
// of the name plus one, so FORD_1 is step 2.
TEST_F(QuestTest, TheChainIsNumberedAndItsVariableStartsAtOne)
{
    std::unique_ptr<CQuestManager> quests = Make();
    const CQuest* first = quests->FindQuest("FORD_0");
    const CQuest* second = quests->FindQuest("FORD_1");
    EXPECT_EQ(first->mChainIndex, 1);
    EXPECT_EQ(second->mChainIndex, 1);
    EXPECT_EQ(first->mChainStep, 1);
    EXPECT_EQ(second->mChainStep, 2);
    EXPECT_EQ(quests->FindQuest("RETREAT")->mChainIndex, 0);
    // The manager makes this variable itself, and its value is the step now open. At 1 it lets
    // FORD_0 through and holds FORD_1 back. It is in no variables file, yet it must not show up
    // among the warnings checked below.
    EXPECT_EQ(Value(*quests, "$CHAIN_1"), 1);
    EXPECT_EQ(Value(*quests, ENDED_CAMPAIGN_VARIABLE), 0);
    EXPECT_TRUE(mLog.Has("CHAIN: FORD_0 length = 2"));
    EXPECT_TRUE(mLog.Has("QUEST WARNINGS:"));
    EXPECT_TRUE(mLog.Has("Variable (NEVERUSED) is unused"));
    EXPECT_TRUE(mLog.Has("Variable (Pay) is a Result without being tested"));
    EXPECT_FALSE(mLog.Has("$CHAIN_1"));
}

// Plays the campaign through CompleteQuest alone and checks after each step what the areas show.
// The checks depend on one another: every completed quest changes the variables that the following
// expectations rest on.
TEST_F(QuestTest, QuestsOpenOneAnotherAsTheCampaignGoesOn)
{
    std::unique_ptr<CQuestManager> quests = Make();
    // WELCOME has no battle, so it raises the info flag and not the battle flag. The unseen flag
    // goes with it until mSeen is set, and both go once the quest is completed.
    EXPECT_EQ(quests->GetAreaFlags(1), AREA_QUEST_INFO | AREA_QUEST_INFO_UNSEEN);
    EXPECT_EQ(quests->GetAreaFlags(2), 0u) << "the ford waits for the scouts";
    EXPECT_EQ(quests->GetAreaFlags(9), 0u);

    // The player reads the welcome: it is seen, then completed.
    CQuest* welcome = quests->FindQuest("WELCOME");
    welcome->mSeen = 1;
    EXPECT_EQ(quests->GetAreaFlags(1), AREA_QUEST_INFO);
    EXPECT_EQ(quests->CompleteQuest(welcome), END_CAMPAIGN_NONE);
    EXPECT_EQ(welcome->mCompleted, 1);
    EXPECT_EQ(Value(*quests, "Scouted"), 1);
    EXPECT_EQ(quests->GetAreaFlags(1), 0u);
    // Scouted is now 1, which opens two quests in area 2. RETREAT has no battle and gives the two
    // info flags, FORD_0 has one and gives the two battle flags; the area shows them joined.
    EXPECT_EQ(quests->GetAreaFlags(2), AREA_QUEST_INFO | AREA_QUEST_INFO_UNSEEN |
                                           AREA_QUEST_BATTLE | AREA_QUEST_BATTLE_UNSEEN);
    EXPECT_EQ(Available(*quests, 2), (Names{"RETREAT", "FORD_0"})) << "quests without a battle "
                                                                      "come first";

    // The ford's first battle is lost: nothing of the quest happens and it is offered again.
    EXPECT_EQ(Value(*quests, "FordTaken"), 0);
    EXPECT_EQ(Available(*quests, 2), (Names{"RETREAT", "FORD_0"}));

    // Then it is won: its results run, the chain moves on, the retreat is no longer offered.
    EXPECT_EQ(quests->CompleteQuest(quests->FindQuest("FORD_0")), END_CAMPAIGN_NONE);
    // FORD_0 sets FordTaken to 1 and raises Pay from 0 to 100, and the chain goes from step 1 to
    // 2. RETREAT asks for FordTaken == 0 and drops out, while FORD_1, which has no PRE of its own,
    // opens through its step.
    EXPECT_EQ(Value(*quests, "FordTaken"), 1);
    EXPECT_EQ(Value(*quests, "Pay"), 100);
    EXPECT_EQ(Value(*quests, "$CHAIN_1"), 2);
    EXPECT_EQ(Available(*quests, 2), (Names{"FORD_1"}));
    EXPECT_EQ(quests->GetAreaFlags(4), 0u);
    quests->CompleteQuest(quests->FindQuest("FORD_1"));
    // FORD_1 raises FordTaken from 1 to 2, which meets LAST_STAND's prerequisite of at least 2.
    // The chain variable moves on to 3 although there is no third step, so area 2 has nothing left
    // to offer.
    EXPECT_EQ(Value(*quests, "$CHAIN_1"), 3);
    EXPECT_EQ(Available(*quests, 2), Names{});
    EXPECT_EQ(Available(*quests, 4), (Names{"LAST_STAND"}));
    EXPECT_FALSE(quests->HasCampaignEnded());
}

TEST_F(QuestTest, ARepeatableQuestIsOfferedWhileItsPrerequisitesHold)
{
    std::unique_ptr<CQuestManager> quests = Make();
    CQuest* village = quests->FindQuest("VILLAGE");
    // Supplies is 0, 1 and 2 before the three visits, so "Supplies < 3" holds each time; after the
    // third it is 3 and the village closes. The prerequisite is what ends the offer, since
    // mCompleted stays 0 for a repeatable quest.
    for (s32 visit = 1; visit <= 3; ++visit)
    {
        ASSERT_EQ(Available(*quests, 3), (Names{"VILLAGE"})) << visit;
        quests->CompleteQuest(village);
        EXPECT_EQ(village->mCompleted, 0);
        EXPECT_EQ(Value(*quests, "Supplies"), visit);
    }
    EXPECT_EQ(Available(*quests, 3), Names{});
}

TEST_F(QuestTest, TheLastQuestEndsTheCampaignAndResetsTheArmy)
{
    // The army that LAST_STAND names in RESETARMY. Its side and gold differ from the record's gold
    // of 10 below, so a reset that did not happen would be noticed.
    WriteCampaignFile("@march", "veterans.sav",
                      "SAVENAME 0000\n[ARMY]\nSIDE SOUTH\nREZ0 2500\nSQUADCOUNT 0\n");
    CGameData record;
    strcpy(record.mCampaign, "@march");
    record.mDifficulty = eDifficultyHard;
    record.mLosses = 1;
    record.mArmy.mGold = 10;
    WatchArmyResets(&record);
    std::unique_ptr<CQuestManager> quests = Make();
    // The quest is completed while FordTaken is still 0: CompleteQuest does not ask for the
    // prerequisites, so a caller has to pick from the offered quests. The result is the quest's
    // end side, 2.
    EXPECT_EQ(quests->CompleteQuest(quests->FindQuest("LAST_STAND")), 2);
    EXPECT_TRUE(quests->HasCampaignEnded());
    // The gold is the file's REZ0 alone; neither the 10 held before nor the quest's GOLD 500 is in
    // it. The campaign's name, difficulty and losses must survive the reset, as only the army is
    // replaced.
    EXPECT_EQ(record.mArmy.mGold, 2500);
    EXPECT_EQ(record.mArmy.mSide, 1u);
    EXPECT_STREQ(record.mCampaign, "@march");
    EXPECT_EQ(record.mDifficulty, eDifficultyHard);
    EXPECT_EQ(record.mLosses, 1);
    EXPECT_EQ(gArmyResets, 1u);
}

// The side in this army file is unknown, so the file is refused. The campaign still ends with side
// 2, but the record keeps its army, the hook is not called and the log names the quest. The gold
// stays at 10, so the quest's GOLD 500 is not added here either.
TEST_F(QuestTest, AResetArmyThatIsRefusedKeepsTheArmy)
{
    WriteCampaignFile("@march", "veterans.sav", "[ARMY]\nSIDE NOWHERE\n");
    CGameData record;
    record.mArmy.mGold = 10;
    WatchArmyResets(&record);
    std::unique_ptr<CQuestManager> quests = Make();
    EXPECT_EQ(quests->CompleteQuest(quests->FindQuest("LAST_STAND")), 2);
    EXPECT_EQ(record.mArmy.mGold, 10);
    EXPECT_EQ(gArmyResets, 0u);
    EXPECT_TRUE(mLog.Has("Quest LAST_STAND keeps the army"));
}

TEST_F(QuestTest, VariablesAreReadAndSetOnlyWhenTheyExist)
{
    std::unique_ptr<CQuestManager> quests = Make();
    EXPECT_TRUE(quests->SetVariable("fordtaken", 7));
    EXPECT_EQ(Value(*quests, "FORDTAKEN"), 7);
    s32 value = 5;
    // A failed read still writes: the 5 becomes 0, so a caller that ignores the result gets 0. A
    // failed SetVariable creates nothing, which the second read proves.
    EXPECT_FALSE(quests->GetVariable("$$WON_FORD_CLASH", &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(quests->SetVariable("$$WON_FORD_CLASH", 1));
    EXPECT_FALSE(quests->GetVariable("$$WON_FORD_CLASH", &value)) << "nothing was created";
}

// Saves a campaign in progress, changes both the save and the quest files, and loads into a new
// manager. Quests must be matched by NAME, since the number of a chunk is just the quest's place
// in the list.
TEST_F(QuestTest, TheQuestStateOfASaveComesBackByName)
{
    std::unique_ptr<CQuestManager> quests = Make();
    quests->CompleteQuest(quests->FindQuest("WELCOME"));
    quests->CompleteQuest(quests->FindQuest("FORD_0"));
    quests->FindQuest("FORD_1")->mSeen = 1;
    // Unlike SetVariable, FindVariable with true creates a missing name. This gives the save a
    // variable that the new manager does not have when it is built.
    quests->mVariables->FindVariable("$$WON_FORD_CLASH", true)->value = 1;
    FILE* file = fopen("state.txt", "w");
    ASSERT_NE(file, nullptr);
    quests->SaveState(file);
    fclose(file);
    const std::string text = test::ReadWholeFile("state.txt");
    // Chunks count from 0, so FORD_0, the second quest, is Q_1, although its mId would be 2. It
    // was completed without being marked as seen, and the two states are saved apart.
    EXPECT_NE(text.find("[Q_1]\nNAME FORD_0\nCOMPLETE TRUE\nSEEN FALSE\n"), std::string::npos);

    // A quest added to the files and one that is gone: the state still comes back by name.
    test::WriteWholeFile("state.txt", text + "[Q_6]\nNAME GONE\nCOMPLETE TRUE\n");
    // The save now holds Q_6 for a quest the files lack, and the files hold NEWCOMER, which the
    // save lacks. This must be written before Make(), which reads the files.
    WriteQuests("@march", std::string(QUESTS) + "[NEWCOMER]\nSTRING N\nAREA 3\n", VARIABLES);
    std::unique_ptr<CQuestManager> loaded = Make();
    CParserFile save("state.txt", true, eParserOutsideFile);
    loaded->LoadState(save);
    EXPECT_EQ(loaded->FindQuest("WELCOME")->mCompleted, 1);
    EXPECT_EQ(loaded->FindQuest("FORD_0")->mCompleted, 1);
    EXPECT_EQ(loaded->FindQuest("FORD_1")->mCompleted, 0);
    EXPECT_EQ(loaded->FindQuest("FORD_1")->mSeen, 1);
    EXPECT_EQ(Value(*loaded, "FordTaken"), 1);
    EXPECT_EQ(Value(*loaded, "$CHAIN_1"), 2);
    EXPECT_EQ(Value(*loaded, "$$WON_FORD_CLASH"), 1) << "\"$$\" variables are created";
    // FORD_1 is offered because the chain variable came back as 2, and RETREAT is not because
    // FordTaken came back as 1. The loaded state therefore drives the offer just as the played one
    // did.
    EXPECT_EQ(Available(*loaded, 2), (Names{"FORD_1"}));
}

// The fixture has already written quest1.txt with TUTORIAL. Flags are not gathered over the files:
// a later file without the key switches it off again. Quest ids do run on, so EXTRA follows the
// six quests before it as 7.
TEST_F(QuestTest, TheQuestFileReadLastDecidesTheFlags)
{
    WriteCampaignFile("@march", "quest2.txt", "FORCELOSSES 1\n[EXTRA]\nSTRING IDS_EXTRA\n");
    std::unique_ptr<CQuestManager> quests = Make();
    EXPECT_EQ(quests->mTutorial, 0) << "quest1.txt's TUTORIAL is not in quest2.txt";
    EXPECT_EQ(quests->mForceLosses, 1);
    EXPECT_EQ(quests->FindQuest("EXTRA")->mId, 7) << "quest2.txt is read after quest1.txt";
}

TEST_F(QuestTest, AChainOfThreeOpensStepByStep)
{
    // The steps are out of order in the file on purpose, as the order must come from the names.
    // Chains are numbered in the order they appear, ATTACK as 1 and OTHER as 2, and completing a
    // step of one leaves the other's variable at 1.
    WriteQuests("@march", "[ATTACK_2]\nSTRING A\nAREA 1\n[ATTACK_0]\nCHAIN\nSTRING A\nAREA 1\n"
                          "[ATTACK_1]\nSTRING A\nAREA 1\n[OTHER_0]\nCHAIN\nSTRING B\nAREA 1\n");
    std::unique_ptr<CQuestManager> quests = Make();
    EXPECT_EQ(Available(*quests, 1), (Names{"ATTACK_0", "OTHER_0"}));
    quests->CompleteQuest(quests->FindQuest("ATTACK_0"));
    EXPECT_EQ(Value(*quests, "$CHAIN_1"), 2);
    EXPECT_EQ(Value(*quests, "$CHAIN_2"), 1);
    EXPECT_EQ(Available(*quests, 1), (Names{"ATTACK_1", "OTHER_0"}));
    quests->CompleteQuest(quests->FindQuest("ATTACK_1"));
    EXPECT_EQ(Available(*quests, 1), (Names{"ATTACK_2", "OTHER_0"}));
}

// One broken quest file. The text is a std::string because the rows are put together with +, and
// the message is the part of the program's last words that must appear.
struct TQuestFault
{
    const char* mName;
    std::string mQuests;
    const char* mMessage;
};

// Must stay above the table: both are set up at program start in the order they stand in, and the
// rows are built from this string.
const std::string STRING = "STRING IDS_Q\n";

// The rows go just past a limit: a fifth PRE, RESULT or BATTLE where four fit, or 32 letters where
// 31 are allowed. A_2 after A_0 leaves step 1 out. Steps count from 0, so A_32 would be the 33rd
// of at most 32. Q and q clash because names ignore case.
const TQuestFault QUEST_FAULTS[] = {
    {"FifthPrereq",
     "[Q]\n" + STRING + "PRE A == 1\nPRE A == 1\nPRE A == 1\nPRE A == 1\nPRE A == 1\n",
     "Too many prereqs in Q"},
    {"FifthResult",
     "[Q]\n" + STRING + "RESULT A = 1\nRESULT A = 1\nRESULT A = 1\nRESULT A = 1\nRESULT A = 1\n",
     "Too many results in Q"},
    {"FifthBattle", "[Q]\n" + STRING + "BATTLE a\nBATTLE b\nBATTLE c\nBATTLE d\nBATTLE e\n",
     "Too many battles in quest Q"},
    {"NoString", "[Q]\nAREA 1\n", "Missing STRING name in Q"},
    {"StringTooLong", "[Q]\nSTRING " + std::string(32, 's') + "\n",
     "STRING name is too long in Q (max 31)"},
    {"MovieTooLong", "[Q]\n" + STRING + "MOVIE " + std::string(32, 'm') + "\n",
     "is too long in quest Q"},
    {"BattleTooLong", "[Q]\n" + STRING + "BATTLE " + std::string(32, 'b') + "\n",
     "too long in quest Q"},
    {"BattleOutsideTheFolder", "[Q]\n" + STRING + "BATTLE ..\\..\\x\n",
     "The battle name (..\\..\\x) of quest Q may not hold"},
    {"MovieOutsideTheFolder", "[Q]\n" + STRING + "MOVIE ..\\intro\n", "The movie name (..\\intro)"},
    {"ArmyOutsideTheFolder", "[Q]\n" + STRING + "RESETARMY ..\n", "The reset army name (..)"},
    {"DollarInName", "[Q$1]\n" + STRING, "Cannot use the symbol $ in a quest name [Q$1]"},
    {"BadEndSide", "[Q]\n" + STRING + "ENDCAMPAIGNSIDE 3\n",
     "Invalid EndCampaignSide value in quest Q"},
    {"EmptyArea", "[Q]\n" + STRING + "AREA\n", "Empty string trying to find value: AREA"},
    {"EmptyBattle", "[Q]\n" + STRING + "BATTLE\n",
     "Empty string trying to find string value: BATTLE"},
    {"BadTest", "[Q]\n" + STRING + "PRE A = 1\n", "Invalid operator in test"},
    {"ChainNotEndingInZero", "[MY_QUEST_0]\nCHAIN\n" + STRING,
     "CHAIN quest [MY_QUEST_0] must end in  _0"},
    {"ChainWithAGap", "[A_0]\nCHAIN\n" + STRING + "[A_2]\n" + STRING,
     "There is a gap in quest chain [A_0] at 1"},
    {"ChainTooLong", "[A_0]\nCHAIN\n" + STRING + "[A_32]\n" + STRING,
     "Can only be 32 steps in a quest chain.... [A_0]"},
    {"DuplicateName", "[Q]\n" + STRING + "[q]\n" + STRING, "Duplicate quest name Q"},
};

// The fixture's constructor still writes the sound campaign first; the test then puts the faulty
// quests in its place.
class QuestFaultTest : public QuestTest, public ::testing::WithParamInterface<TQuestFault>
{
};

TEST_P(QuestFaultTest, StopsTheProgramNamingTheQuest)
{
    WriteQuests("@march", GetParam().mQuests);
    // EXPECT_DEATH runs Make() in a child process, so the tests after it go on. The messages hold
    // brackets, dots and dollar signs, which a pattern would read as operators, hence
    // LiteralRegex.
    EXPECT_DEATH(Make(), test::LiteralRegex(GetParam().mMessage));
}

// The row's name becomes part of the test's name, so it has to be unique and may hold just letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Faults, QuestFaultTest, ::testing::ValuesIn(QUEST_FAULTS),
                         [](const auto& info) { return std::string(info.param.mName); });

using QuestDeathTest = QuestTest;

// The same fixture under a second name: GoogleTest runs suites whose names end in DeathTest before
// the others.
TEST_F(QuestDeathTest, AFaultOfAQuestChunkNamesItsFile)
{
    WriteQuests("@march", "[Q]\nAREA 1\n");
    EXPECT_DEATH(Make(), test::LiteralRegex("Quest file: data\\campaigns\\@march\\quest1.txt"));
}

TEST_F(QuestDeathTest, TheVariablesFileMustExist)
{
    // The constructor has already written the file, so it is taken away again. The quests are left
    // intact, which makes the missing file the one reason to stop.
    std::remove("data/campaigns/@march/VARIABLES.TXT");
    EXPECT_DEATH(Make(), "VARIABLES.TXT");
}
} // namespace
