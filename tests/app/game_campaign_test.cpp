// The game object's campaign selection and start on the bundled data and UI, with a few folders
// of the test's own beside the bundled campaigns (a folder whose name begins with '.', a plain
// file, a campaign whose area image is broken): the folders each mode lists, which of them can
// be pressed, the start at Easy of an '@' folder and the difficulty dialog of the others, a
// skirmish campaign started with its game data cleared and the chosen difficulty kept, a
// campaign that cannot start, and the end of a campaign when its last quest is done.
#include "app/game.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "battle_display_fixture.h"
#include "campaign/campaign.h"
#include "campaign/quest_manager.h"
#include "frontend/squad_display.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "lobby/lobby_game_hooks.h"
#include "platform/win32/time.h"
#include "ui/ui_button.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_movie_display.h"
#include "ui/ui_text.h"
#include "ui/ui_wheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The plain object that stands in for the campaign map takes this id plus one, so the two controls
// made by the suite never share an id.
constexpr u32 TEST_LOBBY_WHEEL_ID = 0x7e570100;
// Written as the area image of the "broken" folder: the wheel still lists that campaign, but its
// start and its opening in the editor both fail.
constexpr const char* NOT_A_PICTURE = "this is not a PCX image";
// The UI's clock, in microseconds: every reading a millisecond on, so fades come to their end.
u64 gClock = 1000000;
// Microseconds added by each reading, so 1000 is one millisecond: with gClock at 1000000 the first
// reading gives 1001000.
constexpr u64 CLOCK_READ_STEP = 1000;
// A bound on the wait in Settle, so a fade that never ends fails a test instead of hanging it.
constexpr u32 MAX_SETTLE_FRAMES = 200;

