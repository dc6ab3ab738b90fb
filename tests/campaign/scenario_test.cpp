// Scenario files: every key read into the record, the defaults and edge cases of the format,
// each fault refusing the file with its name and reason, and the check against a map's tiles.
#include "campaign/scenario.h"
#include "campaign_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// SQUAD0 sets every squad key that the tests check, while SQUAD1 leaves out SIDE, NAMEID, LEVEL,
// DECOR and others to show the defaults. NOSUCHSKILL and CROSSBOW are in no table and must not get
// the file refused. The positions matter too: the last test needs this text to fit a map of 24 x
// 24 tiles but not one of 20 x 20.
constexpr const char* FULL_SCENARIO = "[MAP]\n"
                                      "NAME riverford\n"
                                      "SKIRMISH\n"
                                      "SKIRMISHDATA0 2\n"
                                      "SKIRMISHDATA1 3\n"
                                      "ENEMYSIDE south\n"
                                      "[SCENARIO]\n"
                                      "GOLD 750\n"
                                      "RAIN true\n"
                                      "FORCEAWAY 1\n"
                                      "CAMERA 2\n"
                                      "REWARD 0 11 100 3 4 1 TOUGHER 5 RALLY 1\n"
                                      "REWARD 1 12 50 0 0 0 # 0 # 0\n"
                                      "DEPLOYTILES 3\n"
                                      "DEPLOY 4 1 1\n"
                                      "DEPLOY 5 1 1\n"
                                      "DEPLOY 9 20 2\n"
                                      "[SQUAD0]\n"
                                      "SIDE 0\n"
                                      "NAMEID 0\n"
                                      "LEVEL 3\n"
                                      "MEN 36\n"
                                      "TYPENAME foot\n"
                                      "DECOR 290\n"
                                      "WEAPON pike\n"
                                      "SHIELD round\n"
                                      "WAYPOINTS 2\n"
                                      "WP0 120 80 1 2 90\n"
                                      "WP1 136 80 3 4 0\n"
                                      "BONUS STRONG\n"
                                      "BONUS NOSUCHSKILL\n"
                                      "BONUS BRACED\n"
                                      "CANCONTROL 1\n"
                                      "RUN 1\n"
                                      "WAIT 45\n"
                                      "AGGRESSION 2\n"
                                      "[SQUAD1]\n"
                                      "TYPENAME ARCHER\n"
                                      "MEN 30\n"
                                      "WEAPON CROSSBOW\n"
                                      "WAYPOINTS 1\n"
                                      "WP0 200 230 0 0 270\n";

// Keeps one record for the whole test, so a test that loads twice also checks that the second load
// leaves nothing of the first behind.
class ScenarioTest : public test::CampaignTest
{
protected:
    // Gives template 2 a name string, for the squad whose chunk has no NAMEID and which is named
    // after its template.
    ScenarioTest() { Sides().GetSquadTemplate(2)->mStringId = 7; }

    // Loads the text as "test.WSS"; the record and the refusal reason stay in the test.
    bool Load(const std::string& text)
    {
        // The name is fixed because the expected reasons and log lines quote "test.WSS". A second
        // call overwrites the file of the first.
        Write("test.WSS", text);
        return mScenario->Load("test.WSS", mProblem, sizeof(mProblem));
    }

    std::unique_ptr<CScenario> mScenario = std::make_unique<CScenario>();
    // Starts out empty, so that a failed check can print it even when no reason was written.
    char mProblem[SCENARIO_PROBLEM_SIZE] = {};
};

