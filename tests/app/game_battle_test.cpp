// The game object's battle start and return on the bundled data: a quest battle of the main
// campaign and a skirmish battle started by transition 3 (the scenario path, the post-battle
// text, the player's side, the army handed over, the deployment screens), a battle the display
// refuses (the reason shown, the screens back), the choice of a quest's battle, and the army
// handed back by the transitions after a battle.
#include "app/game.h"
#include "app/main_menu.h"
#include "battle_display_fixture.h"
#include "campaign/quest_manager.h"
#include "frontend/squad_display.h"
#include "ui/ui_loader.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr const char* MAIN_CAMPAIGN = "northmarch";
constexpr const char* SKIRMISH_CAMPAIGN = "$skirmish";
constexpr const char* SKIRMISH_ARMY = "data\\campaigns\\$skirmish\\STARTING.SAV";

// One game object of state alone over the bundled UI, with the battle display made as the game
// makes it; made once, since the display takes the HUD's templates out of their screen.
class GameBattleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sData = new test::DataOverlay({"data/battle/maptextures/none"});
        sWorld = new test::BattleWorld(
            sData->Path(), {"BATTLESQUADTEMPLATE", "BATTLECARDTEMPLATE", "TOOLTIPTEMPLATE"});
        // The whole of the bundled UI in place of the world's battle screens, as the game reads it.
        delete gUIManager;
        gUIManager = new CUIManager();
        RegisterMainMenuHandlers();
        RegisterBattleUIHandlers();
        RegisterSquadDisplayMaker();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        const RECT rect{0, 0, 1024, 768};
        sDisplay = new CBattleDisplay(BATTLE_DISPLAY_ID, &rect);
        sDisplay->SetName(BATTLE_DISPLAY_NAME);
        gUIManager->AddScreen(sDisplay, 0, 0);
    }
    static void TearDownTestSuite()
    {
        sDisplay->UnloadBattle();
        sDisplay = nullptr;
        delete sWorld;
        sWorld = nullptr;
        delete sData;
        sData = nullptr;
    }

    void SetUp() override
    {
        mGame = std::make_unique<CGame>(eGameStateOnly);
        gGame = mGame.get();
        mGame->mBattleDisplay = sDisplay;
        mGame->mData = new CGameData();
        mGame->mData->mArmy = test::MakeArmy("ALDERMARK", {"ALDER_SPEARMEN", "ALDER_ARCHERS"});
        gUIManager->HideAllScreens();
        gUIManager->mTransition = UI_NO_TRANSITION;
        gUIManager->ShowScreen("MAINMENU");
        gUIManager->mTransition = UI_NO_TRANSITION;
    }
    void TearDown() override
    {
        sDisplay->UnloadBattle();
        gUIManager->HideAllScreens();
        gUIManager->mTransition = UI_NO_TRANSITION;
        mGame.reset();
        gGame = nullptr;
    }

    // The campaign's quest of that name, from its quest files.
    CQuest* Quest(const char* campaign, const char* name)
    {
        snprintf(mGame->mData->mCampaign, sizeof(mGame->mData->mCampaign), "%s", campaign);
        mQuests =
            std::make_unique<CQuestManager>((std::string("data\\campaigns\\") + campaign).c_str());
        return mQuests->FindQuest(name);
    }

    bool Shown(const char* name) { return gUIManager->IsScreenShown(name); }

    inline static test::DataOverlay* sData = nullptr;
    inline static test::BattleWorld* sWorld = nullptr;
    inline static CBattleDisplay* sDisplay = nullptr;
    std::unique_ptr<CGame> mGame;
    std::unique_ptr<CQuestManager> mQuests;
};

