// A skirmish played through the program's window from the main menu to its battle's results and
// back, as a player who has finished the first campaign plays it, in a child process of its own
// (the end-to-end runner of the window driver): a small army built in the army editor within its
// level budget and saved, the skirmish campaign, the set-up of its first battle (the enemy's side
// and strength, the army just built), the battle deployed, the test's orders given and the battle
// fought to its end, the end dialog and the results counted up, the campaign map again with the
// skirmish done and offered anew, and the way back to the main menu, which keeps no save of a
// skirmish. The player's settings are those of a slow machine: a small window, no shadows, bloom
// or environment maps, every tree a billboard, squads loaded when first needed, the fastest
// battle speed and a short end-of-battle delay.
#include "common/test_support.h"
#include "end_to_end_driver.h"
#include "engine/texture_movie.h"
#include "ui/ui_movie_display.h"
#include "ui/ui_progress_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace
{
using namespace end_to_end;

constexpr const char* TWEAKS =
    "Launcher 0\nWindowed 1\nRezX 640\nRezY 480\nTreeLODNear 1\nTreeLODFar 2\n"
    "BattleWinDelay 10\n";
constexpr const char* OPTIONS =
    "Campaigns 1\nQuickStart 1\nShadows 0\nBloom 0\nDynEnv 0\nBattleSpeed 10\n";
constexpr s32 SMALL_DESIGN_SIZE = 0;
constexpr u32 SMALL_LEVEL_BUDGET = 25;
constexpr const char* ARMY_FILE = "1.SAV";

// The army editor: a new small army with its general, who takes one level of the budget, and a
// recruit; leaving offers to save it, on a new entry of the save list.
void AddSmallArmy()
{
    gSteps.push_back(
        {"Army Editor", [] { return Enabled("MAINArmyEditor"); }, [] { Click("MAINArmyEditor"); }});
    gSteps.push_back({"the new army", [] { return Shown(NEW_ARMY_SCREEN); },
                      [] { Click("LSDesignResetSmall"); }});
    gSteps.push_back({"the small army with its general and its whole budget",
                      []
                      {
                          const CArmy& army = gGame->mData->mArmy;
                          return Shown("ArmyList") && !Shown(NEW_ARMY_SCREEN) &&
                                 army.mSquadCount == 1 && gGame->mDesignSize == SMALL_DESIGN_SIZE &&
                                 army.mSkirmishLevels == SMALL_LEVEL_BUDGET;
                      },
                      [] { Click("ArmyListLevelUpButton"); }});
    gSteps.push_back({"a level of the budget spent",
                      [] { return gGame->mData->mArmy.mSkirmishLevels == SMALL_LEVEL_BUDGET - 1; },
                      [] { Click("ArmyListBuySquadButton"); }});
    AddRecruitAndSaveArmy();
}

// The skirmish campaign chosen on its wheel with Enter, at the difficulty Enter takes.
void AddSkirmish()
{
    gSteps.push_back({"Skirmish is open", [] { return Enabled("MAINSKIRMISH"); },
                      [] { Click("MAINSKIRMISH"); }});
    gSteps.push_back({"the skirmish campaigns",
                      [] { return Shown("CAMPAIGNS") && gGame->mSkirmish; },
                      [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the difficulty", [] { return Shown("Difficulty"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back({"the skirmish campaign started",
                      []
                      {
                          return Settled() && !Shown("Difficulty") && gCampaign != nullptr &&
                                 strcmp(gGame->mData->mCampaign, "$skirmish") == 0;
                      },
                      [] {}});
}

bool EndsWith(const char* text, const char* end)
{
    const size_t length = strlen(text);
    const size_t endLength = strlen(end);
    return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

// The set-up of the ford's battle beside its quest: the enemy's side stepped on, the hard and
// then the easy enemy chosen, and the army just built brought (the first of the armies that fit
// the battle's size); Go waits for it.
void AddSetUp()
{
    AddOpenQuest("the skirmish at the ford", "SKIRMISH_RIVERFORD");
    static s32 sEnemySide = -1;
    gSteps.push_back({"the skirmish set-up",
                      []
                      {
                          return Shown("SKIRMISHSCENARIO") &&
                                 Enabled("SKIRMISHSCENARIOENEMYBUTTON") && !Enabled("QUESTTEXTGO");
                      },
                      []
                      {
                          sEnemySide = gGame->mLimits.mEnemySide;
                          Click("SKIRMISHSCENARIOENEMYBUTTON");
                      }});
    gSteps.push_back({"the next enemy side", [] { return gGame->mLimits.mEnemySide != sEnemySide; },
                      [] { Click("SKIRMISHSCENARIOHARD"); }});
    gSteps.push_back({"the hard enemy", [] { return gGame->mLimits.mSkirmishDifficulty == 2; },
                      [] { Click("SKIRMISHSCENARIOEASY"); }});
    gSteps.push_back({"the easy enemy", [] { return gGame->mLimits.mSkirmishDifficulty == 0; },
                      [] { Click("SKIRMISHSCENARIOLOAD"); }});
    gSteps.push_back(
        {"the armies to bring", [] { return Shown(LOAD_SAVE_SCREEN); }, [] { Click("LSLOAD"); }});
    gSteps.push_back({"the army built brought",
                      []
                      {
                          return !Shown(LOAD_SAVE_SCREEN) && Enabled("QUESTTEXTGO") &&
                                 EndsWith(gGame->mSkirmishArmyFile, ARMY_FILE);
                      },
                      [] { Click("QUESTTEXTGO"); }});
}

constexpr const char* BATTLE_OPTIONS_SCREEN = "OptionsBattle";

// The quest's movie before its battle plays.
bool QuestMovieRunning()
{
    const auto* display = dynamic_cast<CUIMovieDisplay*>(gUIManager->FindObject("QUESTMOVIE"));
    return display != nullptr && display->mPlayState != 0 && display->mMovie != nullptr &&
           display->mMovie->mPlaying;
}

// The battle is deployed. A player who has seen the quest's movie skips it with Escape, once.
bool Deployed()
{
    static bool sSkipped = false;
    static bool sReclosed = false;
    if (!sSkipped && Settled() && QuestMovieRunning())
    {
        Key(VK_ESCAPE);
        sSkipped = true;
    }
    else if (sSkipped && !sReclosed && Shown(BATTLE_OPTIONS_SCREEN))
    {
        Key(VK_ESCAPE); // the skip came after the movie's end and opened the battle's options
        sReclosed = true;
    }
    const bool deployed = !Shown(BATTLE_OPTIONS_SCREEN) && InDeployment();
    // The next battle's movie is skipped again.
    sSkipped = sSkipped && !deployed;
    sReclosed = sReclosed && !deployed;
    return deployed;
}

// A battle's load takes the longest of the program's loads.
constexpr auto BATTLE_LOAD_TIME = std::chrono::seconds(300);

bool Visible(const char* name)
{
    CUIObject* control = gUIManager->FindObject(name);
    return control != nullptr && control->IsVisible();
}

// The text of a results bar.
std::u16string BarText(const char* name)
{
    const auto* bar = dynamic_cast<CUIProgressBar*>(gUIManager->FindObject(name));
    return bar != nullptr ? std::u16string(bar->mText.GetText()) : u"(no bar)";
}

std::u16string Digits(s64 value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool Won()
{
    return Battle()->mResult == Battle()->mOwnSide;
}

// A check of a screen that tells once what it found wrong, while the step waits for it.
bool Holds(bool holds, const char* what)
{
    static std::string sTold;
    if (!holds && sTold != what)
    {
        fprintf(stderr, "not yet: %s\n", what);
        sTold = what;
    }
    return holds;
}

// The end dialog's banner is the battle's outcome.
bool EndDialogShowsTheOutcome()
{
    return Holds(Visible("ENDBATTLEWON") == Won() && Visible("ENDBATTLELOST") == !Won(),
                 "the end dialog's banner");
}

// The counted-up results: the own side's kills and dead as the model counted them, the
// scenario's gold after a victory and none after a defeat, the reward's panel with its failed
// mark exactly after a defeat, and no way to the army list in a skirmish.
bool ResultsShowTheBattle()
{
    CBattleDisplay* battle = Battle();
    u32 kills = 0;
    u32 dead = 0;
    for (const SBattleDisplaySlot& slot : battle->mSlots[battle->mOwnSide])
    {
        if (slot.mInUse && slot.squad != nullptr)
        {
            kills += slot.squad->mKills;
            dead += slot.squad->mDead;
        }
    }
    return Holds(BarText("RESULTSMYKILLS") == Digits(kills), "the kills") &&
           Holds(BarText("RESULTSMYCAS") == Digits(dead), "the dead") &&
           Holds(BarText("RESULTSGOLD") == Digits(Won() ? battle->mScenario.mGold : 0),
                 "the gold") &&
           Holds(Visible("RESULTSREWARD0") && Visible("RESULTSREWARDFAILED0") == !Won(),
                 "the reward") &&
           Holds(!Visible("ResultsALBack"), "no army list after a skirmish");
}

// The skirmish's quest is done once more and stays open for the next battle.
bool FoughtOnceAndOpenAgain()
{
    s32 fought = 0;
    CQuest* quest = Quest("SKIRMISH_RIVERFORD");
    return quest != nullptr && gCampaign->mQuestManager->GetVariable("Fought", &fought) &&
           fought == 1 && gCampaign->mQuestManager->IsAvailable(quest, quest->mArea);
}

// The battle deployed, the test's orders given, Battle, and the battle fought to its end: the
// end dialog, the results counted up and left for the skirmish's map, where the quest is done
// and offered again; that map is left for the main menu, which keeps no save of a skirmish.
void AddBattleAndBack()
{
    gSteps.push_back(
        {"the deployment of the skirmish", [] { return Deployed(); }, [] {}, BATTLE_LOAD_TIME});
    AddBattleToItsResults("the skirmish", EndDialogShowsTheOutcome, ResultsShowTheBattle);
    gSteps.push_back({"the skirmish map after its battle",
                      []
                      {
                          return MapAtRest() && Shown("QUESTCONTROLS") && !Shown("RESULTS") &&
                                 !Shown("BATTLEDISPLAY") && FoughtOnceAndOpenAgain();
                      },
                      [] {}, BATTLE_LOAD_TIME});
    // Back on its area the map may show the quest's set-up again: the player closes it.
    gSteps.push_back(
        {"the skirmish's set-up closed",
         [] { return MapAtRest() && (!Shown("QUESTTEXTDISPLAY") || Enabled("QUESTTEXTQUIT")); },
         []
         {
             if (Shown("QUESTTEXTDISPLAY"))
             {
                 Key(VK_ESCAPE);
             }
         }});
    gSteps.push_back({"the map before leaving the skirmish",
                      [] { return MapAtRest() && !Shown("QUESTTEXTDISPLAY"); },
                      [] { Click("QUESTQUIT"); }});
    gSteps.push_back({"asked about leaving the skirmish", [] { return Shown("CONFIRM"); },
                      [] { Key(VK_RETURN); }});
    // A skirmish is not kept: Continue stays off.
    gSteps.push_back(
        {"the main menu after the skirmish",
         [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CONFIRM") && !Enabled("MAINPLAY"); },
         [] {}});
}

class EndToEndSkirmishTest : public EndToEndTest
{
};

TEST_F(EndToEndSkirmishTest, ASkirmishFromTheMainMenuThroughItsBattleAndResultsBackToTheMainMenu)
{
    std::string report;
    const int code = Play(
        OPTIONS,
        []
        {
            AddStart();
            AddSmallArmy();
            AddSkirmish();
            AddSetUp();
            AddBattleAndBack();
            AddClose();
        },
        &report, TWEAKS);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
    EXPECT_TRUE(report.find("the battle is won") != std::string::npos ||
                report.find("the battle is lost") != std::string::npos)
        << report;
    const std::string army = test::ReadWholeFile(UserFile(std::string("SAVES/") + ARMY_FILE));
    EXPECT_NE(army.find("TYPE 0"), std::string::npos) << army;
    EXPECT_FALSE(test::PathExists(UserFile("SAVES/CURRENT.CSF"))) << "a skirmish is not kept";
}
} // namespace