TEST_F(ScenarioTest, EveryKeyIsRead)
{
    // Stops the test here on a refusal, since the checks below read rewards, tiles and squads that
    // a refused record does not have.
    ASSERT_TRUE(Load(FULL_SCENARIO)) << mProblem;
    const CScenario& s = *mScenario;
    EXPECT_STREQ(s.mMapName, "riverford");
    EXPECT_EQ(s.mSkirmish, 1);
    EXPECT_EQ(s.mSkirmishData[0], 2);
    EXPECT_EQ(s.mSkirmishData[1], 3);
    EXPECT_EQ(s.mEnemySide, 1);
    EXPECT_EQ(s.mArmies[1].mSide, 1u) << "the enemy army takes the enemy side";
    EXPECT_EQ(s.mGold, 750);
    EXPECT_EQ(s.mRain, 1);
    EXPECT_EQ(s.mForceAway, 1);
    EXPECT_EQ(s.mCamera, 2);

    ASSERT_EQ(s.mRewardCount, 2u);
    // After the index, the line "0 11 100 3 4 1 TOUGHER 5 RALLY 1" gives the text, the gold, the
    // weapon and shield groups, the won flag, the skill, the upgrade group, the card and the
    // first-win flag. The sixth value is the last one a line must have.
    const TScenarioReward& first = s.mRewards[0];
    EXPECT_EQ(first.mTextNumber, 11);
    EXPECT_EQ(first.mGold, 100);
    EXPECT_EQ(first.mWeaponGroup, 3);
    EXPECT_EQ(first.mShieldGroup, 4);
    EXPECT_EQ(first.mWon, 1);
    EXPECT_EQ(first.mSkill, 1) << "TOUGHER";
    EXPECT_EQ(first.mUpgradeGroup, 5);
    EXPECT_EQ(first.mCard, 2) << "RALLY is card 1, stored + 1";
    EXPECT_EQ(first.mFirstWinOnly, 1);
    // The two fields mark "none" differently: a skill is stored as its plain index, so none is -1,
    // while a card is stored plus one, so none is 0. Code that reads them must not mix up the two.
    EXPECT_EQ(s.mRewards[1].mSkill, -1) << "# names no skill";
    EXPECT_EQ(s.mRewards[1].mCard, 0) << "# names no card";
    EXPECT_EQ(s.mRewards[1].mWon, 0);

    ASSERT_EQ(s.mDeployTileCount, 3);
    EXPECT_EQ(s.mDeployTiles[2].x, 9);
    EXPECT_EQ(s.mDeployTiles[2].y, 20);
    EXPECT_EQ(s.mDeployTiles[2].zone, 2);

    ASSERT_EQ(s.mArmies[0].mSquadCount, 1u);
    const CArmySquad& foot = s.mArmies[0].mSquads[0];
    EXPECT_EQ(foot.mTemplate, 0u);
    EXPECT_EQ(foot.mLevel, 3u);
    EXPECT_EQ(foot.mMen, 36u);
    // The decor is kept in one byte: 290 is 256 + 34, so 34 is what remains.
    EXPECT_EQ(foot.mDecor, 290 & 0xFF);
    EXPECT_EQ(std::u16string(foot.mName), u"Spears of the North");
    // Add-ons are stored plus one, which leaves 0 for none. ROUND is shield 0 and is stored as 1;
    // the archers' unknown CROSSBOW ends up as 0.
    EXPECT_EQ(foot.mAddons[eatWeapon], 2u) << "PIKE is weapon 1, stored + 1";
    EXPECT_EQ(foot.mAddons[eatShield], 1u);
    // STRONG is bonus 0 and BRACED is bonus 7. The unknown name between them is skipped without
    // ending the reading, otherwise BRACED would be missing.
    EXPECT_TRUE(foot.HasBonus(0));
    EXPECT_TRUE(foot.HasBonus(7));
    EXPECT_FALSE(foot.HasBonus(1));
    // The scenario's own settings for a squad are reached by the same pair of army and place as
    // its entry in mArmies, so the two must be filled in step.
    const TScenarioSquad& footSettings = s.Squad(0, 0);
    ASSERT_EQ(footSettings.mWaypointCount, 2);
    // A waypoint line holds x, y, two values and the facing: "WP1 136 80 3 4 0" gives the position
    // (136, 80), the values 3 and 4 and the facing 0.
    EXPECT_EQ(footSettings.mWaypoints[1][0], 136);
    EXPECT_EQ(footSettings.mWaypoints[1][1], 80);
    EXPECT_EQ(footSettings.mWaypointValueA[1], 3);
    EXPECT_EQ(footSettings.mWaypointValueB[1], 4);
    EXPECT_EQ(footSettings.mWaypointFacing[0], 90);
    EXPECT_EQ(footSettings.mCanControl, 1);
    EXPECT_EQ(footSettings.mRun, 1);
    EXPECT_EQ(footSettings.mWait, 45);
    EXPECT_EQ(footSettings.mAggression, 2);

    ASSERT_EQ(s.mArmies[1].mSquadCount, 1u) << "a squad without SIDE joins the enemy";
    // The archers come from SQUAD1 but are squad 0 of their army: the place counts within a side,
    // not by the number of the chunk.
    const CArmySquad& archers = s.mArmies[1].mSquads[0];
    EXPECT_EQ(std::u16string(archers.mName), u"Hill Archers") << "the template's name";
    EXPECT_EQ(archers.mDecor, 0xFF) << "no DECOR: the side's own later";
    EXPECT_EQ(archers.mAddons[eatWeapon], 0u) << "a weapon not in the table";
    EXPECT_EQ(archers.mLevel, 0u);
    const TScenarioSquad& archerSettings = s.Squad(1, 0);
    EXPECT_EQ(archerSettings.mAggression, 1) << "the default aggression";
    EXPECT_EQ(archerSettings.mCanControl, 0);
    EXPECT_EQ(archerSettings.mWaypointFacing[0], 270);
}

