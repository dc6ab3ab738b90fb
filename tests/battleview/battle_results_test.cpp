// The end of a battle on the bundled ford crossing: the end-of-battle dialog with its banner,
// the usage report, the results screen's count-up after a win, a loss and a battle where nothing
// happened (bars, gold, reward panels and when the buttons may leave), the buttons' transitions,
// and the rewards: experience, groups, skills, gold and cards paid or held back on a table of
// outcomes, the script's temporary skills taken back, first-win rewards dropped once won.
#include "battle_display_fixture.h"

#include "battle/battle_command.h"
#include "battle/battle_script_handler.h"
#include "battleview/battle_results_handler.h"
#include "campaign/game_data.h"
#include "gamedata/bonus_def.h"
#include "kernel/script_helper.h"
#include "ui/ui_loader.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct TMetric
{
    std::string name;
    s32 value;
};

std::vector<TMetric> gMetrics;
std::vector<s32> gTransitions;
std::vector<s32> gEntryModes;

void RecordMetric(u32 set, const char* name, s32 value)
{
    EXPECT_EQ(set, METRIC_SET_ADD);
    gMetrics.push_back({name, value});
}

class ResultsTest : public test::BattleDisplayTest
{
protected:
    static void SetUpTestSuite()
    {
        test::BattleDisplayTest::SetUpTestSuite();
        RegisterBattleResultsHandler();
        TUILoadContext context{1, -1};
        for (const char* file :
             {"data\\ui\\endbattle.txt", "data\\ui\\postbattletext.txt", "data\\ui\\results.txt"})
        {
            ReadUIFile(&context, file);
        }
    }

    void SetUp() override
    {
        test::BattleDisplayTest::SetUp();
        gMetrics.clear();
        gTransitions.clear();
        gEntryModes.clear();
        gBattleGameHooks.sendMetric = RecordMetric;
        gBattleGameHooks.setTransition = [](s32 transition) { gTransitions.push_back(transition); };
        gBattleGameHooks.setArmyListEntryMode = [](s32 mode) { gEntryModes.push_back(mode); };
        LoadBattle();
        mDisplay->ResumeBattle(false);
        mDisplay->mWonVariable = &mWon;
        gGameData = &mGameData;
        gMetrics.clear();
    }
    void TearDown() override
    {
        gGameData = nullptr;
        if (gUIManager != nullptr)
        {
            gUIManager->HideAllScreens();
        }
        test::BattleDisplayTest::TearDown();
    }

    // The battle decided for the side, each own squad having killed and lost the given men.
    void EndBattle(u32 winner, u32 kills = 0, u32 dead = 0)
    {
        for (SBattleDisplaySlot* slot : Deployed(0))
        {
            slot->squad->mKills = kills;
            slot->squad->mDead = dead;
        }
        mDisplay->mResult = winner;
        mDisplay->ShowEndBattle();
    }

    // UI ticks of the results count-up until the step reaches at least the value.
    void RunResultsTo(s32 step)
    {
        while (mDisplay->mResultsState < step)
        {
            mDisplay->UpdateResults();
        }
    }

    static CUIObject* Control(const char* name) { return gUIManager->FindObject(name); }
    static bool Visible(const char* name) { return Control(name)->mVisible; }
    static s32 BarValue(const char* name)
    {
        return static_cast<CUIProgressBar*>(Control(name))->mValue;
    }
    static std::u16string BarText(const char* name)
    {
        return static_cast<CUIProgressBar*>(Control(name))->mText.GetText();
    }
    static std::u16string Wide(const std::string& narrow)
    {
        return CWideString(narrow.c_str()).GetText();
    }
    static bool Press(const char* name)
    {
        TUIEvent event{Control(name)->mId, 0, 0};
        return BattleResultsHandler(&event);
    }

    TScriptVariable mWon = {"$$WON_FORD_CROSSING", 0, 0};
    CGameData mGameData;
};