// The overlay of data files, the battle world, the loaded UI and the battle display are made once
// and shared by the tests, while each test gets its own options and game object. The globals
// gOptions and gGame point at that test's pair from SetUp to TearDown, so whatever a test changes
// in the shared UI or display has to be undone there.
class GameCampaignTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The tutorial's end movie is left out.
        sData = new test::DataOverlay(
            {"data/campaigns/.hidden/ICON.TGA", "data/campaigns/readme.txt",
             "data/campaigns/broken/areas.pcx", "data/campaigns/@tutorial/Movies/END.AVI"});
        // The file exists only to bring its folder into being, since what is under test is the
        // leading '.' of the folder's name.
        sData->Write("data/campaigns/.hidden/ICON.TGA", "");
        sData->Write("data/campaigns/readme.txt", "not a campaign");
        sData->Write("data/campaigns/broken/areas.pcx", NOT_A_PICTURE);
        // The world is built on the overlay's path, so the overlay and its extra files have to be
        // there first.
        sWorld = new test::BattleWorld(
            sData->Path(), {"BATTLESQUADTEMPLATE", "BATTLECARDTEMPLATE", "TOOLTIPTEMPLATE"});
        // The manager in place, if there is one, is replaced, so the screens added below go into a
        // fresh one. Deleting a null pointer does nothing.
        delete gUIManager;
        gUIManager = new CUIManager();
        RegisterMainMenuHandlers();
        RegisterBattleUIHandlers();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        const RECT rect{0, 0, 1024, 768};
        // The suite keeps a plain pointer to the display after handing it to the UI manager: SetUp
        // gives it to each game object, and TearDownTestSuite only forgets it without deleting it.
        sDisplay = new CBattleDisplay(BATTLE_DISPLAY_ID, &rect);
        sDisplay->SetName(BATTLE_DISPLAY_NAME);
        gUIManager->AddScreen(sDisplay, 0, 0);
        // The campaign map and the lobby's wheel, where their screens do not bring their own.
        if (gUIManager->FindObject(CAMPAIGN_MAP_SCREEN) == nullptr)
        {
            // A bare object is enough here, because the tests ask of the map screen only whether
            // the screen of this name is shown.
            CUIObject* gameView = new CUIObject(TEST_LOBBY_WHEEL_ID + 1, nullptr);
            gameView->SetName(CAMPAIGN_MAP_SCREEN);
            gUIManager->AddScreen(gameView, 0, 0);
        }
        if (gUIManager->FindObject("LobbyCampaignWheel") == nullptr)
        {
            CUIWheel* wheel = new CUIWheel(nullptr, TEST_LOBBY_WHEEL_ID, 300, 300, 72, 72);
            wheel->mType = eUITypeWheel;
            wheel->SetName("LobbyCampaignWheel");
            gUIManager->AddScreen(wheel, 3, 0);
        }
        // The lambda captures nothing and moves the file's own clock on before returning it, so
        // time passes even in code that merely reads the clock in a loop, without any real
        // waiting.
        SetClockSource([]() { return gClock += CLOCK_READ_STEP; });
    }
    static void TearDownTestSuite()
    {
        // The test clock is taken out first. The world then goes before the overlay, the reverse
        // of the order in which they were made, because the world was built on the overlay's path.
        SetClockSource(nullptr);
        sDisplay = nullptr;
        delete sWorld;
        sWorld = nullptr;
        delete sData;
        sData = nullptr;
    }

    void SetUp() override
    {
        // The options are in place, with no tutorial done, before the game object is made. Tests
        // that need the other campaigns to be pressable set eOptionCampaigns to 1 themselves.
        gOptions = &mOptions;
        mOptions.Set(eOptionCampaigns, 0);
        mGame = std::make_unique<CGame>(eGameStateOnly);
        gGame = mGame.get();
        mGame->mBattleDisplay = sDisplay;
        // Each test starts with fresh game data, so an army or a campaign name found later was put
        // there by the test itself.
        mGame->mData = new CGameData();
        gUIManager->HideAllScreens();
        // A fade left over from an earlier test would otherwise bring its pending screens up
        // during this one.
        gUIManager->mTransition = UI_NO_TRANSITION;
    }
    void TearDown() override
    {
        gUIManager->HideAllScreens();
        gUIManager->mTransition = UI_NO_TRANSITION;
        // A test may end with a campaign loaded or without one. The campaign is freed before the
        // game object goes, and gGame and gOptions are cleared only after the game object's
        // destructor has run.
        if (gCampaign != nullptr)
        {
            gCampaign->Free();
            delete gCampaign;
            gCampaign = nullptr;
        }
        // The display outlives the test, so a winner written into it by one test would still be
        // there in the next.
        sDisplay->mResult = NO_RESULT;
        mGame.reset();
        gGame = nullptr;
        gOptions = nullptr;
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> folders;
        // The folders are returned in the game's own order, so a comparison with Listed() checks
        // the order as well as the names.
        for (u32 i = 0; i < mGame->mCampaigns.NumElements(); ++i)
        {
            folders.push_back(mGame->mCampaigns[i].mFolder);
        }
        return folders;
    }

    // Whether the wheel's item of the folder can be pressed.
    bool Pressable(const std::string& folder) const
    {
        // An item's value is an index into mCampaigns, not its own position on the wheel, so the
        // folder is looked up through the value.
        CUIWheel* wheel = mGame->mCampaignWheel;
        for (u32 i = 0; i < wheel->mItems.NumElements(); ++i)
        {
            if (folder == mGame->mCampaigns[wheel->mItems[i].value].mFolder)
            {
                return wheel->mItems[i].button->IsEnabled();
            }
        }
        // ASSERT and FAIL return without a value and so cannot be used in a function that returns
        // bool. The failure is recorded and false is returned.
        ADD_FAILURE() << folder << " is not on the wheel";
        return false;
    }

    // Turns the wheel to the folder's item, as a press of it does, and presses a button.
    void Choose(const std::string& folder)
    {
        // A fatal failure in here leaves only this helper: the test that called it carries on with
        // its next line.
        CUIWheel* wheel = mGame->mCampaignWheel;
        for (u32 i = 0; i < wheel->mItems.NumElements(); ++i)
        {
            if (folder == mGame->mCampaigns[wheel->mItems[i].value].mFolder)
            {
                wheel->mItems[i].button->Press(0);
                // The selection is compared with the item's position on the wheel, not with the
                // campaign index held in its value.
                ASSERT_EQ(wheel->mSelected, s32(i)) << folder;
                return;
            }
        }
        FAIL() << folder << " is not on the wheel";
    }
    // The type is checked before the cast, but not whether the button is on screen or enabled.
    // Tests that care about that ask Shown, Pressable or IsEnabledByName first.
    static void Press(const char* name)
    {
        CUIObject* control = gUIManager->FindObject(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_EQ(control->mType, eUITypeButton) << name;
        static_cast<CUIButton*>(control)->Press(0);
    }
    // UI frames until the fade between screens is over and the pending screens are up.
    static void Settle()
    {
        for (u32 frame = 0;
             frame < MAX_SETTLE_FRAMES && gUIManager->mTransition != UI_NO_TRANSITION; ++frame)
        {
            // The clock moves a whole UI tick before each update, on top of the millisecond that
            // each reading adds.
            gClock += u64(UI_TICK_MS) * 1000;
            gUIManager->Update();
        }
        // Running out of frames is reported here and not taken for a finished fade.
        ASSERT_EQ(gUIManager->mTransition, UI_NO_TRANSITION);
    }
    static bool Shown(const char* name)
    {
        // This is more than a query: it runs UI frames until a pending change of screens is done.
        // Without that, a press followed at once by a check could still see the old screens.
        Settle();
        return gUIManager->IsScreenShown(name);
    }
    static bool Flashing(const char* name)
    {
        // A missing control, or one that is not a button, counts as not flashing. No frames are
        // run here, so callers settle the UI first through Shown.
        CUIObject* control = gUIManager->FindObject(name);
        return control != nullptr && control->mType == eUITypeButton &&
               static_cast<CUIButton*>(control)->mFlashing != 0;
    }

    static test::DataOverlay* sData;
    static test::BattleWorld* sWorld;
    static CBattleDisplay* sDisplay;
    // Declared before mGame, so the options would also outlive the game object if members were
    // left to be destroyed in reverse order.
    COptions mOptions;
    std::unique_ptr<CGame> mGame;
};

test::DataOverlay* GameCampaignTest::sData = nullptr;
test::BattleWorld* GameCampaignTest::sWorld = nullptr;
CBattleDisplay* GameCampaignTest::sDisplay = nullptr;

