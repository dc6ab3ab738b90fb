// The battle-script function set: every function on a table of calls compiled from script text
// (its result, its effect on the battle model or the hook it calls), script squad ids and the
// squads the scenario placed, the parameter counts and unknown numbers, text arguments, the fatal
// script errors with their call text, the AutoDocs list and the end of the mission.
#include "script_function_fixture.h"

#include "common/test_support.h"
#include "kernel/report.h"
#include "kernel/tweak.h"
#include "kernel/user_file_hook.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using test::ScriptFunctionTest;
using ScriptFunctionDeathTest = ScriptFunctionTest;

// Checks the script functions from the outside: a test sets up the battle, runs calls as script
// text through Call, then compares the result, the squads' fields, the recorded hook lines or the
// log. Tables of calls cover the functions that need only a value or a message, and every row
// prints its call when it fails. Calls within a test share one battle, so later expectations often
// build on earlier changes and their order matters. Fatal errors are checked with EXPECT_DEATH,
// which runs the call in a child process and leaves the test's own battle unchanged.
TEST_F(ScriptFunctionTest, QueriesGiveTheirValues)
{
    SetUpBattle();
    // Two dead of 8 make GetSquadMen give 6 while GetSquadMaxMen stays at 8.
    mOwn->mUnits[0].Die();
    mOwn->mUnits[1].Die();
    // One slot holds a negative value and the others stay 0, so a wrong index or a lost sign shows
    // in the GetSquadData rows.
    mOwn->mScriptValues[3] = -17;
    mOwn->mWaiting = 12;
    mCombat->mTick = 77;
    // Tiles off the 10 x 10 map answer -1 like empty ones. Distances are whole: from (2, 2) to (5,
    // 6) is the root of 9 + 16, so 5, and to (3, 3) is 1.41, given as 1. Ids from 1000 count side
    // 1's placed squads, so 1000 is squad 101 at x 3, 1001 is squad 102 at x 6, and 1002 is
    // nobody. Id 900 finds nobody, since side 0 has no placed squad. Rand with its bounds reversed
    // gives the first one.
    const struct
    {
        const char* call;
        s32 result;
    } cases[] = {
        {"GetSquadOnTile(2, 2)", 0},
        {"GetSquadOnTile(7, 7)", 100},
        {"GetSquadOnTile(0, 0)", -1},
        {"GetSquadOnTile(-1, 3)", -1},
        {"GetSquadOnTile(10, 0)", -1},
        {"GetSideOnTile(7, 7)", 1},
        {"GetSideOnTile(5, 5)", 0},
        {"GetSideOnTile(0, 0)", -1},
        {"GetSideOnTile(3, 99)", -1},
        {"GetSquadType(0)", 3},
        {"GetSquadType(55)", 0},
        {"GetSquadState(0)", 0},
        {"GetSquadMen(0)", 6},
        {"GetSquadMaxMen(0)", 8},
        {"GetSquadAggression(0)", 1},
        {"GetSquadX(100)", 7},
        {"GetSquadY(100)", 7},
        {"GetSquadDistanceFrom(0, 5, 6)", 5},
        {"GetSquadDistanceFrom(0, 3, 3)", 1},
        {"GetSquadDistanceFrom(0, 2, 2)", 0},
        {"GetSquadWaiting(0)", 12},
        {"GetSquadWaiting(1)", 0},
        {"GetSquadData(0, 3)", -17},
        {"GetSquadData(0, 7)", 0},
        {"GetSquadData(5, 7)", 0},
        {"GetSquadActive(0)", 1},
        {"GetSquadActive(102)", 1},
        {"GetSquadActive(103)", 0},
        {"GetSquadActive(-1)", 0},
        {"GetSideStartingSquads(0)", 2},
        {"GetSideStartingSquads(1)", 3},
        {"GetSideDestroyedCount(1)", 0},
        {"GetSideLost(1)", 0},
        {"GetActiveSquadCount(1)", 3},
        {"GetActiveSquad(1, 0)", 100},
        {"GetActiveSquad(1, 2)", 102},
        {"GetFirstFixedSquad()", -1},
        {"GetFixedSquadCount()", 0},
        {"GetFirstFixedSquadFromSide(1)", 101},
        {"GetFixedSquadCountFromSide(1)", 2},
        {"GetFirstFixedSquadFromSide(0)", -1},
        {"GetFixedSquadCountFromSide(0)", 0},
        {"GetSquadX(1000)", 3},
        {"GetSquadX(1001)", 6},
        {"GetSquadActive(1002)", 0},
        {"GetSquadActive(900)", 0},
        {"Rand(5, 5)", 5},
        {"Rand(7, 3)", 7},
        {"GetTick()", 77},
        {"GetWinner()", -1},
        {"GetMySide()", 0},
        {"GetSquadInMelee(0)", 0},
        {"GetSquadFiredOn(0, 5)", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Call(c.call), c.result) << c.call;
    }
    EXPECT_EQ(mCombat->mTick, 77u) << "no query changes the battle";
}