TEST_F(GameBattleTest, TransitionThreeStartsTheQuestBattleInDeployment)
{
    mGame->mSelectedQuest = Quest(MAIN_CAMPAIGN, "FORD_0");
    ASSERT_NE(mGame->mSelectedQuest, nullptr);
    mGame->mPendingTransition = eTransitionBattle;
    mGame->Tick();

    EXPECT_EQ(mGame->mPendingTransition, eTransitionNone);
    EXPECT_EQ(mGame->mChosenBattle, 0);
    ASSERT_NE(sDisplay->mBattleMap, nullptr) << sDisplay->mProblem;
    EXPECT_STREQ(sDisplay->mStartInfo.mScenarioPath,
                 "data\\campaigns\\northmarch\\scenarios\\ford_crossing.WSS");
    EXPECT_STREQ(sDisplay->mStartInfo.mPostBattleText, "IDS_FORD_CROSSING_POST0");
    EXPECT_EQ(sDisplay->mStartInfo.mSide, 0u);
    EXPECT_EQ(sDisplay->mPhase, u32(eBattlePhaseDeploy));
    EXPECT_EQ(sDisplay->mArmies[0].mSquadCount, mGame->mData->mArmy.mSquadCount);
    EXPECT_EQ(sDisplay->mCombat->mSquadCount[0], mGame->mData->mArmy.mSquadCount);
    EXPECT_GT(sDisplay->mCombat->mSquadCount[1], 0u);

    CUIObject* bar = gUIManager->FindObject(LOADING_BATTLE_BAR);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->mType, eUITypeProgressBar);
    EXPECT_EQ(static_cast<CUIProgressBar*>(bar)->mValue, BATTLE_BAR_DONE);
    EXPECT_EQ(gUIManager->mLevels[0].screen->root, sDisplay);
    EXPECT_EQ(gUIManager->mCursorAndTooltips, 1);
}

TEST_F(GameBattleTest, ASkirmishBattleTakesTheArmyOfItsArmyFile)
{
    mGame->mSelectedQuest = Quest(SKIRMISH_CAMPAIGN, "SKIRMISH_RIVERFORD");
    ASSERT_NE(mGame->mSelectedQuest, nullptr);
    mGame->mSkirmish = 1;
    mGame->mLimits.mEnemySide = gSideData->FindSide("NORDHAVEN"); // the set-up's choice
    snprintf(mGame->mSkirmishArmyFile, sizeof(mGame->mSkirmishArmyFile), "%s", SKIRMISH_ARMY);
    CGameData fromFile;
    char problem[GAME_DATA_PROBLEM_SIZE];
    ASSERT_TRUE(fromFile.LoadArmy(SKIRMISH_ARMY, problem, sizeof(problem))) << problem;

    mGame->LoadBattle();

    ASSERT_NE(sDisplay->mBattleMap, nullptr) << sDisplay->mProblem;
    EXPECT_EQ(memcmp(&mGame->mData->mArmy, &fromFile.mArmy, sizeof(CArmy)), 0);
    EXPECT_STREQ(mGame->mData->mCampaign, SKIRMISH_CAMPAIGN) << "the campaign goes on";
    EXPECT_EQ(memcmp(&sDisplay->mArmies[0], &fromFile.mArmy, sizeof(CArmy)), 0);
    EXPECT_STREQ(sDisplay->mStartInfo.mPostBattleText, "");
}