TEST_F(ResultsTest, AWonBattleOpensTheDialogAndReportsEachSquadThenTheWin)
{
    EndBattle(0, 7, 3);
    EXPECT_TRUE(gUIManager->IsScreenShown("EndBattle"));
    EXPECT_TRUE(Visible("ENDBATTLEWON"));
    EXPECT_FALSE(Visible("ENDBATTLELOST"));
    EXPECT_TRUE(Visible("ENDBATTLEOK"));
    const size_t squads = Deployed(0).size();
    ASSERT_EQ(gMetrics.size(), 2 * squads + 1);
    for (size_t i = 0; i < squads; ++i)
    {
        EXPECT_EQ(gMetrics[2 * i].name, "Total_Kills");
        EXPECT_EQ(gMetrics[2 * i].value, 7);
        EXPECT_EQ(gMetrics[2 * i + 1].name, "Total_Casualties");
        EXPECT_EQ(gMetrics[2 * i + 1].value, 3);
    }
    EXPECT_EQ(gMetrics.back().name, "Wins");
    EXPECT_EQ(mWon.value, 1);
}

TEST_F(ResultsTest, ALostBattleShowsTheLostBannerAndReportsTheLoss)
{
    EndBattle(1);
    EXPECT_FALSE(Visible("ENDBATTLEWON"));
    EXPECT_TRUE(Visible("ENDBATTLELOST"));
    ASSERT_FALSE(gMetrics.empty());
    EXPECT_EQ(gMetrics.back().name, "Losses");
    EXPECT_EQ(mWon.value, 0);
}

// The winner of a two-player result command comes from the peer.
TEST_F(ResultsTest, AResultCommandOpensTheDialogOnceForASide)
{
    SBattleCommand command = {BATTLE_COMMAND_ID, 0, 0, 0, eCommandBattleResult, {2}};
    EXPECT_FALSE(mDisplay->ExecuteResultCommand(command));
    EXPECT_EQ(mDisplay->mResult, NO_RESULT);
    EXPECT_FALSE(gUIManager->IsScreenShown("EndBattle"));
    command.mArgs[0] = 1;
    EXPECT_TRUE(mDisplay->ExecuteResultCommand(command));
    EXPECT_EQ(mDisplay->mResult, 1u);
    EXPECT_EQ(mDisplay->mCombat->mWinner, 1u);
    EXPECT_TRUE(gUIManager->IsScreenShown("EndBattle"));
    EXPECT_TRUE(Visible("ENDBATTLELOST"));
    const size_t reports = gMetrics.size();
    command.mArgs[0] = 0;
    EXPECT_TRUE(mDisplay->ExecuteResultCommand(command));
    EXPECT_EQ(mDisplay->mResult, 1u);
    EXPECT_EQ(gMetrics.size(), reports);
}

TEST_F(ResultsTest, CountUpAfterAWinBarsThenGoldThenTheReward)
{
    // The ford's one reward pays 150 gold; here it brings the first card too.
    mDisplay->mScenario.mRewards[0].mCard = 1;
    EndBattle(0, 10, 2);
    ASSERT_TRUE(Press("ENDBATTLEOK"));
    EXPECT_TRUE(gUIManager->IsScreenShown("RESULTS"));
    EXPECT_FALSE(gUIManager->IsScreenShown("EndBattle"));
    EXPECT_EQ(mDisplay->mResultsState, 0);
    EXPECT_FALSE(Visible("RESULTSREWARD0"));
    const u32 squads = u32(Deployed(0).size());

    mDisplay->UpdateResults();
    EXPECT_EQ(mDisplay->mResultsState, 2);
    RunResultsTo(50);
    // Own kills are the larger side's: the bar is half way at half the count-up.
    EXPECT_EQ(BarValue("RESULTSMYKILLS"), 50);
    RunResultsTo(100);
    EXPECT_EQ(BarValue("RESULTSMYKILLS"), 100);
    EXPECT_EQ(BarText("RESULTSMYKILLS"), Wide(std::to_string(10 * squads)));
    const u32 ordered[2] = {mDisplay->mResultSquadStates[0][eSquadOrdered],
                            mDisplay->mResultSquadStates[1][eSquadOrdered]};
    EXPECT_EQ(ordered[0], squads);
    EXPECT_EQ(BarValue("RESULTSMYORDERED"),
              s32(ordered[0] * 100 / std::max(ordered[0], ordered[1])));
    EXPECT_EQ(BarValue("RESULTSENEMYORDERED"),
              s32(ordered[1] * 100 / std::max(ordered[0], ordered[1])));
    EXPECT_EQ(BarValue("RESULTSGOLD"), 0);

    // The scenario's 300 gold counts up from step 110 to 160.
    RunResultsTo(136);
    EXPECT_EQ(BarValue("RESULTSGOLD"), 52);
    RunResultsTo(160);
    EXPECT_EQ(BarValue("RESULTSGOLD"), 100);
    EXPECT_EQ(BarText("RESULTSGOLD"), u"300");
    EXPECT_FALSE(mDisplay->mResultsDone);

    // The reward at step 180, which ends the count-up: the gold icon, then the card's.
    RunResultsTo(180);
    EXPECT_TRUE(mDisplay->mResultsDone);
    EXPECT_TRUE(Visible("RESULTSREWARD0"));
    EXPECT_FALSE(Visible("RESULTSREWARDFAILED0"));
    EXPECT_TRUE(Visible("RESULTSREWARDICON00"));
    EXPECT_TRUE(Visible("RESULTSREWARDICON01"));
    for (const char* hidden : {"RESULTSREWARDICON02", "RESULTSREWARDICON03", "RESULTSREWARDICON04",
                               "RESULTSREWARDICON05"})
    {
        EXPECT_FALSE(Visible(hidden)) << hidden;
    }
    EXPECT_FALSE(Visible("RESULTSREWARD1"));
}