TEST_F(ScenarioTest, MissingChunksAndKeysKeepTheirDefaults)
{
    // Without a SCENARIO chunk nothing about deploy tiles is asked for. Once the chunk is there,
    // DEPLOYTILES is required, which is why the short texts in the other tests carry "DEPLOYTILES
    // 0".
    ASSERT_TRUE(Load("[MAP]\nNAME hillpass\nENEMYSIDE NORTH\n")) << mProblem;
    EXPECT_EQ(mScenario->mGold, 0);
    EXPECT_EQ(mScenario->mRewardCount, 0u);
    EXPECT_EQ(mScenario->mDeployTileCount, 0);
    EXPECT_EQ(mScenario->mArmies[0].mSquadCount + mScenario->mArmies[1].mSquadCount, 0u);
    EXPECT_FALSE(mLog.Has("EnemySide"));

    ASSERT_TRUE(Load("[MAP]\nNAME hillpass\n[SCENARIO]\nDEPLOYTILES 0\nDEPLOY 1 1 1\n"));
    // The count decides, not the lines: with 0 tiles the DEPLOY line is left unread. The array is
    // still allocated, whereas a refused scenario has a null one. The missing ENEMYSIDE is logged
    // but does not refuse the file.
    EXPECT_EQ(mScenario->mDeployTileCount, 0);
    EXPECT_NE(mScenario->mDeployTiles, nullptr);
    EXPECT_TRUE(mLog.Has("Failed to find EnemySide in scenario test.WSS"));
}

TEST_F(ScenarioTest, ARewardLineSetsTheCountPastItsIndex)
{
    // Index 2 alone makes the count 3, so entries 0 and 1 exist without a line of their own. The
    // lines for 7 and -1 are complete, so the index is the one thing that keeps them out.
    ASSERT_TRUE(Load("[MAP]\nNAME a\n[SCENARIO]\nDEPLOYTILES 0\nREWARD 2 5 100 0 0 1\n"
                     "REWARD 7 1 1 1 1 1\nREWARD -1 1 1 1 1 1\n"));
    ASSERT_EQ(mScenario->mRewardCount, 3u) << "indices outside 0 to 3 are ignored";
    EXPECT_EQ(mScenario->mRewards[2].mGold, 100);
    EXPECT_EQ(mScenario->mRewards[2].mSkill, -1);
    // The entries that were passed over are all zero, their skill included, while a REWARD line
    // that names no skill stores -1.
    for (int i : {0, 1})
    {
        EXPECT_EQ(mScenario->mRewards[i].mSkill, 0);
        EXPECT_EQ(mScenario->mRewards[i].mCard, 0);
        EXPECT_EQ(mScenario->mRewards[i].mWon, 0);
    }
}