// What cannot be loaded starts nothing: the reason is shown over the screens that were up.
TEST_F(GameBattleTest, ABattleThatCannotLoadShowsWhyAndLeavesTheScreensUp)
{
    struct TCase
    {
        const char* what;
        const char* armyFile; // null: not a skirmish
        const char* battle;   // replaces the quest's first battle; null keeps it
    };
    const TCase cases[] = {
        {"a missing scenario", nullptr, "no_such_battle"},
        {"an unreadable skirmish army", "data\\campaigns\\$skirmish\\NONE.SAV", nullptr},
        {"a quest without a battle", nullptr, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CQuest* quest = Quest(SKIRMISH_CAMPAIGN, "SKIRMISH_RIVERFORD");
        ASSERT_NE(quest, nullptr);
        if (c.battle != nullptr)
        {
            snprintf(quest->mBattles[0], sizeof(quest->mBattles[0]), "%s", c.battle);
        }
        mGame->mSelectedQuest = quest;
        mGame->mChosenBattle = NO_CHOICE;
        mGame->mSkirmish = c.armyFile != nullptr;
        snprintf(mGame->mSkirmishArmyFile, sizeof(mGame->mSkirmishArmyFile), "%s",
                 c.armyFile != nullptr ? c.armyFile : "");
        const CArmy before = mGame->mData->mArmy;

        mGame->LoadBattle();

        EXPECT_EQ(sDisplay->mBattleMap, nullptr);
        EXPECT_TRUE(Shown("MAINMENU"));
        EXPECT_FALSE(Shown(LOADING_BATTLE_SCREEN));
        EXPECT_TRUE(Shown("ERROR"));
        EXPECT_EQ(memcmp(&mGame->mData->mArmy, &before, sizeof(CArmy)), 0);
        EXPECT_EQ(gUIManager->mCursorAndTooltips, 1);
        gUIManager->HideScreen("ERROR");
    }
}

TEST_F(GameBattleTest, AQuestBattleIsPickedByTheSharedValueAmongTheNamedOnes)
{
    CQuest* quest = Quest(MAIN_CAMPAIGN, "FORD_0");
    ASSERT_NE(quest, nullptr);
    mGame->mSelectedQuest = quest;
    mGame->mTwoPlayer = 1; // the shared value is the host's, not drawn
    struct TCase
    {
        const char* battles[MAX_QUEST_BATTLES];
        u32 shared;
        s32 picked;
    };
    const TCase cases[] = {
        {{"", "b", "", "d"}, 7, 3},
        {{"", "b", "", "d"}, 6, 1},
        {{"a", "", "", ""}, 5, 0},
        {{"", "", "", ""}, 9, 0},
    };
    for (const TCase& c : cases)
    {
        for (u32 i = 0; i < MAX_QUEST_BATTLES; ++i)
        {
            snprintf(quest->mBattles[i], sizeof(quest->mBattles[i]), "%s", c.battles[i]);
        }
        mGame->mSharedRandom = c.shared;
        mGame->mChosenBattle = NO_CHOICE;
        mGame->PickQuestBattle();
        EXPECT_EQ(mGame->mChosenBattle, c.picked) << c.shared;
        mGame->PickQuestBattle();
        EXPECT_EQ(mGame->mChosenBattle, c.picked) << "a chosen battle stays";
    }
}

TEST_F(GameBattleTest, AGuestOfATwoPlayerGameFightsAsSideOne)
{
    mGame->mTwoPlayer = 1;
    mGame->mLocalSide0 = 0;
    EXPECT_EQ(mGame->PlayerSide(), 1u);
    mGame->mLocalSide0 = 1;
    EXPECT_EQ(mGame->PlayerSide(), 0u);
    mGame->mTwoPlayer = 0;
    mGame->mLocalSide0 = 0;
    EXPECT_EQ(mGame->PlayerSide(), 0u);
}

// The battle's army copy of the player's side comes back, losses and all, keeping the squad
// count of the player's army.
TEST_F(GameBattleTest, LeavingABattleHandsTheArmyBack)
{
    mGame->mSelectedQuest = Quest(MAIN_CAMPAIGN, "FORD_0");
    mGame->LoadBattle();
    ASSERT_NE(sDisplay->mBattleMap, nullptr) << sDisplay->mProblem;
    const u32 squads = mGame->mData->mArmy.mSquadCount;
    sDisplay->mArmies[0].mSquads[0].mMen = 3;
    sDisplay->mArmies[0].mGold = 1234;
    sDisplay->mArmies[0].mSquadCount = squads + 1;

    mGame->mPendingTransition = eTransitionArmyListAfterWin;
    mGame->Tick();

    EXPECT_EQ(mGame->mData->mArmy.mSquads[0].mMen, 3u);
    EXPECT_EQ(mGame->mData->mArmy.mGold, 1234);
    EXPECT_EQ(mGame->mData->mArmy.mSquadCount, squads);
}
} // namespace