// Ids from 900 count side 0's placed squads and ids from 1000 those of side 1. The first placed
// squad here has the plain id 3, so 900 means 3 and 901 means 4, and both kinds of id lead to the
// same squad.
TEST_F(ScriptFunctionTest, IdsOfScenarioSquadsCountFromTheSidesFirstPlacedSquad)
{
    // Three squads that the scenario did not place come first, so that the first placed one is not
    // squad 0 and an id counted from the side's start would give the wrong squad.
    AddSquad(0, {1, 1});
    AddSquad(0, {1, 3});
    AddSquad(0, {1, 5});
    CBattleSquad* third = AddSquad(0, {3, 1});
    CBattleSquad* fourth = AddSquad(0, {3, 3});
    third->mPlacedByScenario = fourth->mPlacedByScenario = true;
    CBattleSquad* enemy = AddSquad(1, {8, 8});
    enemy->mPlacedByScenario = true;
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(900), third);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(901), fourth);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(902), nullptr);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(1000), enemy);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(1001), nullptr);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(4), fourth);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(5), nullptr);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(200), nullptr);
    EXPECT_EQ(CBattleScriptHandler::GetSquadFromId(-100), nullptr);
    EXPECT_EQ(Call("GetFirstFixedSquad()"), 3);
    EXPECT_EQ(Call("GetFixedSquadCount()"), 2);
    EXPECT_EQ(Call("GetFirstFixedSquadFromSide(0)"), 3);
    EXPECT_EQ(Call("GetFirstFixedSquadFromSide(1)"), 100);
    // These queries take a side that does not exist as an empty one, whereas GetSideLost and
    // GetActiveSquadCount stop with a fatal error.
    EXPECT_EQ(Call("GetFixedSquadCountFromSide(5)"), 0) << "another side has no squads";
    EXPECT_EQ(Call("GetFirstFixedSquadFromSide(-1)"), -1);
}

// The script's state goes beyond mState: 1 is shaken and 2 routed, but 3 means routed off the map
// and 4 dead or removed, and these last two come from other facts about the squad.
TEST_F(ScriptFunctionTest, StatesOfSquadsOutOfTheBattle)
{
    SetUpBattle();
    mOwn->mState = eSquadShaken;
    mSecond->mState = eSquadRouted;
    EXPECT_EQ(Call("GetSquadState(0)"), 1);
    EXPECT_EQ(Call("GetSquadState(1)"), 2);
    // mState is still routed here, so the flags alone turn the answer from 2 into 3.
    mSecond->mRoutedOffMap = mSecond->mDestroyed = true;
    EXPECT_EQ(Call("GetSquadState(1)"), 3);
    EXPECT_EQ(Call("GetSideDestroyedCount(0)"), 1);
    // One of two squads is gone and the other still stands, so the side is not lost yet.
    EXPECT_EQ(Call("GetSideLost(0)"), 0);
    for (u32 i = 0; i < mOwn->mNumUnits; ++i)
    {
        mOwn->mUnits[i].Die();
    }
    // The men were killed directly, so the model gets a tick to take note of it before the squad
    // and its side are asked about.
    Tick();
    EXPECT_EQ(Call("GetSquadState(0)"), 4) << "all men dead";
    EXPECT_EQ(Call("GetSideLost(0)"), 1);
    // No hooks are installed, so the squad has to leave the model without any help from the view.
    EXPECT_EQ(Call("RemoveSquad(102)"), 0);
    EXPECT_EQ(Call("GetSquadState(102)"), 4) << "removed";
    EXPECT_EQ(Call("GetSquadActive(102)"), 0);
    EXPECT_EQ(Call("GetActiveSquadCount(1)"), 2);
    EXPECT_EQ(Call("GetActiveSquad(1, 1)"), 101);
    EXPECT_EQ(Call("GetActiveSquad(1, 5)"), 101) << "past the end: the last active squad";
    EXPECT_EQ(Call("GetActiveSquad(1, -3)"), 100) << "below 0: the first";
    // This 0 is also the id of squad 0, so a script can tell the two apart only by asking
    // GetActiveSquadCount first.
    EXPECT_EQ(Call("GetActiveSquad(0, 0)"), 0) << "no active squad";
    EXPECT_EQ(Call("GetSideLost(1)"), 0);
}