TEST_F(GameCampaignTest, EachModeListsItsKindOfFolderAndNeverHiddenFoldersOrFiles)
{
    // In the data used here '@' and unmarked folders belong to the single campaigns, '$' to
    // skirmishes and '#' to skirmishes of two. A two-player game that is not a skirmish has no
    // folder, so its wheel is filled with nothing but still has to exist.
    const struct
    {
        bool skirmish, twoPlayer;
        std::vector<std::string> folders;
        const char* wheel;
    } cases[] = {
        {false, false, {"@tutorial", "broken", "northmarch"}, "CampaignWheel"},
        {true, false, {"$skirmish"}, "CampaignWheel"},
        {true, true, {"#duel"}, "LobbyCampaignWheel"},
        {false, true, {}, "LobbyCampaignWheel"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "skirmish " << c.skirmish << " two-player " << c.twoPlayer);
        gUIManager->HideAllScreens();
        // The wheel is filled again for each mode on the same game object, so a folder left over
        // from the mode before would show up in the comparison.
        mGame->FillCampaignWheel(c.skirmish, c.twoPlayer, true);
        EXPECT_EQ(Listed(), c.folders);
        ASSERT_NE(mGame->mCampaignWheel, nullptr);
        EXPECT_TRUE(CUIObject::IsNamed(mGame->mCampaignWheel, c.wheel));
        EXPECT_EQ(mGame->mCampaignWheel->mItems.NumElements(), c.folders.size());
        EXPECT_EQ(mGame->mSkirmish, c.skirmish);
        EXPECT_EQ(mGame->mTwoPlayer, c.twoPlayer);
        // The two-player modes fill the lobby's wheel and must not bring up the campaign screen.
        EXPECT_EQ(Shown("CAMPAIGNS"), !c.twoPlayer);
        EXPECT_EQ(mGame->mCampaignWheel->mGamepadPress, 0);
    }
}

TEST_F(GameCampaignTest, TheFirstCampaignIsShownWithItsDescription)
{
    mGame->FillCampaignWheel(false, false, true);
    CUIObject* description = gUIManager->FindObject("CAMPAIGNDESC");
    ASSERT_NE(description, nullptr);
    ASSERT_EQ(description->mType, eUITypeText);
    const CWideString& text = static_cast<CUIText*>(description)->mText;
    // rfind with position 0 can match only at the very start, so this is a test for a prefix: the
    // title must come first and whatever follows it is left open.
    EXPECT_EQ(std::u16string(text.mText, text.mLength).rfind(u"First Steps", 0), 0u);
    EXPECT_EQ(mGame->mCampaignWheel->mSelected, 0);
}

TEST_F(GameCampaignTest, OnlyAlwaysPlayableFoldersArePressableUntilATutorialIsDone)
{
    // With 0 only "@tutorial" can be pressed; with 1 all the folders checked here can. The wheel
    // is filled again after each change of the option, and the items are read from that new
    // filling.
    for (const s32 campaigns : {0, 1})
    {
        mOptions.Set(eOptionCampaigns, campaigns);
        mGame->FillCampaignWheel(false, false, true);
        EXPECT_TRUE(Pressable("@tutorial"));
        EXPECT_EQ(Pressable("northmarch"), campaigns == 1);
        EXPECT_EQ(Pressable("broken"), campaigns == 1);
        mGame->FillCampaignWheel(true, false, true);
        EXPECT_EQ(Pressable("$skirmish"), campaigns == 1);
    }
}

TEST_F(GameCampaignTest, TheLobbysWheelIsDisabledAndLockedForTheGuest)
{
    // With the option at 1 the tutorial no longer holds a campaign back, so an item that is still
    // disabled is disabled because of the two-player mode.
    mOptions.Set(eOptionCampaigns, 1);
    for (const bool side0 : {true, false})
    {
        mGame->FillCampaignWheel(true, true, side0);
        EXPECT_FALSE(Pressable("#duel")) << "the lobby enables what both players own";
        // The host, on side 0, may turn the wheel to another campaign. For the guest the flag is
        // 1, so that a press does not change the selection.
        EXPECT_EQ(mGame->mCampaignWheel->mPressesKeepSelection, side0 ? 0 : 1);
    }
}

// The lobby fills its wheel through the game object's hooks: the two-player campaigns, all
// disabled until the peer owns them, and the first one the peer owns becomes the host's choice.
TEST_F(GameCampaignTest, TheLobbysHookListsTheTwoPlayerCampaignsOfASkirmishOfTwo)
{
    mOptions.Set(eOptionCampaigns, 1);
    RegisterLobby();
    for (const bool host : {true, false})
    {
        SCOPED_TRACE(host ? "host" : "joiner");
        // The hook is given only the host flag. The list, the wheel and the mode it sets are then
        // read back from the fixture's game object.
        gLobbyGameHooks.fillCampaignWheel(host);
        EXPECT_EQ(Listed(), std::vector<std::string>{"#duel"});
        EXPECT_TRUE(CUIObject::IsNamed(mGame->mCampaignWheel, "LobbyCampaignWheel"));
        EXPECT_EQ(mGame->mSkirmish, 1);
        EXPECT_EQ(mGame->mTwoPlayer, 1);
        EXPECT_EQ(mGame->mLocalSide0, host ? 1 : 0);
        EXPECT_FALSE(Pressable("#duel"));
        // The name matches whatever its case, and the result is the position of the item just
        // enabled, here 0 as the only one. The result is -1 both for an item that was enabled
        // before and for a name that is not listed, so 0 must not be read as failure.
        EXPECT_EQ(gLobbyGameHooks.enableCampaignByName("#DUEL"), 0);
        EXPECT_TRUE(Pressable("#duel"));
        EXPECT_EQ(gLobbyGameHooks.enableCampaignByName("#duel"), -1) << "already enabled";
        EXPECT_EQ(gLobbyGameHooks.enableCampaignByName("#other"), -1);
    }
    // The hooks are global and would outlive this test, so they are emptied again.
    gLobbyGameHooks = {};
}