// An unknown side, skill or card does not refuse the file, unlike an unknown TYPENAME. The side
// falls back to 0, the skill to -1 and the card to 0, and the side and the card are also logged.
TEST_F(ScenarioTest, NamesNotInTheTablesAreLoggedOrDropped)
{
    ASSERT_TRUE(Load("[MAP]\nNAME a\nENEMYSIDE EAST\n[SCENARIO]\nDEPLOYTILES 0\n"
                     "REWARD 0 1 1 1 1 1 NOSKILL 0 NOCARD\n"));
    EXPECT_EQ(mScenario->mEnemySide, 0);
    EXPECT_TRUE(mLog.Has("Failed to find EnemySide EAST"));
    EXPECT_EQ(mScenario->mRewards[0].mSkill, -1);
    EXPECT_EQ(mScenario->mRewards[0].mCard, 0);
    EXPECT_TRUE(mLog.Has("FAILED TO FIND REWARD CARD NOCARD in test.WSS"));
}

TEST_F(ScenarioTest, SquadChunksEndAtTheFirstGapAndMayHaveNoWaypoints)
{
    // SQUAD0 has no SIDE and goes to army 1, SQUAD1 goes to army 0. SQUAD3 would be a second squad
    // in army 1, but reading stops because there is no SQUAD2, so that army keeps one.
    const std::string squad = "TYPENAME HORSE\nMEN 20\n";
    ASSERT_TRUE(Load("[MAP]\nNAME a\n[SQUAD0]\n" + squad + "[SQUAD1]\nSIDE 0\n" + squad +
                     "WAYPOINTS 0\n[SQUAD3]\n" + squad));
    EXPECT_EQ(mScenario->mArmies[1].mSquadCount, 1u);
    EXPECT_EQ(mScenario->mArmies[0].mSquadCount, 1u);
    EXPECT_EQ(mScenario->Squad(0, 0).mWaypointCount, 0);
}

TEST_F(ScenarioTest, ARefusedScenarioLeavesTheRecordEmpty)
{
    ASSERT_TRUE(Load(FULL_SCENARIO));
    // The fault sits in the last chunk, behind a good map, rewards, deploy tiles and two squads.
    // The record must come out empty even so, with no half-read scenario left for a caller to use.
    EXPECT_FALSE(Load(std::string(FULL_SCENARIO) + "[SQUAD2]\nTYPENAME NOBODY\n"));
    EXPECT_EQ(mScenario->mMapName[0], 0);
    EXPECT_EQ(mScenario->mArmies[0].mSquadCount, 0u);
    EXPECT_EQ(mScenario->mDeployTiles, nullptr);
    EXPECT_EQ(mScenario->mDeployTileCount, 0);
    EXPECT_EQ(mScenario->mRewardCount, 0u);
}

// One text that Load must refuse. The name becomes part of the test's name, so it may hold just
// letters and digits.
struct TScenarioFault
{
    const char* mName;
    std::string mText;
    const char* mReason;
};

// Numbers the chunks from 0 without a gap, as reading ends at the first missing number. Squads(21,
// 0) therefore brings the 21st squad to a side that takes 20.
std::string Squads(u32 count, u32 side)
{
    std::string text;
    for (u32 i = 0; i < count; ++i)
    {
        text += "[SQUAD" + std::to_string(i) + "]\nSIDE " + std::to_string(side) +
                "\nTYPENAME FOOT\nMEN 10\n";
    }
    return text;
}