TEST_F(ResultsTest, CountUpAfterALossHasNoGoldAndFailsEveryReward)
{
    mDisplay->mScenario.mRewards[0].mWon = 1;
    EndBattle(1);
    mDisplay->ShowResults();
    mDisplay->UpdateResults();
    EXPECT_EQ(mDisplay->mResultsState, 5);
    RunResultsTo(180);
    EXPECT_EQ(BarValue("RESULTSGOLD"), 0);
    EXPECT_TRUE(mDisplay->mResultsDone);
    EXPECT_TRUE(Visible("RESULTSREWARD0"));
    EXPECT_TRUE(Visible("RESULTSREWARDFAILED0"));
    EXPECT_FALSE(Visible("RESULTSREWARDICON00"));
    EXPECT_EQ(std::u16string(static_cast<CUIText*>(Control("RESULTSREWARD0"))->mText.GetText()),
              u"");
}

// A battle that ends before anyone fought: every figure 0 (no bar moves, no full scale), and
// without gold the count-up jumps from 110 to 160.
TEST_F(ResultsTest, NothingHappenedKeepsTheBarsEmptyAndSkipsTheGold)
{
    mDisplay->mScenario.mGold = 0;
    mDisplay->mScenario.mRewardCount = 0;
    EndBattle(0);
    mDisplay->ShowResults();
    RunResultsTo(100);
    EXPECT_EQ(BarValue("RESULTSMYKILLS"), 0);
    EXPECT_EQ(BarValue("RESULTSMYCAS"), 0);
    EXPECT_EQ(BarText("RESULTSMYKILLS"), u"0");
    RunResultsTo(110);
    EXPECT_EQ(mDisplay->mResultsState, 160);
    EXPECT_EQ(BarValue("RESULTSGOLD"), 0);
    EXPECT_FALSE(mDisplay->mResultsDone);
    RunResultsTo(180);
    EXPECT_TRUE(mDisplay->mResultsDone);
}

struct TBarCase
{
    u32 value;
    u32 fullScale;
    s32 percent;
    s32 position;
    const char16_t* text;
};

TEST_F(ResultsTest, BarPositionAndText)
{
    const TBarCase cases[] = {
        {1, 300, 100, 1, u"1"}, // a figure too small to show still shows at the end
        {1, 300, 50, 0, u"0"},  // ... but not before it
        {0, 300, 100, 0, u"0"}, // nothing shows nothing
        {150, 300, 100, 50, u"150"}, {300, 300, 40, 40, u"120"},
        {5, 0, 100, 1, u"5"}, // no full scale: the end still shows something
        {5, 0, 60, 0, u"3"},
    };
    for (const TBarCase& c : cases)
    {
        mDisplay->SetResultsBar("RESULTSMYKILLS", c.value, c.fullScale, c.percent);
        EXPECT_EQ(BarValue("RESULTSMYKILLS"), c.position) << c.value << "/" << c.fullScale;
        EXPECT_EQ(BarText("RESULTSMYKILLS"), c.text) << c.value << "/" << c.fullScale;
    }
}

