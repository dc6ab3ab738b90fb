// The whole program played through its window's input, as a player plays it (the driver and its
// steps: end_to_end_driver.h): the main menu, the army editor, the campaign wheels, the tutorial's
// map up to its battle's quest, a save continued, and the skirmish campaign.
#include "end_to_end_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace end_to_end;

// A player who has finished the tutorial: every campaign and the skirmish campaigns are open.
const char TUTORIAL_DONE_OPTIONS[] = "Campaigns 1\n";

// The army editor: a medium army with its general and one recruit, saved when it is left.
void AddArmyEditor()
{
    gSteps.push_back(
        {"Army Editor", [] { return Enabled("MAINArmyEditor"); }, [] { Click("MAINArmyEditor"); }});
    // Nothing saved yet: the new army's side and size; a medium army.
    gSteps.push_back({"the new army", [] { return Shown(NEW_ARMY_SCREEN); },
                      [] { Click("LSDesignResetMedium"); }});
    gSteps.push_back({"the army list with its general",
                      []
                      {
                          return Shown("ArmyList") && !Shown(NEW_ARMY_SCREEN) &&
                                 gGame->mData->mArmy.mSquadCount == 1 && gGame->mDesignSize == 1;
                      },
                      [] { Click("ArmyListBuySquadButton"); }});
    AddRecruitAndSaveArmy();
}

// The campaign wheel, left again with Escape.
void AddCampaignWheelAndBack()
{
    gSteps.push_back(
        {"New Campaign", [] { return Enabled("MAINCAMPAIGN"); }, [] { Click("MAINCAMPAIGN"); }});
    gSteps.push_back({"the campaigns",
                      []
                      {
                          return Shown("CAMPAIGNS") && gGame->mCampaigns.NumElements() > 0 &&
                                 strcmp(gGame->mCampaigns[0].mFolder, "@tutorial") == 0;
                      },
                      [] { Key(VK_ESCAPE); }});
    gSteps.push_back({"back on the main menu from the wheel",
                      [] { return Shown(MAIN_MENU_OVERLAY) && !Shown("CAMPAIGNS"); }, [] {}});
}

// The skirmish campaign chosen on its wheel with Enter, at the difficulty Enter takes.
void AddSkirmishCampaign()
{
    gSteps.push_back({"Skirmish is open", [] { return Enabled("MAINSKIRMISH"); },
                      [] { Click("MAINSKIRMISH"); }});
    gSteps.push_back({"the skirmish campaigns",
                      [] {
                          return Shown("CAMPAIGNS") && gGame->mSkirmish &&
                                 gGame->mCampaigns.NumElements() > 0;
                      },
                      [] { Key(VK_RETURN); }});
    gSteps.push_back(
        {"the difficulty", [] { return Shown("Difficulty"); }, [] { Key(VK_RETURN); }});
    gSteps.push_back({"the skirmish campaign started",
                      []
                      {
                          return Settled() && !Shown("Difficulty") && gCampaign != nullptr &&
                                 strcmp(gGame->mData->mCampaign, "$skirmish") == 0 &&
                                 gGame->mData->mDifficulty == eDifficultyNormal;
                      },
                      [] {}});
}

// The tutorial from the campaign wheel: its quest to read is done by Go, the map reveals the
// battle it opens in another area, whose text Escape closes; leaving for the main menu saves the
// campaign, Continue resumes it, and leaving again goes back to the menu.
void AddTutorialMap()
{
    AddTutorialDrill();
    AddOpenQuest("the first battle", "FIRST_BLOOD");
    gSteps.push_back({"the first battle's text left", [] { return Enabled("QUESTTEXTQUIT"); },
                      [] { Key(VK_ESCAPE); }});
    AddLeaveCampaign("the tutorial");
    gSteps.push_back({"Continue", [] { return Enabled("MAINPLAY"); }, [] { Click("MAINPLAY"); }});
    gSteps.push_back({"the tutorial continued",
                      [] { return MapAtRest() && QuestDone("DRILL") && !QuestDone("FIRST_BLOOD"); },
                      [] {}});
    AddLeaveCampaign("the continued tutorial");
}

// One start of the program (a start takes long under the sanitizers) carries the whole way.
TEST_F(EndToEndTest, FromTheMainMenuThroughTheArmyEditorAndTheCampaignWheelsIntoASkirmishCampaign)
{
    std::string report;
    const int code = Play(
        TUTORIAL_DONE_OPTIONS,
        []
        {
            AddStart();
            AddArmyEditor();
            AddCampaignWheelAndBack();
            AddTutorialMap();
            AddSkirmishCampaign();
            AddClose();
        },
        &report);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("STEP FAILED"), std::string::npos) << report;
    ASSERT_TRUE(test::PathExists(UserFile("SAVES/1.SAV"))) << report;
    const std::string army = test::ReadWholeFile(UserFile("SAVES/1.SAV"));
    EXPECT_NE(army.find("TYPE 1"), std::string::npos) << army;
    EXPECT_TRUE(test::PathExists(UserFile("SAVES/CURRENT.CSF"))) << report;
}
} // namespace
