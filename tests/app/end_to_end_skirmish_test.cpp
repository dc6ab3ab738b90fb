// A skirmish played through the program's window from the main menu to its battle and back, as a
// player who has finished the first campaign plays it, in a child process of its own (the
// end-to-end runner of the window driver): a small army built in the army editor within its
// level budget and saved, the skirmish campaign, the set-up of its first battle (the enemy's side
// and strength, the army just built), the battle deployed, the test's orders given, the battle
// started and left by retreat, the campaign map again, and the way back to the main menu, which
// keeps no save of a skirmish. The player's settings are those of a slow machine: a small window,
// no shadows, bloom or environment maps, squads loaded when first needed, the fastest battle speed
// and a short end-of-battle delay.
#include "common/test_support.h"
#include "end_to_end_driver.h"
#include "engine/texture_movie.h"
#include "ui/ui_movie_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace
{
using namespace end_to_end;

constexpr const char* TWEAKS = "Launcher 0\nWindowed 1\nRezX 640\nRezY 480\nBattleWinDelay 10\n";
constexpr const char* OPTIONS =
    "Campaigns 1\nQuickStart 1\nShadows 0\nBloom 0\nDynEnv 0\nBattleSpeed 10\n";
constexpr s32 SMALL_DESIGN_SIZE = 0;
constexpr u32 SMALL_LEVEL_BUDGET = 25;
constexpr const char* ARMY_FILE = "1.SAV";
// How long the battle runs before the retreat, in the battle's own seconds.
constexpr float UNDER_WAY_SECONDS = 2.0f;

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

// Every own squad is sent at an enemy squad, as a player does it: its button selects it, a click
// on the minimap brings the camera over the enemy, the pointer goes over the enemy's men and the
// right button gives the attack. The steps of one squad follow each other pass by pass; a step
// whose effect does not show within a few passes (the camera still gliding, a click taken by
// something else) is taken again from the squad's selection.
class CSkirmishOrders
{
public:
    // True once every own squad has its order; each call takes the next action when it is due.
    bool Give()
    {
        CBattleDisplay* battle = Battle();
        const std::vector<SBattleDisplaySlot*> own = StandingSquads(battle->mOwnSide);
        const std::vector<SBattleDisplaySlot*> enemies = StandingSquads(1 - battle->mOwnSide);
        if (mButton >= own.size() || enemies.empty())
        {
            return true;
        }
        const SBattleDisplaySlot* enemy = enemies[mButton % enemies.size()];
        const D3DXVECTOR3 target = TileCentre(enemy->squad->mCurrentTile);
        if (++mPasses > RETRY_PASSES)
        {
            fprintf(stderr, "orders: squad button %u taken again from stage %d\n", mButton,
                    s32(mStage));
            Enter(eSelect);
        }
        switch (mStage)
        {
        case eSelect:
        {
            char button[32];
            snprintf(button, sizeof(button), "BATTLESQUAD%u", mButton);
            Click(button);
            Enter(eSelected);
            return false;
        }
        case eSelected:
            if (battle->mSelectedSquad >= 0)
            {
                mSquad = battle->mSelectedSquad;
                mOrders = battle->mSlots[battle->mOwnSide][mSquad].squad->GetOrderCount();
                ClickAt(MinimapPoint(target));
                Enter(eOverEnemy);
            }
            return false;
        case eOverEnemy:
            if (BattleScreenPoint(target, &mPoint))
            {
                PostMessageA(gMainWindow, WM_MOUSEMOVE, 0, mPoint);
                mStage = ePointed;
            }
            return false;
        case ePointed:
            if (battle->mHoverSlot != nullptr && battle->mHoverSlot->mSide != battle->mOwnSide)
            {
                PostMessageA(gMainWindow, WM_RBUTTONDOWN, MK_RBUTTON, mPoint);
                PostMessageA(gMainWindow, WM_RBUTTONUP, 0, mPoint);
                Enter(eOrdered);
            }
            else
            {
                mStage = eOverEnemy; // the camera may still be on its way
            }
            return false;
        case eOrdered:
            if (battle->mSlots[battle->mOwnSide][mSquad].squad->GetOrderCount() > mOrders)
            {
                fprintf(stderr, "orders: squad button %u sent at an enemy\n", mButton);
                ++mButton;
                Enter(eSelect);
            }
            return false;
        }
        return false;
    }

private:
    enum EStage
    {
        eSelect,
        eSelected,
        eOverEnemy,
        ePointed,
        eOrdered,
    };
    // Passes a squad's order may take from its selection before it is taken again.
    static constexpr u32 RETRY_PASSES = 24;

    void Enter(EStage stage)
    {
        mStage = stage;
        if (stage == eSelect)
        {
            mPasses = 0;
        }
    }

    u32 mButton = 0;
    EStage mStage = eSelect;
    u32 mPasses = 0;
    s32 mSquad = -1;
    u32 mOrders = 0;
    LPARAM mPoint = 0;
};

CSkirmishOrders gOrders;
// A battle's load takes the longest of the program's loads.
constexpr auto BATTLE_LOAD_TIME = std::chrono::seconds(300);

// The battle deployed, the test's orders given and the battle started; once it is under way the
// player retreats (a battle fought to its end takes far longer than this run may under the
// sanitizers), which leads back to the skirmish's map with its quest still open, and that map is
// left for the main menu.
void AddBattleAndBack()
{
    gSteps.push_back({"the deployment of the skirmish", [] { return Deployed(); },
                      [] { gOrders = CSkirmishOrders(); }, BATTLE_LOAD_TIME});
    gSteps.push_back({"the orders of the skirmish", [] { return gOrders.Give(); }, [] {}});
    gSteps.push_back({"Battle in the skirmish", [] { return Enabled("DEPLOYFIGHTBUTTON"); },
                      [] { Click("DEPLOYFIGHTBUTTON"); }});
    static float sStarted = 0.0f;
    gSteps.push_back({"the battle started", [] { return Battle()->mPhase == eBattlePhaseRunning; },
                      [] { sStarted = Battle()->mBattleClock; }});
    gSteps.push_back({"the battle under way",
                      [] {
                          return Battle()->mBattleClock >= sStarted + UNDER_WAY_SECONDS &&
                                 Enabled("DEPLOYRETREAT");
                      },
                      [] { Click("DEPLOYRETREAT"); }});
    gSteps.push_back(
        {"asked about the retreat", [] { return Shown("CONFIRM"); }, [] { Click("CONFIRMOK"); }});
    gSteps.push_back({"the skirmish map after the retreat",
                      []
                      {
                          return MapAtRest() && Shown("QUESTCONTROLS") && !Shown("BATTLEDISPLAY") &&
                                 Quest("SKIRMISH_RIVERFORD") != nullptr;
                      },
                      [] {}, BATTLE_LOAD_TIME});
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

TEST_F(EndToEndSkirmishTest, ASkirmishFromTheMainMenuThroughItsBattleBackToTheMainMenu)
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
    EXPECT_NE(report.find("sent at an enemy"), std::string::npos) << report;
    const std::string army = test::ReadWholeFile(UserFile(std::string("SAVES/") + ARMY_FILE));
    EXPECT_NE(army.find("TYPE 0"), std::string::npos) << army;
    EXPECT_FALSE(test::PathExists(UserFile("SAVES/CURRENT.CSF"))) << "a skirmish is not kept";
}
} // namespace