TEST_F(ResultsTest, FourRewardsAppearTwentyStepsApart)
{
    mDisplay->mScenario.mRewardCount = 0;
    for (s32 i = 0; i < 4; ++i)
    {
        mDisplay->AddReward(i, "", 10, 0, 0, 0, "");
    }
    EndBattle(0);
    mDisplay->ShowResults();
    const s32 steps[] = {180, 200, 220, 240};
    for (u32 n = 0; n < 4; ++n)
    {
        const std::string panel = "RESULTSREWARD" + std::to_string(n);
        RunResultsTo(steps[n] - 2);
        EXPECT_FALSE(Visible(panel.c_str())) << n;
        RunResultsTo(steps[n]);
        EXPECT_TRUE(Visible(panel.c_str())) << n;
        EXPECT_EQ(bool(mDisplay->mResultsDone), n == 3) << n;
    }
}

TEST_F(ResultsTest, ArmyListButtonOnlyOutsideSkirmishAndTwoPlayerBattles)
{
    EndBattle(0);
    mDisplay->ShowResults();
    mDisplay->UpdateResults();
    EXPECT_TRUE(Visible("ResultsALBack"));
    mDisplay->mScenario.mSkirmish = 1;
    mDisplay->UpdateResults();
    EXPECT_FALSE(Visible("ResultsALBack"));
    mDisplay->mScenario.mSkirmish = 0;
    gBattleGameHooks.isTwoPlayer = [] { return true; };
    mDisplay->UpdateResults();
    EXPECT_FALSE(Visible("ResultsALBack"));
}

struct TLeaveCase
{
    u32 winner;
    u8 skirmish;
    const char* button;
    s32 transition;
};

TEST_F(ResultsTest, AButtonFinishesTheCountUpThenLeaves)
{
    const TLeaveCase cases[] = {
        {0, 0, "ResultsQM", 1}, {1, 0, "ResultsQM", 2}, {1, 1, "ResultsQM", 1},
        {0, 0, "ResultsAL", 4}, {1, 0, "ResultsAL", 5},
    };
    for (const TLeaveCase& c : cases)
    {
        gTransitions.clear();
        gEntryModes.clear();
        mDisplay->mScenario.mSkirmish = c.skirmish;
        mDisplay->mResult = c.winner;
        mDisplay->ShowResults();
        ASSERT_TRUE(Press(c.button));
        EXPECT_TRUE(mDisplay->mResultsDone) << c.button;
        EXPECT_GE(mDisplay->mResultsState, 500);
        EXPECT_TRUE(gTransitions.empty()) << c.button;
        ASSERT_TRUE(Press(c.button));
        EXPECT_EQ(gTransitions, std::vector<s32>{c.transition}) << c.button << " " << c.winner;
        const bool armyList = std::string(c.button) == "ResultsAL";
        EXPECT_EQ(gEntryModes.size(), armyList ? 1u : 0u);
    }
}

TEST_F(ResultsTest, PostBattleTextComesBetweenTheDialogAndTheResults)
{
    snprintf(mDisplay->mStartInfo.mPostBattleText, POST_BATTLE_TAG_SIZE, "IDS_REWARD_GOLD");
    EndBattle(0);
    ASSERT_TRUE(Press("ENDBATTLEOK"));
    EXPECT_TRUE(gUIManager->IsScreenShown("PostBattleTextDisplay"));
    EXPECT_EQ(mDisplay->mResultsState, NO_RESULTS);
    ASSERT_TRUE(Press("PostBattleTextOK"));
    EXPECT_TRUE(gUIManager->IsScreenShown("RESULTS"));
    EXPECT_EQ(mDisplay->mResultsState, 0);
}

// What the army copy of the player holds after the end of the battle.
struct TArmyAfter
{
    s32 gold;
    u32 weaponMask;
    u32 firstSquadWeapons;
    bool rewardedSkill;
    bool tempSkill;
    u32 cards;
};

struct TOutcomeCase
{
    const char* name;
    u32 winner;
    u8 rewardWon;
    u8 firstWinOnly;
    s32 winsBefore;
    TArmyAfter after;
};

