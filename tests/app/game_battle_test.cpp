// The game object's battle start and return on the bundled data: a quest battle of the main
// campaign and a skirmish battle started by transition 3 (the scenario path, the post-battle
// text, the player's side, the army handed over, the deployment screens), a battle the display
// refuses (the reason shown, the screens back), the choice of a quest's battle, the army
// handed back by the transitions after a battle, and the load screen of the camera controls
// tool: replays and camera paths listed by name, loaded through the battle view's readers (a
// refused file named on the error popup) and camera paths saved under their titles.
#include "app/game.h"
#include "app/main_menu.h"
#include "app/user_folder.h"
#include "battle/battle_script_handler.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "battle_display_fixture.h"
#include "battleview/battle_game_hooks.h"
#include "battleview/camera_path.h"
#include "campaign/quest_manager.h"
#include "frontend/squad_display.h"
#include "frontend/tutorial_popups.h"
#include "kernel/script_helper.h"
#include "kernel/shell_state.h"
#include "kernel/sound.h"
#include "kernel/user_file_hook.h"
#include "log_capture.h"
#include "platform/win32/time.h"
#include "ui/ui_button.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* MAIN_CAMPAIGN = "northmarch";
constexpr const char* SKIRMISH_CAMPAIGN = "$skirmish";
constexpr const char* SKIRMISH_ARMY = "data\\campaigns\\$skirmish\\STARTING.SAV";
// A battle fought to its end: the game speed, how often the squads are sent at the enemy, and
// the frames it may take at most.
constexpr float FIGHT_SPEED = 10.0f;
constexpr u32 ORDER_FRAMES = 15;
constexpr u32 MAX_FIGHT_FRAMES = 3000;
constexpr u32 MAX_END_FRAMES = 100;