TEST_F(GameCampaignTest, AnAlwaysPlayableCampaignStartsAtEasyWithoutTheDialog)
{
    // The option is still at 0 from SetUp, which also shows that the tutorial can be started by a
    // player who has finished nothing.
    mGame->FillCampaignWheel(false, false, true);
    Choose("@tutorial");
    Press("CAMPAIGNPLAY");

    EXPECT_FALSE(Shown("Difficulty"));
    EXPECT_EQ(mGame->mData->mDifficulty, eDifficultyEasy);
    EXPECT_STREQ(mGame->mData->mCampaign, "@tutorial");
    ASSERT_NE(gCampaign, nullptr);
    EXPECT_TRUE(gCampaign->IsValid()) << gCampaign->mProblem;
    EXPECT_GT(mGame->mData->mArmy.mSquadCount, 0u) << "the starting army";
    // The choice is used up by the start, so no earlier choice is left waiting for a difficulty.
    EXPECT_EQ(mGame->mChosenCampaign, NO_CHOICE);
    EXPECT_TRUE(Shown(CAMPAIGN_MAP_SCREEN));
    EXPECT_FALSE(Shown("CAMPAIGNS"));
}

TEST_F(GameCampaignTest, ANormalCampaignAsksForTheDifficultyWithNormalPulsing)
{
    // Without this "northmarch" would be disabled on the wheel.
    mOptions.Set(eOptionCampaigns, 1);
    mGame->FillCampaignWheel(false, false, true);
    Choose("northmarch");
    Press("CAMPAIGNPLAY");

    ASSERT_TRUE(Shown("Difficulty"));
    EXPECT_TRUE(Flashing("DiffNormal"));
    EXPECT_FALSE(Flashing("DiffEasy"));
    EXPECT_FALSE(Flashing("DiffHard"));
    EXPECT_FALSE(Flashing("DiffInsane"));
    // Nothing stays loaded while the dialog is open. The campaign that exists after "DiffHard"
    // below has therefore been loaded by that press.
    EXPECT_EQ(gCampaign, nullptr) << "the campaign that was loaded is freed";

    Press("DiffHard");
    EXPECT_FALSE(Shown("Difficulty"));
    EXPECT_EQ(mGame->mData->mDifficulty, eDifficultyHard);
    EXPECT_STREQ(mGame->mData->mCampaign, "northmarch");
    ASSERT_NE(gCampaign, nullptr);
    EXPECT_GT(mGame->mData->mArmy.mSquadCount, 0u);
}

// The losses switch's picture carries its cross on the left 17 of its 128 texels; its label, in
// either setting, stands centred clear of the cross and within the button.
TEST_F(GameCampaignTest, TheLossesSwitchsLabelStandsClearOfItsCross)
{
    constexpr s32 CROSS_TEXELS = 17;
    constexpr s32 PICTURE_TEXELS = 128;
    for (const u8 losses : {0, 1})
    {
        SCOPED_TRACE(int(losses));
        mGame->mData->mLosses = losses;
        mGame->ShowDifficultyDialog();
        CUIObject* control = gUIManager->FindObject("DiffHeal");
        ASSERT_TRUE(control != nullptr && control->mType == eUITypeButton);
        const CUIButton* heal = static_cast<const CUIButton*>(control);
        ASSERT_GT(heal->mText.mLength, 0u);
        // MeasureText writes the label's extent back into this rectangle. Its right edge starts at
        // 2000 and not at the button's width, so a label too long for the button is seen as such.
        RECT text{0, 0, 2000, 200};
        gUIManager->MeasureText(UI_BUTTON_TEXT_FORMAT, &heal->mText, &text, heal->mFont);
        const s32 width = heal->mRect.right - heal->mRect.left;
        // A label measured as almost nothing would pass the margin check below without proving
        // anything, so it has to fill more than a third of the button.
        ASSERT_GT(text.right - text.left, width / 3) << "the label is measured in its font";
        // Centred text leaves half of the spare width on each side. For a button 256 wide the
        // cross takes 256 * 17 / 128 = 34: a label of 188 leaves (256 - 188) / 2 = 34 and passes,
        // one of 190 leaves 33 and fails. A label wider than the button gives a negative margin
        // and fails too.
        const s32 margin = (width - (text.right - text.left)) / 2;
        EXPECT_GE(margin, width * CROSS_TEXELS / PICTURE_TEXELS) << "text " << text.right;
    }
}

TEST_F(GameCampaignTest, ASkirmishCampaignClearsItsGameDataButKeepsTheChosenDifficulty)
{
    mOptions.Set(eOptionCampaigns, 1);
    // Squads are put into the army beforehand, so that the count of 0 at the end shows a clearing
    // and not just an army that was empty all along.
    mGame->mData->mArmy.mSquadCount = 3;
    mGame->FillCampaignWheel(true, false, true);
    Choose("$skirmish");
    Press("CAMPAIGNPLAY");
    ASSERT_TRUE(Shown("Difficulty"));
    const bool losses = mGame->mData->mLosses != 0;
    // The switch is pressed only when the dialog has it enabled. The losses setting is read again
    // afterwards, so the later comparison holds whether or not it was flipped.
    if (gUIManager->IsEnabledByName("DiffHeal"))
    {
        Press("DiffHeal");
        EXPECT_NE(mGame->mData->mLosses != 0, losses) << "the switch flips the losses setting";
    }
    const u8 chosenLosses = mGame->mData->mLosses;
    Press("DiffInsane");

    EXPECT_EQ(mGame->mData->mDifficulty, eDifficultyInsane);
    // The clearing of the game data must spare both choices made in the dialog, the difficulty and
    // the losses setting.
    EXPECT_EQ(mGame->mData->mLosses, chosenLosses);
    EXPECT_EQ(mGame->mData->mArmy.mSquadCount, 0u) << "the game data is cleared";
    EXPECT_STREQ(mGame->mData->mCampaign, "$skirmish");
    EXPECT_EQ(mGame->mSkirmish, 1);
}