// Each call is followed by a look at the field it should have changed, since most of these
// functions return nothing of use.
TEST_F(ScriptFunctionTest, ChangesReachTheSquad)
{
    SetUpBattle();
    mOwn->mMorale = 500;
    mOwn->mMaxMorale = 900;
    mOwn->mWaiting = 40;
    EXPECT_EQ(Call("AddSquadMorale(0, 250)"), 0);
    EXPECT_EQ(mOwn->mMorale, 750);
    // 750 - 2000 would be -1250, which is held at 0.
    Call("AddSquadMorale(0, 0 - 2000)");
    EXPECT_EQ(mOwn->mMorale, 0) << "never below 0";
    // The first call takes morale from 0 to the largest s32, and the second would overflow if the
    // sum were not limited.
    Call("AddSquadMorale(0, 2147483647)");
    Call("AddSquadMorale(0, 2147483647)");
    EXPECT_EQ(mOwn->mMorale, 2147483647) << "no upper limit, and no overflow";
    Call("AddSquadMaxMorale(0, 0 - 1000)");
    EXPECT_EQ(mOwn->mMaxMorale, 0);
    Call("SetSquadWaiting(1, 90)");
    EXPECT_EQ(mSecond->mWaiting, 90u);
    Call("SetSquadCanShoot(0, 0)");
    EXPECT_FALSE(mOwn->mMayShoot);
    // Any value but 0 counts as true, so 5 allows shooting just as 1 would.
    Call("SetSquadCanShoot(0, 5)");
    EXPECT_TRUE(mOwn->mMayShoot);
    Call("SetSquadAggression(0, 2)");
    EXPECT_EQ(mOwn->mAggression, u32(eAggressionAggressive));
    Call("SetSquadData(0, 6, 41)");
    EXPECT_EQ(mOwn->mScriptValues[6], 41);
    EXPECT_EQ(Call("GetSquadData(0, 6)"), 41);
    Call("SetSquadRunning(0, 1)");
    EXPECT_TRUE(mOwn->mRunning);
    Call("SetSquadRunning(0, 0)");
    EXPECT_FALSE(mOwn->mRunning);
    Call("SetSquadState(100, 1)");
    EXPECT_EQ(mEnemy->mState, u32(eSquadShaken));
    EXPECT_EQ(Call("AddSideMorale(1, 30)"), 1);
    // Morale may rise above the squad's maximum: the squad stood at its maximum and now has 30
    // more.
    EXPECT_EQ(mEnemy->mMorale, mEnemy->mMaxMorale + 30);
    EXPECT_EQ(Call("SetSquadRunning(77, 1)"), 0) << "no squad: nothing happens";
}