// The frames' clock, in microseconds: each frame a UI tick later, and every reading a
// millisecond on, so that what waits for time (a fade between screens) comes to its end.
u64 gClock = 1000000;
constexpr u64 CLOCK_READ_STEP = 1000;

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
        // The campaign map, where a lost battle returns.
        CUIObject* gameView = new CUIObject(GAME_VIEW_ID, nullptr);
        gameView->SetName(CAMPAIGN_MAP_SCREEN);
        gUIManager->AddScreen(gameView, 0, 0);
        SetClockSource([]() { return gClock += CLOCK_READ_STEP; });
    }
    static void TearDownTestSuite()
    {
        SetClockSource(nullptr);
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

    // One frame of the game, a UI tick after the last.
    void Frame()
    {
        gClock += u64(UI_TICK_MS) * 1000;
        mGame->Tick();
    }

    // Each squad of the player that is not fighting goes at the nearest enemy squad.
    static void SendAtTheEnemy()
    {
        CCombat* combat = sDisplay->mCombat;
        const u32 own = sDisplay->mOwnSide;
        for (u32 i = 0; i < combat->mSquadCount[own]; ++i)
        {
            CBattleSquad* squad = combat->mSquad[own][i];
            CBattleSquad* target =
                Nearest(squad, combat->mSquad[1 - own], combat->mSquadCount[1 - own]);
            if (squad->mDestroyed || squad->IsRouted() || squad->IsInMelee() || target == nullptr)
            {
                continue;
            }
            squad->ClearOrders();
            squad->AddMoveOrder(target->mCurrentTile, false);
            SSquadOrder& order = squad->GetOrder(squad->GetOrderCount() - 1);
            order.mAttack = 1;
            order.mTarget = combat->GetSquadRef(target);
        }
    }

    static CBattleSquad* Nearest(const CBattleSquad* from, CBattleSquad* const* squads, u32 count)
    {
        CBattleSquad* nearest = nullptr;
        s32 best = 0;
        for (u32 i = 0; i < count; ++i)
        {
            CBattleSquad* other = squads[i];
            if (other->mDestroyed)
            {
                continue;
            }
            const s32 dx = other->mCurrentTile.x - from->mCurrentTile.x;
            const s32 dy = other->mCurrentTile.y - from->mCurrentTile.y;
            if (nearest == nullptr || dx * dx + dy * dy < best)
            {
                nearest = other;
                best = dx * dx + dy * dy;
            }
        }
        return nearest;
    }

    static constexpr u32 GAME_VIEW_ID = 0x7e570100;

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

// The skirmish set-up opens again on the army chosen before (the army fought with, after a
// battle) while its file is still there and fits the battle's size; otherwise on none, with Go
// waiting for a choice.
TEST_F(GameBattleTest, TheSkirmishSetUpOpensAgainOnTheArmyChosenBeforeWhileItFits)
{
    char ownArmy[MAX_PATH];
    mGame->GetUserPath("SAVES\\7.SAV", ownArmy);
    char goneArmy[MAX_PATH];
    mGame->GetUserPath("SAVES\\8.SAV", goneArmy);
    CreateUserFolder(true, "VDR");
    CreateUserFolder(false, "SAVES");
    mGame->mData->mArmy.mArmySize = 0;
    ASSERT_TRUE(mGame->mData->SaveArmy(ownArmy, u"Ford guard"));
    mGame->mSkirmish = 1;
    const auto loadText = []
    {
        const CUIObject* text = gUIManager->FindObject("SKIRMISHSCENARIOLOADTEXT");
        return std::u16string(static_cast<const CUIText*>(text)->mText.GetText());
    };
    struct TCase
    {
        const char* what;
        const char* quest;
        const char* file;
        const char16_t* title; // null: no army is chosen
    };
    const TCase cases[] = {
        {"a default army of the battle's size", "SKIRMISH_RIVERFORD", "DATA\\DEFAULTARMIES\\2.SAV",
         u"Nordhaven raiding party (small)"},
        {"an own army file", "SKIRMISH_RIVERFORD", ownArmy, u"Ford guard"},
        {"an own army file deleted since", "SKIRMISH_RIVERFORD", goneArmy, nullptr},
        {"a small army for a battle of medium armies", "SKIRMISH_WOODVALLEY",
         "DATA\\DEFAULTARMIES\\1.SAV", nullptr},
        {"no army chosen yet", "SKIRMISH_RIVERFORD", "", nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        mGame->mSelectedQuest = Quest(SKIRMISH_CAMPAIGN, c.quest);
        ASSERT_NE(mGame->mSelectedQuest, nullptr);
        mGame->mChosenBattle = NO_CHOICE;
        snprintf(mGame->mSkirmishArmyFile, sizeof(mGame->mSkirmishArmyFile), "%s", c.file);

        mGame->ShowSkirmishScenario();

        const bool kept = c.title != nullptr;
        EXPECT_TRUE(Shown("SKIRMISHSCENARIO"));
        EXPECT_EQ(mGame->mArmyChosen, kept ? 1 : 0);
        EXPECT_EQ(gUIManager->IsEnabledByName("QUESTTEXTGO"), kept);
        EXPECT_STREQ(mGame->mSkirmishArmyFile, kept ? c.file : "");
        EXPECT_EQ(loadText(), kept ? std::u16string(c.title) : std::u16string(u"None"));
    }

    // The whole road: the army chosen on the load screen, its battle loaded and left, and the
    // set-up shown again for the next battle.
    mGame->mSelectedQuest = Quest(SKIRMISH_CAMPAIGN, "SKIRMISH_RIVERFORD");
    mGame->mChosenBattle = NO_CHOICE;
    mGame->ShowSkirmishScenario();
    mGame->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
    CUIObject* load = gUIManager->FindObject("LSLOAD");
    ASSERT_NE(load, nullptr);
    TUIEvent press{load->mId, 0, 0};
    mGame->HandleLoadSaveEvent(&press);
    ASSERT_EQ(mGame->mArmyChosen, 1);
    const std::string chosen = mGame->mSkirmishArmyFile;
    const std::u16string title = loadText();
    mGame->mLimits.mEnemySide = gSideData->FindSide("NORDHAVEN");
    mGame->LoadBattle();
    ASSERT_NE(sDisplay->mBattleMap, nullptr) << sDisplay->mProblem;
    sDisplay->UnloadBattle();
    gUIManager->HideAllScreens();
    mGame->ShowSkirmishScenario();
    EXPECT_EQ(mGame->mSkirmishArmyFile, chosen);
    EXPECT_EQ(loadText(), title);
    EXPECT_TRUE(gUIManager->IsEnabledByName("QUESTTEXTGO"));
    DeleteFileA(ownArmy);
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

// The whole road of a battle through the game object: started by transition 3, fought through
// the model frame by frame until a side has won, the end of the battle counted down, and the
// army handed back by the transition the results screen asks for.
TEST_F(GameBattleTest, ABattleIsFoughtToItsEndAndTheArmyGoesBack)
{
    mGame->mSelectedQuest = Quest(MAIN_CAMPAIGN, "FORD_0");
    mGame->mData->mArmy =
        test::MakeArmy("ALDERMARK", {"ALDER_SPEARMEN", "ALDER_SPEARMEN", "ALDER_SPEARMEN",
                                     "ALDER_SPEARMEN", "ALDER_ARCHERS", "ALDER_ARCHERS"});
    mGame->mPendingTransition = eTransitionBattle;
    Frame();
    ASSERT_NE(sDisplay->mBattleMap, nullptr) << sDisplay->mProblem;
    sDisplay->ResumeBattle(false);
    ASSERT_EQ(sDisplay->mPhase, u32(eBattlePhaseRunning));

    const float speed = gBattleSpeed;
    gBattleSpeed = FIGHT_SPEED;
    const u32 startTick = sDisplay->mCombat->mTick;
    u32 frames = 0;
    for (; frames < MAX_FIGHT_FRAMES && sDisplay->mResult == NO_RESULT; ++frames)
    {
        if (frames % ORDER_FRAMES == 0)
        {
            SendAtTheEnemy();
        }
        Frame();
    }
    gBattleSpeed = speed;
    ASSERT_NE(sDisplay->mResult, NO_RESULT) << "no winner after " << frames << " frames";
    EXPECT_LT(sDisplay->mResult, u32(BATTLE_SIDES));
    EXPECT_GT(sDisplay->mCombat->mTick - startTick, frames)
        << "the speed runs several ticks a frame";
    for (u32 end = 0; end < MAX_END_FRAMES && sDisplay->mEndCountdown != 0; ++end)
    {
        Frame();
    }
    EXPECT_EQ(sDisplay->mEndCountdown, 0) << "the end of the battle counted down";

    // The results screen's button: back to the army list, won or lost.
    const bool won = sDisplay->mResult == sDisplay->mOwnSide;
    const CArmy fought = sDisplay->mArmies[sDisplay->mOwnSide];
    const u32 squads = mGame->mData->mArmy.mSquadCount;
    mGame->mPendingTransition = won ? eTransitionArmyListAfterWin : eTransitionArmyListAfterLoss;
    Frame();
    EXPECT_EQ(mGame->mPendingTransition, eTransitionNone);
    EXPECT_EQ(mGame->mData->mArmy.mSquadCount, squads);
    EXPECT_EQ(memcmp(mGame->mData->mArmy.mSquads, fought.mSquads, sizeof(fought.mSquads)), 0);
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

namespace
{
// A per-user file of the test's bytes.
void WriteUserFile(const char* name, const void* data, size_t size)
{
    FILE* file = OpenUserFile(name, "wb");
    ASSERT_NE(file, nullptr) << name;
    EXPECT_EQ(fwrite(data, 1, size, file), size);
    fclose(file);
}

bool UserFileExists(const char* name)
{
    FILE* file = OpenUserFile(name, "rb");
    if (file != nullptr)
    {
        fclose(file);
    }
    return file != nullptr;
}

CUIListBox* LoadSaveList()
{
    CUIObject* list = gUIManager->FindObject("LSLIST");
    return list != nullptr && list->mType == eUITypeListBox ? static_cast<CUIListBox*>(list)
                                                            : nullptr;
}

// The player picks the entry of that text, or types a title into the title box.
void Select(const char16_t* text)
{
    CUIListBox* list = LoadSaveList();
    ASSERT_NE(list, nullptr);
    for (u32 i = 0; i < list->mItems.NumElements(); ++i)
    {
        if (std::u16string(list->mItems[i].text.GetText()) == text)
        {
            list->mSelection = s32(i);
            TUIEvent event{list->mId, 0, 0};
            CUIObject::SendEvent(list, &event);
            return;
        }
    }
    FAIL() << "not listed";
}

void TypeTitle(const char16_t* title)
{
    CUIObject* box = gUIManager->FindObject("LSTEXT");
    ASSERT_TRUE(box != nullptr && box->mType == eUITypeEditBox);
    CWideString text;
    text.Set(title);
    static_cast<CUIEditBox*>(box)->SetText(&text);
    TUIEvent event{box->mId, 0, 0};
    CUIObject::SendEvent(box, &event);
}

void PressButton(const char* name)
{
    CUIObject* control = gUIManager->FindObject(name);
    ASSERT_TRUE(control != nullptr && control->mType == eUITypeButton) << name;
    static_cast<CUIButton*>(control)->Press(0);
}

std::vector<std::u16string> ListedTexts()
{
    std::vector<std::u16string> texts;
    for (u32 i = 0; i < LoadSaveList()->mItems.NumElements(); ++i)
    {
        texts.emplace_back(LoadSaveList()->mItems[i].text.GetText());
    }
    return texts;
}

// A quest battle in deployment; the camera controls tool's Load buttons open the load screen on
// the battle's replays and camera paths, as the game installs the hook.
class DeployedBattleTest : public GameBattleTest
{
protected:
    void SetUp() override
    {
        GameBattleTest::SetUp();
        CreateUserFolder(true, "VDR");
        mOldOpener = gUserFileOpener;
        gUserFileOpener = OpenUserFile;
        gBattleGameHooks.showLoadSave = [](s32 mode, u32 flags)
        { gGame->ShowLoadSave(mode, flags); };
        mGame->mSelectedQuest = Quest(MAIN_CAMPAIGN, "FORD_0");
        ASSERT_NE(mGame->mSelectedQuest, nullptr);
        mGame->mPendingTransition = eTransitionBattle;
        mGame->Tick();
        ASSERT_EQ(sDisplay->mPhase, u32(eBattlePhaseDeploy)) << sDisplay->mProblem;
    }
    void TearDown() override
    {
        gBattleGameHooks.showLoadSave = nullptr;
        gUserFileOpener = mOldOpener;
        GameBattleTest::TearDown();
    }
    TUserFileOpener mOldOpener = nullptr;
    // The own squad of slot 0 deployed where it stands, as a recording's first tick has it.
    SReplayRecord DeploymentRecord()
    {
        SReplayRecord record{};
        const SBattleDisplaySlot& slot = sDisplay->mSlots[sDisplay->mOwnSide][0];
        record.mTick = sDisplay->mCombat->mTick;
        record.mSide = sDisplay->mOwnSide;
        record.mOrderCount = 1;
        record.mOrders[0].mEndPoint = slot.squad->mCurrentTile;
        return record;
    }
    void WriteReplay(const char* name, const std::vector<SReplayRecord>& records)
    {
        std::vector<u8> bytes(4 + records.size() * sizeof(SReplayRecord));
        const u32 count = u32(records.size());
        memcpy(bytes.data(), &count, 4);
        if (!records.empty())
        {
            memcpy(bytes.data() + 4, records.data(), records.size() * sizeof(SReplayRecord));
        }
        WriteUserFile(name, bytes.data(), bytes.size());
    }
};

TEST_F(DeployedBattleTest, TheReplaysAreListedByNameAndABadOneShowsItsRefusal)
{
    SReplayRecord outside = DeploymentRecord();
    outside.mSlot = 40;
    WriteReplay("REPLAY_ford_0.rpf", {DeploymentRecord()});
    WriteReplay("REPLAY_ford_1.rpf", {outside});
    WriteUserFile("REPLAY_ford_2.rpf", "abc", 3);
    const struct
    {
        const char16_t* file;
        bool loaded;
    } cases[] = {
        {u"REPLAY_ford_1.rpf", false}, {u"REPLAY_ford_2.rpf", false}, {u"REPLAY_ford_0.rpf", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
        gUIManager->HideScreen("ERROR");
        PressButton("CameraControlsLoad");
        ASSERT_TRUE(Shown(LOAD_SAVE_SCREEN));
        std::vector<std::u16string> listed = ListedTexts();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::u16string>{u"REPLAY_ford_0.rpf", u"REPLAY_ford_1.rpf",
                                                       u"REPLAY_ford_2.rpf"}));
        EXPECT_FALSE(gUIManager->IsEnabledByName("LSSAVE")) << "replays are only loaded";
        Select(c.file);
        PressButton("LSLOAD");
        EXPECT_EQ(Shown("ERROR"), !c.loaded);
        EXPECT_EQ(Shown(LOAD_SAVE_SCREEN), !c.loaded) << "a refused file leaves the list up";
        EXPECT_EQ(sDisplay->mReplayRecords.size(), c.loaded ? 1u : 0u);
        EXPECT_EQ(sDisplay->mReplayCursor, c.loaded ? 1 : NO_REPLAY);
    }
    EXPECT_TRUE(sDisplay->mSlots[sDisplay->mOwnSide][0].mInUse) << "deployed where recorded";
}

TEST_F(DeployedBattleTest, CameraPathsAreSavedUnderTheirTitlesAndLoadedBack)
{
    CCameraPath& path = *sDisplay->mCameraPath;
    path.mNodes.clear();
    SCameraNode node;
    node.mTime = 30.0f;
    node.mPosition[0] = 1200.0f;
    path.AddNode(node);
    node.mTime = 90.0f;
    node.mSnap = 1;
    path.AddNode(node);
    const std::vector<SCameraNode> saved = path.mNodes;
    const char broken[] = "[NODE0]\nTIME 1e30\n";
    WriteUserFile("Broken.CPF", broken, sizeof(broken) - 1);

    // A title without the extension gets it; one that ends in it, in any case, keeps its own.
    const struct
    {
        const char16_t* title;
        const char* file;
    } saves[] = {{u"Flight", "Flight.CPF"}, {u"dawn.cpf", "dawn.cpf"}};
    for (const auto& s : saves)
    {
        PressButton("CameraControlsLoadPath");
        ASSERT_TRUE(Shown(LOAD_SAVE_SCREEN));
        CUIListBox* list = LoadSaveList();
        ASSERT_GT(list->mItems.NumElements(), 0u);
        EXPECT_NE(list->mItems[u32(list->mSelection)].value & SAVE_NEW_ENTRY, 0u);
        EXPECT_FALSE(gUIManager->IsEnabledByName("LSLOAD")) << "the new-save entry is selected";
        TypeTitle(s.title);
        PressButton("LSSAVE");
        EXPECT_TRUE(UserFileExists(s.file)) << s.file;
        EXPECT_FALSE(Shown(LOAD_SAVE_SCREEN));
    }
    EXPECT_FALSE(UserFileExists("dawn.cpf.CPF"));

    path.mNodes.clear();
    const struct
    {
        const char16_t* file;
        bool loaded;
    } loads[] = {{u"Broken.CPF", false}, {u"Flight.CPF", true}};
    for (const auto& l : loads)
    {
        gUIManager->HideScreen("ERROR");
        PressButton("CameraControlsLoadPath");
        ASSERT_TRUE(Shown(LOAD_SAVE_SCREEN));
        Select(l.file);
        EXPECT_TRUE(gUIManager->IsEnabledByName("LSLOAD"));
        PressButton("LSLOAD");
        EXPECT_EQ(Shown("ERROR"), !l.loaded);
        EXPECT_EQ(Shown(LOAD_SAVE_SCREEN), !l.loaded);
        ASSERT_EQ(path.mNodes.size(), l.loaded ? saved.size() : 0u) << "a refused file keeps it";
    }
    for (size_t i = 0; i < saved.size(); ++i)
    {
        EXPECT_EQ(path.mNodes[i].mTime, saved[i].mTime);
        EXPECT_EQ(path.mNodes[i].mPosition[0], saved[i].mPosition[0]);
        EXPECT_EQ(path.mNodes[i].mSnap, saved[i].mSnap);
    }
}
} // namespace

namespace
{
// A battle script's message comes up on its popup screen with its text, tutorials on or off,
// and its quit button closes it; a picture named outside the data folder is not loaded.
TEST_F(DeployedBattleTest, ABattleScriptsMessageShowsItsPopupUntilItsQuitButton)
{
    CTutorialPopups tutorials;
    InstallTutorialHooks(&tutorials);
    const struct
    {
        u8 tutorialsOn;
        const char* line;
        bool warned;
    } cases[] = {
        {0, "ShowMessage(\"TUTORIAL\", \"IDS_OK\", \"\")", false},
        {1, "ShowMessage(\"TUTORIAL\", \"IDS_OK\", \"..\\..\\secret.tga\")", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        gUIManager->mTutorialEnabled = c.tutorialsOn;
        test::LogCapture log;
        CBattleScriptHandler handler;
        CScriptHelper script(&handler, nullptr);
        script.Execute(script.ParseAssignment(c.line));

        ASSERT_TRUE(Shown("TUTORIAL"));
        CUIObject* text = gUIManager->FindObject("TUTORIALString");
        ASSERT_TRUE(text != nullptr && text->mType == eUITypeText);
        EXPECT_EQ(std::u16string(static_cast<CUIText*>(text)->mText.GetText()), u"OK");
        EXPECT_EQ(log.Has("is not a file of the data folder"), c.warned);
        PressButton("TUTORIALQuit");
        EXPECT_FALSE(Shown("TUTORIAL"));
    }
    gUIManager->mTutorialEnabled = 0;
    InstallTutorialHooks(nullptr);
}
} // namespace