TEST_F(ResultsTest, RewardsOnATableOfOutcomes)
{
    const s32 startGold = 1000;
    // The ford pays 300; its reward is replaced by 50 gold, weapon group 3 and the first card.
    const TOutcomeCase cases[] = {
        {"won", 0, 1, 0, 0, {startGold + 300 + 25 + 50, 8, 8, true, false, 1}},
        {"won, reward not won", 0, 0, 0, 0, {startGold + 300 + 25, 0, 0, true, false, 0}},
        {"won, first win", 0, 1, 1, 0, {startGold + 300 + 25 + 50, 8, 8, true, false, 1}},
        {"won again, first-win reward dropped",
         0,
         1,
         1,
         1,
         {startGold + 300 + 25, 0, 0, true, false, 0}},
        {"lost", 1, 1, 0, 0, {startGold, 0, 0, false, false, 0}},
    };
    const s32 rewarded = gSideData->FindBonus("DRILLED");
    const s32 temporary = gSideData->FindBonus("ENDURANCE");
    ASSERT_GE(rewarded, 0);
    ASSERT_GE(temporary, 0);
    for (const TOutcomeCase& c : cases)
    {
        TearDown();
        SetUp();
        mWon.value = c.winsBefore;
        CArmy& army = mDisplay->mArmies[0];
        army.mGold = startGold;
        mDisplay->mScenario.mRewardCount = 1;
        mDisplay->mScenario.mRewards[0] =
            TScenarioReward{-1, 0, 50, 3, 0, 0, 1, c.rewardWon, c.firstWinOnly};
        SBattleDisplaySlot* first = Deployed(0)[0];
        mDisplay->RewardSquadSkill(first->squad, "DRILLED");
        mDisplay->AddTempSquadSkill(first->squad, "ENDURANCE");
        mDisplay->mScriptHandler->mGold = 25;
        CArmySquad& armySquad = army.mSquads[first->mArmyIndex];
        EXPECT_TRUE(armySquad.HasBonus(u32(rewarded))) << c.name;
        EXPECT_TRUE(armySquad.HasBonus(u32(temporary))) << c.name;

        EndBattle(c.winner);
        EXPECT_EQ(army.mGold, c.after.gold) << c.name;
        EXPECT_EQ(army.mRecruitMasks[0], c.after.weaponMask) << c.name;
        EXPECT_EQ(army.mSquads[0].mRecruitMasks[0], c.after.firstSquadWeapons) << c.name;
        EXPECT_EQ(armySquad.HasBonus(u32(rewarded)), c.after.rewardedSkill) << c.name;
        EXPECT_EQ(armySquad.HasBonus(u32(temporary)), c.after.tempSkill) << c.name;
        EXPECT_EQ(army.mCards[0], c.after.cards) << c.name;
        EXPECT_EQ(mWon.value, c.winsBefore + (c.winner == 0 ? 1 : 0)) << c.name;
    }
}

TEST_F(ResultsTest, AWonBattleAddsTheEarnedExperienceAndResetsTheFlags)
{
    std::vector<SBattleDisplaySlot*> slots = Deployed(0);
    ASSERT_GE(slots.size(), 2u);
    CArmySquad& levelled = *mDisplay->ArmySquadOf(slots[0]);
    CArmySquad& unchanged = *mDisplay->ArmySquadOf(slots[1]);
    levelled.mFlags = SQUAD_FLAG_LEVELLED | SQUAD_FLAG_SKILL_POINTS;
    unchanged.mFlags = SQUAD_FLAG_LEVELLED;
    const u32 need = gSideData->GetXPForLevel(levelled.mTemplate, 1);
    slots[0]->squad->mExperience = need;
    slots[1]->squad->mExperience = 0;
    const u32 before = unchanged.mExperience;
    EndBattle(0);
    EXPECT_EQ(levelled.mLevel, 1u);
    EXPECT_EQ(levelled.mExperience, need);
    EXPECT_NE(levelled.mFlags & SQUAD_FLAG_LEVELLED, 0);
    EXPECT_EQ(unchanged.mExperience, before);
    EXPECT_EQ(unchanged.mFlags, 0);
}