// These two must stand above the tables that use them, as all are set up at program start in the
// order of the file. SQUAD ends inside its chunk, so a row can add further keys to it, and it has
// no SIDE, so its squad belongs to side 1.
const std::string MAP = "[MAP]\nNAME riverford\n";
const std::string SQUAD = "[SQUAD0]\nTYPENAME FOOT\nMEN 10\n";

// The numeric rows lie just outside what is accepted, such as 7 waypoints where 6 fit, zone 3,
// side 2 or 32 as a reward group. In "REWARD 0 1 1 0 0 1 # -1" the # skips the skill, so that -1
// lands on the upgrade group. Rows that begin with MAP or SQUAD have a sound start, so the fault
// lies in what follows.
const TScenarioFault SCENARIO_FAULTS[] = {
    {"NoMapChunk", "[SCENARIO]\nGOLD 5\n", "Missing MAP name in scenario file"},
    {"NoMapName", "[MAP]\nSKIRMISH\n", "Missing MAP NAME in scenario file"},
    {"MapNameTooLong", "[MAP]\nNAME " + std::string(128, 'm') + "\n", "MAP NAME too long"},
    {"MapNameWithBackslash", "[MAP]\nNAME ..\\..\\secret\n", "may not hold"},
    {"MapNameWithDots", "[MAP]\nNAME river..ford\n", "may not hold"},
    {"EmptyInteger", MAP + "[SCENARIO]\nGOLD\nDEPLOYTILES 0\n",
     "Empty string trying to find value: GOLD"},
    {"NoDeployInfo", MAP + "[SCENARIO]\nGOLD 5\n", "Missing Deploy Info in scenario file test.WSS"},
    {"NegativeDeployTiles", MAP + "[SCENARIO]\nDEPLOYTILES -1\n", "DEPLOYTILES -1"},
    {"TooManyDeployTiles", MAP + "[SCENARIO]\nDEPLOYTILES 4097\n", "DEPLOYTILES 4097"},
    {"MissingDeployLine", MAP + "[SCENARIO]\nDEPLOYTILES 2\nDEPLOY 1 1 1\n",
     "Missing a Deploy Entry in scenario file test.WSS"},
    {"ShortDeployLine", MAP + "[SCENARIO]\nDEPLOYTILES 1\nDEPLOY 1 1\n", "has 2 values, not 3"},
    {"NegativeDeployTile", MAP + "[SCENARIO]\nDEPLOYTILES 1\nDEPLOY -1 1 1\n", "names no order"},
    {"BadDeployZone", MAP + "[SCENARIO]\nDEPLOYTILES 1\nDEPLOY 1 1 3\n", "names no order"},
    {"ShortRewardLine", MAP + "[SCENARIO]\nDEPLOYTILES 0\nREWARD 0 1 1 1 1\n",
     "has 5 values, at least 6"},
    {"RewardGroupTooLarge", MAP + "[SCENARIO]\nDEPLOYTILES 0\nREWARD 0 1 1 32 1 1\n",
     "reward group 32"},
    {"NegativeRewardGroup", MAP + "[SCENARIO]\nDEPLOYTILES 0\nREWARD 0 1 1 0 0 1 # -1\n",
     "reward group -1"},
    {"BadSide", MAP + "[SQUAD0]\nSIDE 2\nTYPENAME FOOT\nMEN 10\n", "Invalid Side Value 2"},
    {"TooManySquads", MAP + Squads(21, 0), "which may have at most 20"},
    {"NoTypeName", MAP + "[SQUAD0]\nMEN 10\n", "Missing TYPENAME in scenario file"},
    {"UnknownType", MAP + "[SQUAD0]\nTYPENAME DRAGON\nMEN 10\n",
     "Failed to find squad type DRAGON in scenario test.WSS"},
    {"NoMen", MAP + "[SQUAD0]\nTYPENAME FOOT\n", "has 0 men"},
    {"TooManyMen", MAP + "[SQUAD0]\nTYPENAME FOOT\nMEN 129\n", "has 129 men"},
    {"LevelTooHigh", MAP + SQUAD + "LEVEL 5000\n", "level 5000"},
    {"TooManyWaypoints", MAP + SQUAD + "WAYPOINTS 7\n", "has 7 waypoints, at most 6"},
    {"NegativeWaypoints", MAP + SQUAD + "WAYPOINTS -1\n", "has -1 waypoints"},
    {"MissingWaypoint", MAP + SQUAD + "WAYPOINTS 2\nWP0 1 2 3 4 5\n",
     "Missing Tokens for waypoint in scenario file"},
    {"ShortWaypoint", MAP + SQUAD + "WAYPOINTS 1\nWP0 1 2 3 4\n", "WP0 has 4 values, not 5"},
    {"EmptyBonus", MAP + SQUAD + "BONUS\n", "Empty string trying to find string value: BONUS"},
    {"BrokenHeader", MAP + "[SQUAD0\nTYPENAME FOOT\n", ""},
};

