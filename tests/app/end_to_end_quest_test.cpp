// The tutorial's first battle played through the whole program as a player plays it (the driver
// and its steps: end_to_end_driver.h): the drill, the battle's quest, deployment and the attack
// orders, the battle won at the fastest battle speed, its end, post-battle text and results, back
// on the campaign map with the quest done and the next one offered, the campaign saved on the way
// to the main menu; then a second start of the program whose Continue resumes that save.
#include "end_to_end_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace end_to_end;

// A new player on a slow machine: the battle speed at its fastest, the units loaded when a
// battle needs them, no shadows, bloom or environment maps, low textures, a small window and
// every tree drawn as a billboard (the tutorial's battle is fought in a wood).
const char FAST_BATTLE_OPTIONS[] =
    "BattleSpeed 10\nQuickStart 1\nShadows 0\nBloom 0\nDynEnv 0\nTextureQuality 0\n";
const char SLOW_MACHINE_SETTINGS[] =
    "Launcher 0\nWindowed 1\nRezX 640\nRezY 480\nTreeLODNear 1\nTreeLODFar 2\n";

// The quest the won first battle opens is offered on its area of the map.
bool TheWoodsOffered()
{
    CQuest* woods = Quest("THE_WOODS");
    return woods != nullptr && gCampaign->mQuestManager->IsAvailable(woods, woods->mArea);
}

// The quest the won first battle opens, its panel opened on the map and closed again.
void AddTheWoodsOpen(const std::string& what)
{
    AddOpenQuest("the woods " + what, "THE_WOODS");
    gSteps.push_back({"the woods' text left " + what, [] { return Enabled("QUESTTEXTQUIT"); },
                      [] { Key(VK_ESCAPE); }});
}

// The tutorial's battle fought to its end: Go on its quest, the battle deployed and won by the
// orders, its results left for the campaign map, where the quest is done and the quest it opens
// is offered; leaving the campaign saves it.
void AddTutorialBattle()
{
    AddTutorialDrill();
    AddOpenQuest("the first battle", "FIRST_BLOOD");
    gSteps.push_back(
        {"Go on the first battle", [] { return Enabled("QUESTTEXTGO"); }, [] { Key(VK_RETURN); }});
    AddBattleToItsResults("the first battle");
    gSteps.push_back({"the first battle won, back on the map",
                      []
                      {
                          return MapAtRest() && Shown("QUESTCONTROLS") && !Shown("RESULTS") &&
                                 gBattleWon && QuestDone("FIRST_BLOOD") && TheWoodsOffered();
                      },
                      [] {}});
    AddTheWoodsOpen("after the battle");
    AddLeaveCampaign("the tutorial after its battle");
}

// The next start: Continue resumes the saved tutorial after its won battle.
void AddContinueAfterTheBattle()
{
    gSteps.push_back({"Continue after the battle", [] { return Enabled("MAINPLAY"); },
                      [] { Click("MAINPLAY"); }});
    gSteps.push_back({"the tutorial continued after its battle",
                      []
                      {
                          return MapAtRest() && !Shown(MAIN_MENU_OVERLAY) && QuestDone("DRILL") &&
                                 QuestDone("FIRST_BLOOD") && TheWoodsOffered();
                      },
                      [] {}});
    AddLeaveCampaign("the continued tutorial after its battle");
}

class EndToEndBattleTest : public EndToEndTest
{
};

TEST_F(EndToEndBattleTest, TheTutorialsBattleWonThroughItsResultsBackOnTheMapAndContinued)
{
    std::string report;
    int code = Play(
        FAST_BATTLE_OPTIONS,
        []
        {
            AddStart();
            AddTutorialBattle();
            AddClose();
        },
        &report, SLOW_MACHINE_SETTINGS);
    ASSERT_EQ(code, 0) << report;
    ASSERT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
    ASSERT_NE(report.find("the battle is won"), std::string::npos) << report;
    ASSERT_TRUE(test::PathExists(UserFile("SAVES/CURRENT.CSF"))) << report;
    code = Play(
        "",
        []
        {
            AddRestart();
            AddContinueAfterTheBattle();
            AddClose();
        },
        &report, SLOW_MACHINE_SETTINGS);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
}
} // namespace