TEST_F(GameCampaignTest, ACampaignThatCannotStartIsRefusedBackOnTheWheel)
{
    mOptions.Set(eOptionCampaigns, 1);
    mGame->FillCampaignWheel(false, false, true);
    Choose("broken");
    Press("CAMPAIGNPLAY");
    Press("DiffEasy");

    EXPECT_EQ(gCampaign, nullptr);
    EXPECT_TRUE(Shown("ERROR"));
    EXPECT_TRUE(Shown("CAMPAIGNS"));
    // The refused campaign's name must not stay in the game data, where it would name a campaign
    // that is not running.
    EXPECT_STREQ(mGame->mData->mCampaign, "");
    EXPECT_EQ(mGame->mCampaigns.NumElements(), 3u);
    gUIManager->HideScreen("ERROR");
}

TEST_F(GameCampaignTest, BackFromTheWheelIsTheMainMenu)
{
    mGame->FillCampaignWheel(false, false, true);
    gUIManager->mTransition = UI_NO_TRANSITION;
    Press("CAMPAIGNEXIT");
    EXPECT_TRUE(Shown("MAINMENU"));
    EXPECT_TRUE(Shown("MAINMENUOVERLAY"));
    EXPECT_FALSE(Shown("CAMPAIGNS"));
    EXPECT_EQ(gCampaign, nullptr);
}
} // namespace

namespace
{
// The running campaign's quest of that name.
CQuest* RunningQuest(const char* name)
{
    // The result is null when no campaign runs or when FindQuest finds none, so each caller
    // asserts on it before use.
    return gCampaign != nullptr ? gCampaign->mQuestManager->FindQuest(name) : nullptr;
}

TEST_F(GameCampaignTest, TheTutorialsLastQuestUnlocksEveryCampaignEvenWithoutItsEndMovie)
{
    // StartCampaign is called directly, past the wheel and the difficulty dialog, since only the
    // end of the campaign matters here.
    ASSERT_TRUE(mGame->StartCampaign("@tutorial", true, false));
    mGame->mSelectedQuest = RunningQuest("THE_WOODS");
    ASSERT_NE(mGame->mSelectedQuest, nullptr);
    // The gold is read before the quest is completed, so the check below sees exactly what the
    // quest adds to the starting gold.
    const s32 gold = mGame->mData->mArmy.mGold;

    mGame->CompleteSelectedQuest();

    EXPECT_EQ(mOptions.Get(eOptionCampaigns) & 1, 1);
    EXPECT_EQ(mGame->mData->mArmy.mGold, gold + mGame->mSelectedQuest->mGold);
    EXPECT_TRUE(Shown("MAINMENU")) << "no end movie: back to the main menu";
    EXPECT_TRUE(Shown("MAINMENUOVERLAY"));
}

TEST_F(GameCampaignTest, TheLastQuestOfANormalCampaignPlaysItsEndMovie)
{
    ASSERT_TRUE(mGame->StartCampaign("northmarch", true, false));
    mGame->mSelectedQuest = RunningQuest("JARLS_HALL");
    ASSERT_NE(mGame->mSelectedQuest, nullptr);
    // Set to 1 first, so that the 0 expected below can only come from the completion of the quest.
    gUIManager->mCursorAndTooltips = 1;

    mGame->CompleteSelectedQuest();

    EXPECT_TRUE(Shown("EndCampaign"));
    EXPECT_FALSE(Shown("MAINMENU"));
    EXPECT_EQ(gUIManager->mCursorAndTooltips, 0) << "the cursor is hidden over the movie";
    CUIObject* movie = gUIManager->FindObject("EndCampaign");
    ASSERT_NE(movie, nullptr);
    // The play state is a set of bits, so only the music bit is tested and the others may be
    // anything.
    EXPECT_NE(static_cast<CUIMovieDisplay*>(movie)->mPlayState & CUIMovieDisplay::PLAY_WITH_MUSIC,
              0);
    EXPECT_EQ(mOptions.Get(eOptionCampaigns) & 1, 0) << "not a tutorial";
}

TEST_F(GameCampaignTest, AQuestThatDoesNotEndTheCampaignChangesNoScreen)
{
    ASSERT_TRUE(mGame->StartCampaign("@tutorial", true, false));
    // This screen serves as a witness: had the quest ended the campaign, another screen would have
    // taken its place.
    gUIManager->ShowScreen("CAMPAIGNS");
    mGame->mSelectedQuest = RunningQuest("DRILL");
    ASSERT_NE(mGame->mSelectedQuest, nullptr);
    mGame->CompleteSelectedQuest();
    EXPECT_TRUE(Shown("CAMPAIGNS"));
    EXPECT_EQ(mOptions.Get(eOptionCampaigns) & 1, 0);
}

// The skirmish campaign's last battle ends it only when the side it names has won.
TEST_F(GameCampaignTest, ASkirmishCampaignEndsOnlyWithTheWinnerItsLastQuestNames)
{
    // The quest's mEndCampaignSide is 1 and the campaign ends for winner 0 but not for winner 1,
    // so that number is not the winner's index. Which of the two end screens appears depends on
    // the local player: winner 0 is a victory on side 0 and a defeat on the other side.
    const struct
    {
        u32 winner;
        bool localSide0;
        const char* shown;
    } cases[] = {
        {0, true, "EndCampaignWon"},
        {0, false, "EndCampaignLost"},
        {1, true, nullptr},
        {NO_RESULT, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "winner " << c.winner << " side 0 " << c.localSide0);
        gUIManager->HideAllScreens();
        mGame->mSkirmish = 1;
        ASSERT_TRUE(mGame->StartCampaign("$skirmish", true, true));
        // The side is set after StartCampaign, so that nothing done by the start can replace the
        // value of this case.
        mGame->mLocalSide0 = c.localSide0;
        gUIManager->ShowScreen("CAMPAIGNS");
        mGame->mSelectedQuest = RunningQuest("SKIRMISH_HILLPASS");
        ASSERT_NE(mGame->mSelectedQuest, nullptr);
        ASSERT_EQ(mGame->mSelectedQuest->mEndCampaignSide, 1);
        // This is the same display that SetUp gave the game object, so the result set here is the
        // one the game finds as the battle's outcome.
        sDisplay->mResult = c.winner;

        mGame->CompleteSelectedQuest();

        if (c.shown == nullptr)
        {
            EXPECT_TRUE(Shown("CAMPAIGNS")) << "no screen changes";
            EXPECT_FALSE(Shown("EndCampaignWon"));
            EXPECT_FALSE(Shown("EndCampaignLost"));
        }
        else
        {
            EXPECT_TRUE(Shown(c.shown));
            EXPECT_FALSE(Shown("CAMPAIGNS"));
        }
    }
}

TEST_F(GameCampaignTest, TheEndOfACampaignLeadsBackToTheMainMenu)
{
    for (const char* screen : {"EndCampaignWon", "EndCampaignLost"})
    {
        mGame->mSkirmish = 1;
        gUIManager->ShowScreen(screen);
        ASSERT_TRUE(Shown(screen));
        // Each end screen's button is named after the screen with "Done" added, as in
        // "EndCampaignWonDone". The temporary string lives until the call has returned.
        Press((std::string(screen) + "Done").c_str());
        EXPECT_TRUE(Shown("MAINMENU")) << screen;
        EXPECT_FALSE(Shown(screen));
        EXPECT_EQ(mGame->mSkirmish, 0) << "the menu clears the mode";
    }
}
} // namespace