// An order keeps its place in the list: entry 0 is where the squad stands and entry 1 the new
// move, hence a count of 2 after each call.
TEST_F(ScriptFunctionTest, MoveOrdersAreClampedIntoTheMap)
{
    SetUpBattle();
    mOwn->mWaiting = 40;
    // On a map 10 tiles wide and high, -5 becomes 0 and 9999 becomes 9. A plain move also ends the
    // wait of 40.
    Call("SetSquadTarget(0, -5, 9999)");
    ASSERT_EQ(mOwn->mOrderCount, 2u);
    EXPECT_EQ(mOwn->mOrders[1].mEndPoint, (STilePoint{0, 9}));
    EXPECT_EQ(mOwn->mWaiting, 0u);
    EXPECT_FALSE(mOwn->mPriorityMove);
    mSecond->mWaiting = 40;
    Call("SetSquadPriorityTarget(1, 8, 1)");
    ASSERT_EQ(mSecond->mOrderCount, 2u);
    EXPECT_EQ(mSecond->mOrders[1].mEndPoint, (STilePoint{8, 1}));
    EXPECT_EQ(mSecond->mWaiting, 40u) << "a priority move leaves the wait";
    EXPECT_TRUE(mSecond->mPriorityMove);
    // The priority order is replaced and not added to, otherwise the count would be 3, and the
    // priority flag goes with it.
    Call("SetSquadTarget(1, 4, 4)");
    EXPECT_EQ(mSecond->mOrderCount, 2u) << "the orders before are cleared";
    EXPECT_FALSE(mSecond->mPriorityMove);
}

// Giving the same value for both percentages takes chance out of the result: 50 and 50 on 8 men
// leaves exactly 4.
TEST_F(ScriptFunctionTest, DamageKillsAShareOfTheLivingMen)
{
    SetUpBattle();
    Call("DamageSquad(0, 0, 0)");
    EXPECT_EQ(mOwn->CountLivingMen(), 8u);
    Call("DamageSquad(0, 50, 50)");
    EXPECT_EQ(mOwn->CountLivingMen(), 4u);
    // A share above 100 kills everyone and no more than that.
    Call("DamageSquad(0, 100, 200)");
    EXPECT_EQ(mOwn->CountLivingMen(), 0u);
    // Nobody is left alive and both percentages are negative, and the call still has to return.
    Call("DamageSquad(0, 0 - 50, 0 - 10)");
    CBattleSquad* big = AddSquad(0, {0, 9}, test::eFootTemplate, 80);
    // Men 0 to 4 stay alive, so the share is taken from 5 and not from the 80 the squad started
    // with, of whom half would be 40.
    for (u32 i = 5; i < 80; ++i)
    {
        big->mUnits[i].Die();
    }
    Call("DamageSquad(2, 50, 50)");
    EXPECT_EQ(big->CountLivingMen(), 3u) << "5 x 50 / 100 = 2 men die";
}

// A second is 30 ticks. After a hit on tick 100, one second covers ticks 100 to 129, and tick 130
// counts only when two seconds are asked for.
TEST_F(ScriptFunctionTest, MissilesCountInTheSecondsAfterTheyHit)
{
    SetUpBattle();
    mCombat->mTick = 100;
    mOwn->mLastFiredOnTick = 100;
    // Two rows guard the arithmetic. On tick 99 the hit lies ahead, and an unsigned 99 - 100 would
    // wrap to a huge age. With 2147483647 seconds, the product with 30 does not fit in 32 bits,
    // yet the hit must still count.
    const struct
    {
        u32 tick;
        const char* call;
        s32 result;
    } cases[] = {
        {100, "GetSquadFiredOn(0, 0)", 0},          {100, "GetSquadFiredOn(0, 1)", 1},
        {129, "GetSquadFiredOn(0, 1)", 1},          {130, "GetSquadFiredOn(0, 1)", 0},
        {130, "GetSquadFiredOn(0, 2)", 1},          {99, "GetSquadFiredOn(0, 5)", 0},
        {100, "GetSquadFiredOn(0, 2147483647)", 1},
    };
    for (const auto& c : cases)
    {
        mCombat->mTick = c.tick;
        EXPECT_EQ(Call(c.call), c.result) << c.call << " at " << c.tick;
    }
}