class ScenarioFaultTest : public ScenarioTest, public ::testing::WithParamInterface<TScenarioFault>
{
};

TEST_P(ScenarioFaultTest, IsRefusedWithTheFileAndTheReason)
{
    const TScenarioFault& fault = GetParam();
    EXPECT_FALSE(Load(fault.mText));
    const std::string problem = mProblem;
    // The opening with the file's name is checked apart from the reason, so the rows need to hold
    // just the part that differs.
    EXPECT_NE(problem.find("Scenario test.WSS is refused: "), std::string::npos) << problem;
    EXPECT_NE(problem.find(fault.mReason), std::string::npos) << problem;
    EXPECT_EQ(mScenario->mArmies[0].mSquadCount + mScenario->mArmies[1].mSquadCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, ScenarioFaultTest, ::testing::ValuesIn(SCENARIO_FAULTS),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(ScenarioTest, AMissingFileIsRefused)
{
    // Calls the record directly, because the fixture's Load would write the file first. Here the
    // whole message is compared, which pins down its exact form.
    EXPECT_FALSE(mScenario->Load("nothing.WSS", mProblem, sizeof(mProblem)));
    EXPECT_STREQ(mProblem, "Scenario nothing.WSS is refused: the file cannot be opened");
}

TEST_F(ScenarioTest, TwentySquadsASideFitWithSixWaypointsEach)
{
    std::string text = MAP;
    // The squads take sides in turn, and i / 2 is the place within the side. Squad i / 2 stands in
    // tile column i / 2, from 0 to 19. Side 0 uses rows 0 to 5; side 1 is 60 further down and uses
    // rows 7 to 12. All starting tiles thus differ and lie on the map of 24 x 24.
    for (u32 i = 0; i < 40; ++i)
    {
        text += "[SQUAD" + std::to_string(i) + "]\nSIDE " + std::to_string(i % 2) +
                "\nTYPENAME FOOT\nMEN 10\nWAYPOINTS 6\n";
        for (int w = 0; w < 6; ++w)
        {
            text += "WP" + std::to_string(w) + " " + std::to_string(64 + 8 * (i / 2)) + " " +
                    std::to_string(64 + 8 * w + 60 * (i % 2)) + " 0 0 0\n";
        }
    }
    ASSERT_TRUE(Load(text)) << mProblem;
    EXPECT_EQ(mScenario->mArmies[0].mSquadCount, 20u);
    EXPECT_EQ(mScenario->mArmies[1].mSquadCount, 20u);
    // The last waypoint of the last squad, where an array one entry too short would show: 64 + 8 *
    // 5 + 60 is 164.
    EXPECT_EQ(mScenario->Squad(1, 19).mWaypoints[5][1], 64 + 40 + 60);
    EXPECT_TRUE(mScenario->CheckTiles(24, 24, mProblem, sizeof(mProblem))) << mProblem;
}

// A tile is 8 wide and the map begins at 64. Dividing (60 - 64) by 8 gives 0, so positions from 57
// up to 71 all count as tile 0; 50 gives -14 / 8, which is -1. A test against tile 0 therefore
// lets a waypoint lie up to 7 before the map's edge.
TEST(ScenarioTiles, AWaypointIsOnTheTileTheBattlePlacesItOn)
{
    EXPECT_EQ(WaypointTile(64), 0);
    EXPECT_EQ(WaypointTile(71), 0);
    EXPECT_EQ(WaypointTile(72), 1);
    EXPECT_EQ(WaypointTile(60), 0) << "divided toward zero";
    EXPECT_EQ(WaypointTile(50), -1);
}

// Unlike the faults above, these texts are sound as files: Load accepts them, and they fail only
// against the size of a map.
struct TTileFault
{
    const char* mName;
    std::string mText;
    const char* mReason;
};

// On 24 tiles the last index is 23, so a deploy tile at 24 is one too far. For the waypoints, (300
// - 64) / 8 is 29 and (40 - 64) / 8 is -3. The two squads stand at different points, (100, 100)
// and (103, 98), but both fall on tile (4, 4).
const TTileFault TILE_FAULTS[] = {
    {"DeployTileOffTheMap", MAP + "[SCENARIO]\nDEPLOYTILES 1\nDEPLOY 24 3 1\n",
     "deploy tile (24, 3) is off the map of 24 x 24 tiles"},
    {"NoStartingWaypoint", MAP + SQUAD, "squad 0 of side 1 has no starting waypoint"},
    {"WaypointOffTheMap", MAP + SQUAD + "WAYPOINTS 2\nWP0 64 64 0 0 0\nWP1 64 300 0 0 0\n",
     "waypoint 1 of squad 0 of side 1 is on tile (0, 29)"},
    {"WaypointBeforeTheMap", MAP + SQUAD + "WAYPOINTS 1\nWP0 40 64 0 0 0\n", "is on tile (-3, 0)"},
    {"TwoSquadsOnOneTile",
     MAP + "[SQUAD0]\nSIDE 0\nTYPENAME FOOT\nMEN 10\nWAYPOINTS 1\nWP0 100 100 0 0 0\n"
           "[SQUAD1]\nTYPENAME FOOT\nMEN 10\nWAYPOINTS 1\nWP0 103 98 0 0 0\n",
     "squad 0 of side 1 starts on the tile of squad 0 of side 0"},
};

class ScenarioTileTest : public ScenarioTest, public ::testing::WithParamInterface<TTileFault>
{
};

TEST_P(ScenarioTileTest, DoesNotFitTheMap)
{
    // A refusal here would mean that the row is wrong, not that it misses the map, so the test
    // stops before CheckTiles.
    ASSERT_TRUE(Load(GetParam().mText)) << mProblem;
    EXPECT_FALSE(mScenario->CheckTiles(24, 24, mProblem, sizeof(mProblem)));
    EXPECT_NE(std::string(mProblem).find(GetParam().mReason), std::string::npos) << mProblem;
}

INSTANTIATE_TEST_SUITE_P(Faults, ScenarioTileTest, ::testing::ValuesIn(TILE_FAULTS),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(ScenarioTest, AScenarioOnItsMapFits)
{
    ASSERT_TRUE(Load(FULL_SCENARIO)) << mProblem;
    EXPECT_TRUE(mScenario->CheckTiles(24, 24, mProblem, sizeof(mProblem))) << mProblem;
    // Rows run from 0 to 19 on this map. The archers' waypoint at y 230 is also on row 20, as (230
    // - 64) / 8 is 20, so moving the deploy tile alone would not make the scenario fit.
    EXPECT_FALSE(mScenario->CheckTiles(20, 20, mProblem, sizeof(mProblem)))
        << "the third deploy tile is at y 20";
}
} // namespace