namespace
{
// The running campaign saved as the current save of the per-user folder, ended or not.
void SaveCurrentCampaign(CGame& game, bool ended)
{
    ASSERT_NE(gCampaign, nullptr);
    // The mark goes into the quest manager that is saved below, so the save itself carries whether
    // the campaign has ended.
    ASSERT_TRUE(gCampaign->mQuestManager->SetVariable(ENDED_CAMPAIGN_VARIABLE, ended ? 1 : 0));
    char path[MAX_PATH];
    game.GetUserPath(CURRENT_CAMPAIGN_SAVE, path);
    std::string folder(path);
    // The game's path uses backslashes, which std::filesystem takes for separators only on
    // Windows. The copy with forward slashes serves to make the folder, while SaveCampaign gets
    // the path as the game wrote it.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    ASSERT_TRUE(game.mData->SaveCampaign(path, u"Current", gCampaign->mQuestManager));
}

TEST_F(GameCampaignTest, ContinueIsOpenOnceTheCurrentSaveLoadsAndLeavesItsCampaignLoaded)
{
    char path[MAX_PATH];
    mGame->GetUserPath(CURRENT_CAMPAIGN_SAVE, path);
    std::filesystem::remove(path);
    mGame->UpdateMainMenuButtons();
    EXPECT_FALSE(gUIManager->IsEnabledByName(MAIN_MENU_CONTINUE)) << "nothing saved";

    ASSERT_TRUE(mGame->StartCampaign("northmarch", true, false));
    SaveCurrentCampaign(*mGame, false);
    gCampaign->Free();
    delete gCampaign;
    gCampaign = nullptr;
    // With the campaign freed and the data cleared, the name and the squads checked below can only
    // have come from the save.
    mGame->mData->Clear();

    mGame->UpdateMainMenuButtons();
    EXPECT_TRUE(gUIManager->IsEnabledByName(MAIN_MENU_CONTINUE));
    ASSERT_NE(gCampaign, nullptr) << "the saved campaign is loaded behind the menu";
    EXPECT_STREQ(mGame->mData->mCampaign, "northmarch");
    EXPECT_GT(mGame->mData->mArmy.mSquadCount, 0u);
    std::filesystem::remove(path);
}

// The first start of the menu reads the current save while the game object is still being made
// (gGame does not name it yet) and before any campaign's cards are loaded: a save whose army owns
// cards of its campaign is continued all the same.
TEST_F(GameCampaignTest, AFreshStartContinuesTheCurrentSaveWithTheCardsOfItsCampaign)
{
    char path[MAX_PATH];
    mGame->GetUserPath(CURRENT_CAMPAIGN_SAVE, path);
    ASSERT_TRUE(mGame->StartCampaign("@tutorial", true, false));
    // One card is given to the army so that the save depends on a card table, which is then taken
    // away before the save is read.
    mGame->mData->mArmy.mCards[0] = 1;
    SaveCurrentCampaign(*mGame, false);
    gCampaign->Free();
    delete gCampaign;
    gCampaign = nullptr;
    mGame->mData->Clear();
    // The table is set aside and not deleted, because it is shared by the suite and is put back
    // after the call.
    CCardTable* cards = gSideData->mCardTable;
    gSideData->mCardTable = nullptr;
    gGame = nullptr;

    mGame->UpdateMainMenuButtons();
    gGame = mGame.get();
    const bool continued = gUIManager->IsEnabledByName(MAIN_MENU_CONTINUE);
    // The table now in place was made while the save was being loaded and is deleted before the
    // old one returns; if none was made, deleting null does nothing. The restoring comes before
    // the assertions, since a fatal one would leave the test early with the shared data still
    // changed.
    delete gSideData->mCardTable;
    gSideData->mCardTable = cards;
    EXPECT_TRUE(continued);
    ASSERT_NE(gCampaign, nullptr) << "the saved campaign is loaded behind the menu";
    EXPECT_STREQ(mGame->mData->mCampaign, "@tutorial");
    EXPECT_EQ(mGame->mData->mArmy.mCards[0], 1);
    std::filesystem::remove(path);
}

// A normal campaign that has ended is not continued: a new one is chosen. (The bundled skirmish
// campaign has no map model, so it is never continued from a save.)
TEST_F(GameCampaignTest, AnEndedNormalCampaignOpensTheWheel)
{
    // Both rows save the same campaign, so the ended mark alone decides between the wheel and the
    // map.
    const struct
    {
        const char* campaign;
        bool ended;
        bool loaded;
    } cases[] = {{"northmarch", true, false}, {"northmarch", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.campaign << " ended " << c.ended);
        gUIManager->HideAllScreens();
        ASSERT_TRUE(mGame->StartCampaign(c.campaign, true, false));
        SaveCurrentCampaign(*mGame, c.ended);

        mGame->ContinueCampaign(CURRENT_CAMPAIGN_SAVE);

        EXPECT_EQ(Shown("CAMPAIGNS"), !c.loaded);
        EXPECT_EQ(Shown(CAMPAIGN_MAP_SCREEN), c.loaded);
        // The name from the save is kept even when the wheel opens instead of the map.
        EXPECT_STREQ(mGame->mData->mCampaign, c.campaign);
        EXPECT_EQ(mGame->mSkirmish, 0);
        char path[MAX_PATH];
        mGame->GetUserPath(CURRENT_CAMPAIGN_SAVE, path);
        std::filesystem::remove(path);
    }
}
} // namespace