TEST_F(ScriptFunctionTest, InMeleeNeedsALivingManInAnExchange)
{
    SetUpBattle();
    mOwn->mUnits[3].mEngaged = 1;
    EXPECT_EQ(Call("GetSquadInMelee(0)"), 1);
    // The man who was fighting is the only one engaged, so his death takes the whole squad out of
    // the melee.
    mOwn->mUnits[3].Die();
    EXPECT_EQ(Call("GetSquadInMelee(0)"), 0);
}

TEST_F(ScriptFunctionTest, RemovedSquadLeavesItsTileAndItsSlot)
{
    SetUpBattle();
    InstallViewHooks();
    Call("RemoveSquad(100)");
    EXPECT_TRUE(mEnemy->mRemoved);
    EXPECT_TRUE(mEnemy->mDestroyed);
    EXPECT_EQ(Call("GetSquadOnTile(7, 7)"), -1);
    EXPECT_EQ(mHookCalls, (std::vector<std::string>{"RemoveSquad 100"}));
    // A squad that flees over the map's edge does leave an event, so this tells a removal by
    // script from a flight.
    EXPECT_EQ(mCombat->mEventCount, 0u) << "no rout, no combat event";
}

// The third argument holds the bits to set and the fourth the bits to clear, with clearing done
// first. From 5, clearing 1 gives 4 and setting 2 gives 6. A bit named in both ends up set: 3 with
// 8 and 8 becomes 11.
TEST_F(ScriptFunctionTest, TilePassabilityBarsAndOpensEdges)
{
    SetUpBattle();
    const struct
    {
        u8 before;
        const char* call;
        u8 after;
    } cases[] = {
        {15, "SetTilePassability(4, 4, 0, 15)", 0},
        {0, "SetTilePassability(4, 4, 15, 0)", 15},
        {5, "SetTilePassability(4, 4, 2, 1)", 6},
        {3, "SetTilePassability(4, 4, 8, 8)", 11},
    };
    for (const auto& c : cases)
    {
        SetPassability(4, 4, c.before);
        Call(c.call);
        EXPECT_EQ(mMap.GetPassability(4, 4), c.after) << c.call;
    }
    Call("SetTilePassability(10, 4, 15, 0)");
    Call("SetTilePassability(0 - 1, 0, 15, 0)");
    // Move orders are pulled back to the edge, but here that would have barred tile (9, 4).
    EXPECT_EQ(mMap.GetPassability(9, 4), 0) << "tiles off the map are left alone";
}

// Every Call is a new script, so the sum can only be kept by mHandler: 25 + 100 = 125, then 100
// after taking 25 away.
TEST_F(ScriptFunctionTest, GoldAddsUpInTheHandler)
{
    SetUpBattle();
    Call("AddGold(25)");
    Call("AddGold(100)");
    EXPECT_EQ(mHandler.mGold, 125);
    Call("AddGold(0 - 25)");
    EXPECT_EQ(mHandler.mGold, 100);
}

TEST_F(ScriptFunctionTest, QuestVariablesGoThroughTheCampaign)
{
    SetUpBattle();
    // No quest hook is installed yet, so the function falls back to 0 and warns, just as it does
    // later for a name the campaign lacks.
    EXPECT_EQ(Call("GetQuestVariable(\"saremi\")"), 0) << "no campaign";
    EXPECT_NE(mWarnings.find("Failed to find var saremi for GetQuestVariable"), std::string::npos);
    InstallQuestVariables({{"SAREMI", 3}});
    EXPECT_EQ(Call("GetQuestVariable(\"saremi\")"), 3) << "names compared without case";
    Call("SetQuestVariable(\"Saremi\", 8)");
    EXPECT_EQ(QuestVariables().at("SAREMI"), 8);
    Call("SetQuestVariable(\"fordHeld\", 1)");
    // The warning keeps the spelling used in the script, not the upper case form the fixture looks
    // up.
    EXPECT_NE(mWarnings.find("Failed to find var fordHeld for SetQuestVariable"),
              std::string::npos);
    EXPECT_EQ(QuestVariables().count("FORDHELD"), 0u) << "a missing name creates nothing";
    EXPECT_EQ(Call("GetQuestVariable(\"nothing\")"), 0);
}