TEST_F(ResultsTest, CasualtiesStayOnlyWhenTheCampaignKeepsLosses)
{
    for (const u8 losses : {u8(0), u8(1)})
    {
        TearDown();
        SetUp();
        mGameData.mLosses = losses;
        CArmySquad& armySquad = *mDisplay->ArmySquadOf(Deployed(0)[0]);
        armySquad.mWounded = 2;
        EndBattle(1, 0, 5);
        EXPECT_EQ(armySquad.mWounded, losses ? 7 : 0) << int(losses);
    }
}

TEST_F(ResultsTest, ScriptRewardsAndTheirFaults)
{
    CBattleSquad* squad = Deployed(0)[0]->squad;
    CArmySquad& armySquad = *mDisplay->ArmySquadOf(Deployed(0)[0]);
    u8 before[SKILL_SET_BYTES];
    memcpy(before, armySquad.mSkills, SKILL_SET_BYTES);
    mDisplay->AddTempSquadSkill(squad, "ENDURANCE");
    mDisplay->RemoveTempSquadSkill(squad, "ENDURANCE");
    EXPECT_EQ(memcmp(before, armySquad.mSkills, SKILL_SET_BYTES), 0);
    mDisplay->AddTempSquadSkill(squad, "NO_SUCH_SKILL");
    mDisplay->RewardSquadSkill(squad, "NO_SUCH_SKILL");
    EXPECT_EQ(memcmp(before, armySquad.mSkills, SKILL_SET_BYTES), 0);
    EXPECT_EQ(mDisplay->mSquadRewards.NumElements(), 0u);

    mDisplay->mScenario.mRewardCount = 0;
    test::LogCapture log;
    mDisplay->AddReward(1, "", 0, 0, 0, 0, "");
    EXPECT_FALSE(log.Has("REWARD ERROR"));
    mDisplay->AddReward(2, "#", 5, 0, 0, 0, "NO_SUCH_CARD");
    EXPECT_TRUE(log.Has("REWARD ERROR:   skill # not found..."));
    EXPECT_TRUE(log.Has("REWARD ERROR:   card NO_SUCH_CARD not found..."));
    ASSERT_EQ(mDisplay->mScenario.mRewardCount, 2u);
    EXPECT_EQ(mDisplay->mScenario.mRewards[1].mSkill, -1);
    EXPECT_EQ(mDisplay->mScenario.mRewards[1].mCard, 0);
    EXPECT_EQ(mDisplay->mScenario.mRewards[1].mWon, 1);
    mDisplay->AddReward(3, "", 0, 0, 0, 0, "VOLLEY");
    mDisplay->AddReward(4, "", 0, 0, 0, 0, "");
    mDisplay->AddReward(5, "", 0, 0, 0, 0, "");
    EXPECT_EQ(mDisplay->mScenario.mRewardCount, 4u);
    EXPECT_EQ(mDisplay->mScenario.mRewards[2].mCard, gSideData->mCardTable->FindCard("VOLLEY") + 1);

    mDisplay->RewardSetWon(0, 0);
    mDisplay->RewardSetWon(4, 0);
    mDisplay->RewardSetWon(-1, 0);
    EXPECT_EQ(mDisplay->mScenario.mRewards[0].mWon, 0);
    EXPECT_EQ(mDisplay->mScenario.mRewards[3].mWon, 1);
}

// The bundled weapons carry no MASK, so all of them form group 0 and no other group has any.
TEST_F(ResultsTest, RewardIconTooltipsNameTheAddonsOfTheGroup)
{
    std::u16string names;
    for (u32 i = 0; i < gSideData->mAddonCount[eatWeapon]; ++i)
    {
        const TAddonDef* addon = gSideData->GetAddon(eatWeapon, i);
        if (addon->mMask == 0 && !addon->mDuplicate)
        {
            names += u"\n";
            names += addon->mDisplayName;
        }
    }
    ASSERT_FALSE(names.empty());
    CWideString text;
    AppendRewardAddonNames(&text, eatWeapon, 0);
    EXPECT_EQ(std::u16string(text.GetText()), names);
    CWideString none;
    AppendRewardAddonNames(&none, eatShield, 5);
    EXPECT_TRUE(none.IsEmpty());
}
} // namespace