namespace
{
// The main menu's Load lists the campaign saves; loading one continues its campaign on the
// campaign map, and one whose campaign cannot be continued opens the campaign wheel instead.
TEST_F(GameCampaignTest, ASaveLoadedFromTheMainMenuIsContinued)
{
    const struct
    {
        const char* campaign; // the campaign the save names
        bool continued;
    } cases[] = {{"northmarch", true}, {"nowhere", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.campaign);
        gUIManager->HideAllScreens();
        ASSERT_TRUE(mGame->StartCampaign("northmarch", true, false));
        // The save is made from a running campaign, and only the name in its record is changed, to
        // a folder that does not exist. Nothing else about the save is therefore wrong in the
        // second case.
        snprintf(mGame->mData->mCampaign, sizeof(mGame->mData->mCampaign), "%s", c.campaign);
        char path[MAX_PATH];
        mGame->GetUserPath("SAVES\\7.LSF", path);
        std::string file(path);
        std::replace(file.begin(), file.end(), '\\', '/');
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ASSERT_TRUE(mGame->mData->SaveCampaign(path, u"Seven", gCampaign->mQuestManager));
        gCampaign->Free();
        delete gCampaign;
        gCampaign = nullptr;
        mGame->mData->Clear();
        gUIManager->ShowScreen(MAIN_MENU_BUTTONS);
        ASSERT_TRUE(Shown(MAIN_MENU_BUTTONS));

        Press("MAINLOAD");
        ASSERT_TRUE(Shown(LOAD_SAVE_SCREEN));
        CUIObject* list = gUIManager->FindObject("LSLIST");
        ASSERT_TRUE(list != nullptr && list->mType == eUITypeListBox);
        CUIListBox* saves = static_cast<CUIListBox*>(list);
        // Each pass removes its save at the end, so exactly one row is expected both times.
        ASSERT_EQ(saves->mItems.NumElements(), 1u) << "no new-save entry when loading";
        // The number comes from the file's name: "7.LSF" gives 7.
        EXPECT_EQ(saves->mItems[0].value, 7u);
        // Only the start of the row is compared, the save's title and the separator; what follows
        // is left open.
        EXPECT_EQ(std::u16string(saves->mItems[0].text.GetText()).rfind(u"Seven : ", 0), 0u);
        saves->mSelection = 0;
        Press("LSLOAD");

        EXPECT_FALSE(Shown(LOAD_SAVE_SCREEN));
        EXPECT_EQ(Shown(CAMPAIGN_MAP_SCREEN), c.continued);
        EXPECT_EQ(Shown("CAMPAIGNS"), !c.continued);
        EXPECT_FALSE(Shown(MAIN_MENU_BUTTONS)) << "the menu's buttons are gone from the map";
        if (c.continued)
        {
            ASSERT_NE(gCampaign, nullptr);
            EXPECT_STREQ(mGame->mData->mCampaign, "northmarch");
            EXPECT_GT(mGame->mData->mArmy.mSquadCount, 0u);
        }
        std::filesystem::remove(file);
    }
}
} // namespace