TEST_F(ScriptFunctionTest, EndMissionEndsTheBattleOnlyForASide)
{
    SetUpBattle();
    for (const char* call : {"EndMission(2)", "EndMission(0 - 1)", "EndMission(255)"})
    {
        // Without this, the warning from the row before would satisfy the check for the next one.
        mWarnings.clear();
        Call(call);
        EXPECT_EQ(mCombat->mWinner, NO_WINNER) << call;
        EXPECT_NE(mWarnings.find("the winner must be side 0 or 1"), std::string::npos) << call;
    }
    // The refused calls left no trace, so the battle goes on.
    EXPECT_EQ(mCombat->Update(), NO_WINNER);
    Call("EndMission(1)");
    // The winner can be read at once, while the battle itself reports it from its next Update.
    EXPECT_EQ(Call("GetWinner()"), 1);
    EXPECT_EQ(mCombat->Update(), 1u) << "the next tick ends the battle";
}

TEST_F(ScriptFunctionTest, ViewFunctionsCallTheirHooks)
{
    SetUpBattle();
    // Rows with null name a tile off the map or a squad that does not exist, and the view must not
    // hear of them. Tile effects arrive without a squad, and squad effects with 0 for both
    // coordinates. The camera's zoom is given in percent, so 50 reaches the hook as 0.50.
    const struct
    {
        const char* call;
        const char* hook; // null: no hook is called
    } cases[] = {
        {"SetWeatherEffectEnabled(3, 1)", "Weather on"},
        {"SetWeatherEffectEnabled(0, 2)", "Weather off"},
        {"ShowText(12, 2)", "ShowText 12 2"},
        {"ShowTileEffect(\"FIRE\", 3, 4, 33)", "ShowEffect FIRE 3 4 33 none"},
        {"ShowTileEffect(\"FIRE\", 3, 10, 1)", nullptr},
        {"ShowSquadEffect(\"GLOW\", 100, 0)", "ShowEffect GLOW 0 0 0 squad 100"},
        {"ShowSquadEffect(\"GLOW\", 333, 0)", nullptr},
        {"RemoveTileEffect(\"FIRE\", 3, 4, 1)", "RemoveEffect FIRE 3 4 1 none"},
        {"RemoveTileEffect(\"FIRE\", 0 - 1, 4, 1)", nullptr},
        {"RemoveSquadEffect(\"GLOW\", 1, 0)", "RemoveEffect GLOW 0 0 0 squad 1"},
        {"RewardSquadSkill(0, \"DRILLED\")", "RewardSquadSkill 0 DRILLED"},
        {"RewardSquadSkill(50, \"DRILLED\")", nullptr},
        {"RewardSquadAddon(1, 1, 4)", "RewardSquadAddon 1 1 4"},
        {"RewardSetWon(2, 1)", "RewardSetWon 2 1"},
        {"AddTempSquadSkill(101, \"SHIELD_WALL\")", "AddTempSquadSkill 101 SHIELD_WALL"},
        {"RemoveTempSquadSkill(101, \"SHIELD_WALL\")", "RemoveTempSquadSkill 101 SHIELD_WALL"},
        {"AddReward(5, \"VETERANS\", 100, 1, 2, 4, \"RALLY\")",
         "AddReward 5 VETERANS 100 1 2 4 RALLY"},
        {"ShowMessage(\"TUTORIALPOPUP\", 7, \"\")", "ShowMessage TUTORIALPOPUP 7 "},
        {"ShowMessage(\"TUTORIALPOPUP\", 8, \"DATA\\UI\\MAP.TGA\")",
         "ShowMessage TUTORIALPOPUP 8 DATA\\UI\\MAP.TGA"},
        {"MoveCamera(4, 5, 50, 30)", "MoveCamera 4 5 0.50 30"},
        {"PauseBattle()", "PauseBattle"},
    };
    InstallViewHooks();
    for (const auto& c : cases)
    {
        mHookCalls.clear();
        EXPECT_EQ(Call(c.call), 0) << c.call;
        const std::vector<std::string> expected =
            c.hook != nullptr ? std::vector<std::string>{c.hook} : std::vector<std::string>{};
        // The whole list is compared, so a second or stray hook call fails the row as well as a
        // missing one.
        EXPECT_EQ(mHookCalls, expected) << c.call;
    }
    EXPECT_EQ(Call("GetMySide()"), 1) << "the hook's side";
    // Without the view every one of them does nothing and gives 0.
    gBattleScriptHooks = {};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Call(c.call), 0) << c.call;
    }
}

TEST_F(ScriptFunctionTest, LogWritesItsTextAndANumberInPlaceOfATextWarns)
{
    SetUpBattle();
    // The comma and the semicolon sit inside the quotes and must not split the argument.
    Call("Log(\"Hold the ford, men; they come\")");
    EXPECT_NE(mLog.find("Hold the ford, men; they come"), std::string::npos);
    Call("Log(5)");
    EXPECT_NE(mWarnings.find("Argument 1 of Log 5 is not a text in quotes"), std::string::npos);
    InstallViewHooks();
    mHookCalls.clear();
    Call("ShowTileEffect(7, 3, 4, 0)");
    // The hook is still called, with an empty name in place of the number, which leaves two blanks
    // in a row.
    EXPECT_EQ(mHookCalls, (std::vector<std::string>{"ShowEffect  3 4 0 none"}));
}

// The numbers 0 and 62 are written out, so putting a new function ahead of PauseBattle makes this
// test fail.
TEST_F(ScriptFunctionTest, FunctionsAreFoundByTheirExactNames)
{
    int count = -5;
    EXPECT_EQ(mHandler.FindFunction("GetSquadOnTile", &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mHandler.FindFunction("AddReward", &count), int(eBsAddReward));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(mHandler.FindFunction("PauseBattle", &count), 62);
    EXPECT_EQ(count, 0);
    count = -5;
    // Matching is by case and by the whole name, and the entry that closes the table is not a
    // function although it has a name.
    for (const char* name : {"getsquadontile", "MAX_BattleScript", "", "GetSquad"})
    {
        EXPECT_EQ(mHandler.FindFunction(name, &count), -1) << name;
    }
    EXPECT_EQ(count, -5) << "the count is not written for a missing name";
    EXPECT_EQ(std::string(gBattleScriptFunctions[MAX_BattleScript].name), "MAX_BattleScript");
}

// Googletest runs suites whose names end in DeathTest before the others.
TEST_F(ScriptFunctionDeathTest, ParameterCountsAndNumbersAreChecked)
{
    SetUpBattle();
    // Eight values are there so that a count of 8 can be passed without reading past the array.
    int args[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_DEATH(mHandler.CallFunction(0, args, 1),
                 test::LiteralRegex("Calling function 0 (GetSquadOnTile) with incorrect param "
                                    "count (1, should be 2)"));
    EXPECT_DEATH(mHandler.CallFunction(62, args, 8),
                 test::LiteralRegex("(PauseBattle) with incorrect param count (8, should be 0)"));
    // 63 is the first number after the last function, and negative numbers must be caught as well
    // before they index the table.
    for (int number : {63, 1000, -1, -2147483647})
    {
        EXPECT_DEATH(mHandler.CallFunction(number, args, 2),
                     test::LiteralRegex("Function " + std::to_string(number) +
                                        " is unknown or unhandled.  The max id is 63"))
            << number;
    }
    // A wrong count in script text ends with a message of its own, different from the one
    // CallFunction gives.
    EXPECT_DEATH(Call("GetSquadMen(1, 2)"), "incorrect number of parameters");
}

TEST_F(ScriptFunctionDeathTest, BadValuesAreFatalWithTheCallText)
{
    SetUpBattle();
    // The message shows the arguments after they are worked out, so 0 - 1 appears as -1. Squad 55
    // does not exist, yet its rows are fatal, so the value is checked even when there is no squad
    // to change. State 3 can be read with GetSquadState but not set.
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"GetSquadData(55, 8)", "GetSquadData 55 8\nInvalid index (must be 0-7)"},
        {"SetSquadData(0, 0 - 1, 3)", "SetSquadData 0 -1 3\nInvalid index (must be 0-7)"},
        {"SetSquadWaiting(55, 0 - 1)", "SetSquadWaiting 55 -1\nCannot set squad waiting to <0"},
        {"SetSquadState(0, 3)", "SetSquadState 0 3\nInvalid state value"},
        {"SetSquadAggression(0, 0 - 1)", "SetSquadAggression 0 -1\nInvalid aggression value"},
        {"ForceSquadReact(0)", "ForceSquadReact 0\nNot implemented"},
        {"GetSideDestroyedCount(2)", "GetSideDestroyedCount 2\nInvalid side value"},
        {"GetSideStartingSquads(0 - 1)", "GetSideStartingSquads -1\nInvalid side value GSSS"},
        {"GetSideLost(2)", "GetSideLost 2\nInvalid side value"},
        {"GetActiveSquadCount(2)", "GetActiveSquadCount 2\nInvalid side value GASC"},
        {"GetActiveSquad(3, 0)", "GetActiveSquad 3 0\nInvalid side value GASC"},
        {"AddSideMorale(2, 5)", "AddSideMorale 2 5\nInvalid side value"},
    };
    for (const auto& c : cases)
    {
        EXPECT_DEATH(Call(c.call), test::LiteralRegex(c.message)) << c.call;
    }
}