namespace
{
// An unknown name or a control of another type is recorded as a failure and gives an empty list,
// so callers need no check of their own before comparing.
std::vector<std::u16string> Rows(const char* list)
{
    std::vector<std::u16string> rows;
    CUIObject* control = gUIManager->FindObject(list);
    if (control == nullptr || control->mType != eUITypeListBox)
    {
        ADD_FAILURE() << list;
        return rows;
    }
    const CUIListBox* box = static_cast<CUIListBox*>(control);
    for (u32 i = 0; i < box->mItems.NumElements(); ++i)
    {
        rows.emplace_back(box->mItems[i].text.GetText());
    }
    return rows;
}

// When the list is missing Rows comes back empty, find returns the end and the assertion leaves
// before the cast below. The selection is written straight into the list, as an index counted from
// 0.
void ChooseRow(const char* list, const std::u16string& text)
{
    std::vector<std::u16string> rows = Rows(list);
    const auto at = std::find(rows.begin(), rows.end(), text);
    ASSERT_NE(at, rows.end());
    static_cast<CUIListBox*>(gUIManager->FindObject(list))->mSelection = s32(at - rows.begin());
}

// The map editor lists the campaign folders, opens the chosen one's map with the area-name
// entry, and goes back to the main menu leaving the save record and the current save alone.
TEST_F(GameCampaignTest, TheMapEditorOpensAChosenCampaignsMapAndNamesItsAreas)
{
    char current[MAX_PATH];
    mGame->GetUserPath(CURRENT_CAMPAIGN_SAVE, current);
    std::filesystem::remove(current);
    gUIManager->ShowScreen(MAIN_MENU_BUTTONS);
    FillMainMenu();
    ASSERT_TRUE(gUIManager->IsEnabledByName("MAINEDITOR"));
    Press("MAINEDITOR");
    ASSERT_TRUE(Shown("EDITLS"));
    const std::vector<std::u16string> folders = Rows("EDITLSLIST");
    // The editor lists "broken" like any other campaign folder; its unreadable picture matters
    // only once it is opened.
    for (const char16_t* folder : {u"@tutorial", u"northmarch", u"broken"})
    {
        EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end()) << "listed";
    }
    for (const char16_t* other : {u".hidden", u"readme.txt"})
    {
        EXPECT_EQ(std::find(folders.begin(), folders.end(), other), folders.end()) << "left off";
    }
    EXPECT_EQ(static_cast<CUIListBox*>(gUIManager->FindObject("EDITLSLIST"))->mSelection, 0);
    EXPECT_TRUE(gUIManager->IsEnabledByName("EDITLSLOAD"));

    // A campaign whose map cannot be read is refused on screen.
    ChooseRow("EDITLSLIST", u"broken");
    Press("EDITLSLOAD");
    EXPECT_TRUE(Shown("ERROR"));
    EXPECT_FALSE(Shown("EDITOR"));
    gUIManager->HideScreen("ERROR");

    // The folder list is opened anew after the refusal, and the row is chosen by its text, not by
    // a position.
    Press("MAINEDITOR");
    ChooseRow("EDITLSLIST", u"northmarch");
    Press("EDITLSLOAD");
    EXPECT_FALSE(Shown("EDITLS"));
    EXPECT_TRUE(Shown(CAMPAIGN_MAP_SCREEN));
    EXPECT_TRUE(Shown("EDITOR"));
    EXPECT_FALSE(Shown(QUEST_CONTROLS_SCREEN)) << "nothing is played here";
    ASSERT_NE(gCampaign, nullptr);
    EXPECT_EQ(mGame->mData->mCampaign[0], 0) << "the save record is untouched";

    // Names are taken until one is refused: too long or empty keeps the entry open.
    const struct
    {
        const char16_t* name;
        // The third name has 33 characters, two more than the 31 it speaks of. A good name follows
        // the two refused ones, to show that a refusal does not stop later names from being added.
        bool taken;
    } names[] = {{u"Old Ford", true},
                 {u"", false},
                 {u"A name far longer than thirty-one", false},
                 {u"Greywater", true}};
    // The expected rows grow only with the names that are taken, so after the four passes the list
    // must hold 1, 1, 1 and 2 names, in the order of entry.
    std::vector<std::u16string> taken;
    for (const auto& n : names)
    {
        SCOPED_TRACE(testing::Message() << "name of " << std::u16string(n.name).size());
        Press("EDITORNEWAREA");
        ASSERT_TRUE(Shown("GETSTRING"));
        CWideString text;
        text.Set(n.name);
        gUIManager->SetTextByName("GETSTRINGEDITBOX", &text);
        Press("GETSTRINGOK");
        EXPECT_EQ(Shown("GETSTRING"), !n.taken);
        if (n.taken)
        {
            taken.emplace_back(n.name);
        }
        else
        {
            // A refused name leaves the entry open, so it is cancelled and the error hidden before
            // the next pass opens the entry again.
            Press("GETSTRINGCANCEL");
            gUIManager->HideScreen("ERROR");
        }
        EXPECT_EQ(Rows("EDITORAREAS"), taken);
    }

    Press("EDITOREXIT");
    EXPECT_TRUE(Shown(MAIN_MENU_BUTTONS));
    EXPECT_FALSE(Shown("EDITOR"));
    EXPECT_EQ(mGame->mCampaignEditor, 0);
    // The file was removed at the start of the test, so finding it here would mean that the editor
    // had written it.
    EXPECT_FALSE(std::filesystem::exists(current)) << "the editor's campaign is never saved";
}
} // namespace