TEST_F(ScriptFunctionTest, AutoDocsListEveryFunctionWithItsParameters)
{
    test::TempFolder folder;
    // The opener below captures nothing, so the folder's path has to be static for it to be
    // reached.
    static std::string sFolder;
    sFolder = folder.Path();
    gUserFileOpener = [](const char* name, const char* mode)
    {
        std::string path = sFolder + "/" + name;
        // Backslashes in the name become slashes, so that the folder is found on systems where a
        // backslash is an ordinary character.
        std::replace(path.begin(), path.end(), '\\', '/');
        return fopen(path.c_str(), mode);
    };
    // fopen creates a file but not the folder it lies in.
    test::MakeFolders(folder / "AUTODOCS");
    gTweaks[eTweakAutoDocs] = 1;
    // The list is written while a handler is constructed. The fixture's own handler was made
    // before the tweak was on, so a new one is needed, and the globals are put back right after
    // it.
    CBattleScriptHandler handler;
    gTweaks[eTweakAutoDocs] = 0;
    gUserFileOpener = nullptr;
    const std::string docs = test::ReadWholeFile(folder / "AUTODOCS/BATTLESCRIPT.TXT");
    EXPECT_EQ(docs.find("// AUTODOC generated file\n//\n// Note that a * means that a tag can be "
                        "used more than once\n\n// NOTE!!!    a # symbol indicates that something "
                        "has not been implemented as yet!\n\n//get the ID of the squad occupying "
                        "a tile.  -1 is no squad.  Side 0 has 0,1,2 and side 1 has 100, 101, "
                        "etc\nGetSquadOnTile(x, y)\n\n"),
              0u);
    EXPECT_NE(docs.find("//## force the squad to react to any squads which are causing it damage "
                        "(esp archers)\nForceSquadReact(id)\n\n"),
              std::string::npos);
    EXPECT_NE(docs.find("\nGetTick()\n\n"), std::string::npos);
    EXPECT_NE(docs.find("\nAddReward(stringID, skillName, gold, weaponMask, shieldMask, "
                        "upgradeMask, cardName)\n\n"),
              std::string::npos);
    size_t entries = 0;
    for (size_t at = docs.find("\n//"); at != std::string::npos; at = docs.find("\n//", at + 1))
    {
        ++entries;
    }
    // The first header line has no line break before it and is not counted. The bare // and the
    // two notes are, which makes the 3.
    EXPECT_EQ(entries, size_t(MAX_BattleScript) + 3) << "the header's lines and one a function";
}
} // namespace
