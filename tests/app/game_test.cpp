// The game object's state on a small UI of its own: each screen transition (what it shows,
// hides and starts), the way out of the army list, the battle's army handed back for the side
// the player fought on, the army list's undo, the pad help controls, the info text's fade, the
// main menu's buttons and the options pushed into the options screen.
#include "app/game.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "common/sound_files.h"
#include "common/virtual_pad.h"
#include "frontend/campaign_map_view.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "platform/xinput/xinput.h"
#include "ui/ui_button.h"
#include "ui/ui_progress_bar.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The value is a position in MUSIC_NAMES, counted from 0, so it has to follow any reordering of
// that list.
constexpr s32 BATTLE_TRACK = 3;
// The order is the track number: WriteMusic writes these names to MUSIC.TXT as they stand here.
// "menu" is therefore track 0, the number the transition table expects once the menu music is
// back.
constexpr const char* MUSIC_NAMES[] = {"menu", "campaign", "prebattle", "battle"};

// The screens a transition moves between, as one-control files.
constexpr const char* GAME_SCREENS[][2] = {
    {"mainmenu.txt", "[MAINMENU]\nTYPE OBJECT\nLEVEL 0\n"},
    {"mainmenuoverlay.txt", "[MAINMENUOVERLAY]\nTYPE OBJECT\nLEVEL 1\nDPAD\n"
                            "[MAINEXIT]\nTYPE BUTTON\nX 400\nY 600\nWIDTH 200\nHEIGHT 40\n"
                            "GAMEPADSELECTABLE\n"
                            "[MAINCAMPAIGN]\nTYPE BUTTON\nX 400\nY 300\nWIDTH 200\nHEIGHT 40\n"
                            "GAMEPADSELECTABLE\n"
                            "[MAINSKIRMISH]\nTYPE BUTTON\nX 400\nY 350\nWIDTH 200\nHEIGHT 40\n"
                            "[MAINPLAY]\nTYPE BUTTON\nX 400\nY 250\nWIDTH 200\nHEIGHT 40\n"},
    {"questcontrols.txt", "[QUESTCONTROLS]\nTYPE OBJECT\nLEVEL 2\n"},
    {"armylist.txt", "[ARMYLIST]\nTYPE OBJECT\nLEVEL 0\n"
                     "[ARMYLISTINFOTEXT]\nTYPE TEXT\nX 100\nY 100\nWIDTH 300\nHEIGHT 40\n"},
    {"options.txt", "[OPTIONS]\nTYPE OBJECT\nLEVEL 11\n"
                    "[OptionsSFXBar]\nTYPE PROGRESSBAR\nX 100\nY 100\nWIDTH 200\nHEIGHT 20\n"
                    "BARTEXTURE bar.tga\n"
                    "[OptionsMusicBar]\nTYPE PROGRESSBAR\nX 100\nY 130\nWIDTH 200\nHEIGHT 20\n"
                    "BARTEXTURE bar.tga\n"
                    "[OptionsBSBar]\nTYPE PROGRESSBAR\nX 100\nY 160\nWIDTH 200\nHEIGHT 20\n"
                    "BARTEXTURE bar.tga\n"
                    "[OptionsShowEffects]\nTYPE BUTTON\nX 100\nY 190\nWIDTH 40\nHEIGHT 40\n"
                    "[OptionsALHelp]\nTYPE BUTTON\nX 100\nY 240\nWIDTH 40\nHEIGHT 40\n"
                    "[OptionsCamHelp]\nTYPE BUTTON\nX 150\nY 240\nWIDTH 40\nHEIGHT 40\n"},
};
// Kept out of GAME_SCREENS so that a fixture can load the UI without the campaign map.
constexpr const char* CAMPAIGN_MAP_FILE[2] = {"gameview.txt",
                                              "[GAMEVIEW]\nTYPE GAMEVIEW\nLEVEL 0\n"};

// A UI of the game's screens, the sound manager on the loopback device with the menu and battle
// music, and a game object of state alone with a campaign save record.
class GameStateTest : public ::testing::Test
{
protected:
    // The order of the steps matters: the UI files must be on disk before LoadUI reads the folder,
    // and the tones and MUSIC.TXT before LoadMusic. The flag decides only whether gameview.txt is
    // written. The game's data record is made here because the tests read and set mData->mArmy
    // directly.
    explicit GameStateTest(bool withCampaignMap = true)
    {
        gTweaks[eTweakNoSound] = 0;
        mWorld.WritePopupFiles();
        for (const auto& file : GAME_SCREENS)
        {
            mWorld.WriteUIFile(file[0], file[1]);
        }
        if (withCampaignMap)
        {
            mWorld.WriteUIFile(CAMPAIGN_MAP_FILE[0], CAMPAIGN_MAP_FILE[1]);
        }
        WriteMusic();
        RegisterMainMenuHandlers();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        gSound = new CSound();
        gSound->LoadMusic("DATA\\MUSIC.TXT");
        mGame.mData = new CGameData();
    }
    // The sound manager is deleted in the body, which runs before the members are destroyed, so
    // the loopback device and the folder of music files still exist while it shuts down.
    ~GameStateTest() override
    {
        delete gSound;
        gSound = nullptr;
        XInputShutdown();
    }

    // This is a void function of its own because ASSERT_TRUE returns from the function it stands
    // in, which a constructor does not allow. A failed tone ends only this function; the
    // constructor carries on after it.
    void WriteMusic()
    {
        test::MakeFolders(mWorld.Folder() / "data/music");
        std::string list;
        for (const char* name : MUSIC_NAMES)
        {
            list += std::string(name) + "\n";
            ASSERT_TRUE(
                test::WriteTone(mWorld.Folder() / ("data/music/" + std::string(name) + ".mp3"),
                                test::ESoundFile::MP3, 0.2));
        }
        test::MakeFolders(mWorld.Folder() / "DATA");
        test::WriteWholeFile(mWorld.Folder() / "DATA/MUSIC.TXT", list);
    }

    // Frames until the fade between screens is over.
    void TickThroughFades()
    {
        // The clock is moved on before every Tick because the fades run on elapsed time. Forty
        // frames is an upper limit, and the assertion below reports a fade that has not finished
        // by then.
        for (int frame = 0; frame < 40; ++frame)
        {
            test::AdvanceClock(UI_TICK_MS);
            mGame.Tick();
        }
        ASSERT_EQ(gUIManager->mTransition, UI_NO_TRANSITION);
    }

    // Names the root object of each occupied level, lowest level first, and skips empty levels.
    // With GAMEVIEW on level 0 and QUESTCONTROLS on level 2 the result is those two names, with no
    // gap for level 1.
    std::vector<std::string> ShownScreens() const
    {
        std::vector<std::string> shown;
        for (const TUILevel& level : gUIManager->mLevels)
        {
            if (level.screen != nullptr)
            {
                shown.push_back(level.screen->root->mName);
            }
        }
        return shown;
    }

    // Members are built in this order and destroyed in reverse: the game goes first, then the UI
    // world, then the loopback device.
    test::LoopbackSound mLoopback;
    test::UIWorld mWorld{test::eUIDevice::eNull};
    CGame mGame{eGameStateOnly};
};

struct TTransitionCase
{
    s32 transition;
    std::vector<std::string> shown; // by level
    s32 track;                      // the music afterwards
};

// GoogleTest finds this overload through the type's namespace and uses it to name the case in its
// messages; otherwise it would print the struct's raw bytes.
void PrintTo(const TTransitionCase& value, std::ostream* out)
{
    *out << "transition " << value.transition;
}

class TransitionTest : public GameStateTest, public ::testing::WithParamInterface<TTransitionCase>
{
};

// From the main menu with the battle's music playing: 1 and 2 go to the campaign map; 1, 2, 4
// and 5 bring the menu music back; 3 (the battle, loaded by the battle view) and anything else
// change nothing. The transition is consumed either way.
TEST_P(TransitionTest, ShowsHidesAndStartsItsScreensAndMusic)
{
    const TTransitionCase& value = GetParam();
    gUIManager->mFadesOn = 1;
    gUIManager->ShowScreenById(s32(gUIManager->FindObject("MAINMENU")->mId), true);
    gUIManager->ShowScreen("MAINMENUOVERLAY");
    // Starting on track 3 makes the two outcomes distinct: a transition that restores the menu
    // music ends on 0, and one that leaves the music alone stays on 3.
    gSound->PlayMusicNow(BATTLE_TRACK);
    mGame.mPendingTransition = value.transition;
    mGame.Tick();
    // Checked after a single Tick, before the fade frames run, so the request must be cleared in
    // the frame that handles it and cannot start the same transition twice.
    EXPECT_EQ(mGame.mPendingTransition, eTransitionNone);
    TickThroughFades();
    EXPECT_EQ(ShownScreens(), value.shown);
    EXPECT_EQ(gSound->mCurrentTrack, value.track);
}

// Expected screens are listed lowest level first, the order in which ShownScreens returns them.
const std::vector<std::string> MENU = {"MAINMENU", "MAINMENUOVERLAY"};
const std::vector<std::string> CAMPAIGN_MAP = {"GAMEVIEW", "QUESTCONTROLS"};

// Every case starts on the menu with the battle track, so MENU with BATTLE_TRACK means nothing
// moved, and MENU with 0 means only the music changed. The values 6 and -1 try both sides of the
// range 1 to 5.
INSTANTIATE_TEST_SUITE_P(Table, TransitionTest,
                         ::testing::Values(TTransitionCase{1, CAMPAIGN_MAP, 0},
                                           TTransitionCase{2, CAMPAIGN_MAP, 0},
                                           TTransitionCase{3, MENU, BATTLE_TRACK},
                                           TTransitionCase{4, MENU, 0}, TTransitionCase{5, MENU, 0},
                                           TTransitionCase{6, MENU, BATTLE_TRACK},
                                           TTransitionCase{-1, MENU, BATTLE_TRACK}));

class NoCampaignMapTest : public GameStateTest
{
protected:
    NoCampaignMapTest() : GameStateTest(false) {}
};

TEST_F(NoCampaignMapTest, AReturnAfterALossNeedsTheCampaignMap)
{
    gSound->PlayMusicNow(BATTLE_TRACK);
    // These are the two transitions that select the pending area again, which needs the map's
    // view. EXPECT_DEATH runs the Tick in a child process, so this process keeps its pending
    // transition, and the next round overwrites it.
    for (s32 transition : {2, 5})
    {
        mGame.mPendingTransition = transition;
        EXPECT_DEATH(mGame.Tick(), "Missing GameView object") << transition;
    }
}

// Transitions 2 and 5 move the pending area into the selection, clear it to -1 and start a glide:
// selected 2 with pending 5 becomes selected 5 with pending -1. Transitions 1 and 4 leave all
// three fields as they were.
TEST_F(GameStateTest, AfterALossTheCampaignMapSelectsItsPendingAreaAgain)
{
    CUIGameView* view = FindGameView();
    ASSERT_NE(view, nullptr);
    gSound->PlayMusicNow(BATTLE_TRACK);
    const struct
    {
        s32 transition;
        s32 selected; // the map's selected area afterwards
    } cases[] = {{1, 2}, {4, 2}, {2, 5}, {5, 5}};
    for (const auto& c : cases)
    {
        view->mSelectedArea = 2;
        view->mPendingArea = 5;
        mGame.mPendingTransition = c.transition;
        mGame.Tick();
        EXPECT_EQ(view->mSelectedArea, c.selected) << c.transition;
        EXPECT_EQ(view->mPendingArea, c.selected == 5 ? -1 : 5) << c.transition;
        EXPECT_EQ(view->mGliding, c.selected == 5 ? 1 : 0) << c.transition;
        // Cleared by hand so that each case has to start its own glide; otherwise case 5 would
        // pass on the value left by case 2.
        view->mGliding = 0;
    }
}

// The side number picks the army to copy back, gold included, while the squad count of the
// player's record survives: it stays 3 although both battle armies hold 7. Side 2 matches neither
// army filled here, so the record keeps its own 50 gold.
TEST_F(GameStateTest, TheBattleArmyOfThePlayersOwnSideComesBackKeepingTheSquadCount)
{
    const struct
    {
        u32 ownSide;
        s32 gold; // of the army that comes back
    } cases[] = {{0, 111}, {1, 222}, {2, 50}};
    for (const auto& c : cases)
    {
        CArmy armies[BATTLE_SIDES];
        armies[0].mGold = 111;
        armies[1].mGold = 222;
        armies[0].mSquadCount = armies[1].mSquadCount = 7;
        mGame.mData->mArmy = CArmy();
        mGame.mData->mArmy.mGold = 50;
        mGame.mData->mArmy.mSquadCount = 3;
        mGame.ReturnBattleArmy(armies, c.ownSide);
        EXPECT_EQ(mGame.mData->mArmy.mGold, c.gold) << c.ownSide;
        EXPECT_EQ(mGame.mData->mArmy.mSquadCount, 3u) << c.ownSide;
    }
}

TEST_F(GameStateTest, LeavingTheArmyListGoesBackWhereItWasEntered)
{
    const struct
    {
        s32 mode;
        std::vector<std::string> shown;
    } cases[] = {{eArmyListFromCampaignMap, CAMPAIGN_MAP},
                 {eArmyListFromDeployment, {"ARMYLIST"}},
                 {eArmyListFromMainMenu, {"MAINMENU", "MAINMENUOVERLAY"}}};
    for (const auto& c : cases)
    {
        // Clears what the previous case left showing, since ShownScreens reports every occupied
        // level.
        gUIManager->HideAllScreens();
        gUIManager->ShowScreen("ARMYLIST");
        mGame.mArmyListEntryMode = c.mode;
        // The screens are read straight after this call with no Tick between, so SetView has to
        // swap them itself. Coming from deployment it swaps nothing, and the army list stays up.
        mGame.SetView();
        EXPECT_EQ(ShownScreens(), c.shown) << c.mode;
    }
}

TEST_F(GameStateTest, UndoRestoresTheNewestEightCopiesNewestFirst)
{
    mGame.UndoArmyEdit();
    EXPECT_EQ(mGame.mData->mArmy.mGold, 0) << "nothing to undo";
    // Nine edits: each keeps the army before it, the oldest copy falling out.
    for (s32 edit = 1; edit <= 9; ++edit)
    {
        // The shift runs from the last entry down so that each copy is moved before its place is
        // overwritten. Running upwards would spread entry 0 over the whole array.
        for (u32 i = UNDO_ARMIES - 1; i > 0; --i)
        {
            mGame.mUndoArmies[i] = mGame.mUndoArmies[i - 1];
        }
        mGame.mUndoArmies[0] = mGame.mData->mArmy;
        // The count stops at the array's size. After nine edits the copies hold gold 80 down to
        // 10, and the army from before the first edit, with gold 0, has dropped out.
        mGame.mUndoCount = std::min(mGame.mUndoCount + 1, UNDO_ARMIES);
        mGame.mData->mArmy.mGold = edit * 10;
        mGame.mData->mArmy.mSquadCount = u32(edit);
    }
    // Index 8 is valid for the nine squads present now. The last undo brings back an army with one
    // squad, so the selection has to come down to 0.
    mGame.mSelectedSquad = 8;
    std::vector<s32> golds;
    // The loop ends only because each undo lowers the count by taking one copy off the front.
    while (mGame.mUndoCount > 0)
    {
        mGame.UndoArmyEdit();
        golds.push_back(mGame.mData->mArmy.mGold);
    }
    EXPECT_EQ(golds, (std::vector<s32>{80, 70, 60, 50, 40, 30, 20, 10}));
    EXPECT_EQ(mGame.mSelectedSquad, 0) << "kept within the squads";
    mGame.UndoArmyEdit();
    EXPECT_EQ(mGame.mData->mArmy.mGold, 10);
}

TEST_F(GameStateTest, ShowingTheArmyListEmptiesItsUndoHistory)
{
    // Makes the game the handler of this screen, so that showing it reaches the game's reset of
    // the undo count and the design size.
    gUIManager->SetScreenHandler("ARMYLIST", &mGame);
    mGame.mUndoCount = 4;
    mGame.mDesignSize = 1;
    gUIManager->ShowScreen("ARMYLIST");
    EXPECT_EQ(mGame.mUndoCount, 0u);
    EXPECT_EQ(mGame.mDesignSize, NO_CHOICE);
}

TEST_F(GameStateTest, TheHelpControlsAreEnabledWhileAPadIsInUse)
{
    mGame.Tick();
    EXPECT_FALSE(gUIManager->IsEnabledByName("OptionsALHelp"));
    {
        test::VirtualPad pad;
        ASSERT_TRUE(pad.Attached());
        mGame.Tick();
        EXPECT_TRUE(gUIManager->IsEnabledByName("OptionsALHelp"));
        EXPECT_TRUE(gUIManager->IsEnabledByName("OptionsCamHelp"));
    }
    mGame.Tick();
    EXPECT_FALSE(gUIManager->IsEnabledByName("OptionsALHelp"));
    EXPECT_FALSE(gUIManager->IsEnabledByName("OptionsCamHelp"));
}

TEST_F(GameStateTest, TheInfoTextFadesUnderATooltipAndComesBack)
{
    CUIText* text = static_cast<CUIText*>(gUIManager->FindObject(ARMY_LIST_INFO_TEXT));
    ASSERT_EQ(text->mType, eUITypeText);
    // Covers only a 40-wide strip of the text, which shows that a partial overlap is enough to
    // start the fade.
    const RECT over{text->mRect.left + 10, text->mRect.top, text->mRect.left + 50,
                    text->mRect.bottom};
    std::vector<s32> alphas;
    for (int tick = 0; tick < 60; ++tick)
    {
        test::AdvanceClock(UI_TICK_MS);
        // Set again in every frame because the area does not last: the second loop leaves it
        // unset, and the text comes back.
        gUIManager->mTooltipArea = over;
        mGame.Tick();
        alphas.push_back(text->mAlpha);
    }
    EXPECT_EQ(mGame.mInfoTextFade, INFO_TEXT_FADE_MAX);
    EXPECT_EQ(alphas[15], UI_TEXT_OPAQUE) << "opaque while the counter is at most 15";
    // Above 15 the alpha is 405 minus ten times the counter, which at tick index 17 gives 235. The
    // formula meets 255 exactly at 15, so there is no jump, and at 41 it would be -5, which is
    // held at 0.
    EXPECT_EQ(alphas[17], 405 - 10 * 17);
    EXPECT_EQ(alphas[41], 0);
    EXPECT_EQ(alphas.back(), 0);
    for (int tick = 0; tick < 60; ++tick)
    {
        test::AdvanceClock(UI_TICK_MS);
        mGame.Tick();
    }
    // The counter may come to rest on 0 or 1; both lie well inside the opaque range.
    EXPECT_LE(mGame.mInfoTextFade, 1u);
    EXPECT_EQ(text->mAlpha, UI_TEXT_OPAQUE);
}

TEST_F(GameStateTest, TheMainMenuOffersOnlyWhatLeadsSomewhere)
{
    COptions options;
    gOptions = &options;
    FillMainMenu();
    const struct
    {
        s32 campaigns;
        bool skirmish;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto& c : cases)
    {
        options.Set(eOptionCampaigns, c.campaigns);
        mGame.UpdateMainMenuButtons();
        // Skirmish once the tutorial campaign is done; without a current save there is nothing
        // to continue.
        EXPECT_EQ(gUIManager->IsEnabledByName(MAIN_MENU_SKIRMISH), c.skirmish) << c.campaigns;
        EXPECT_FALSE(gUIManager->IsEnabledByName(MAIN_MENU_CONTINUE));
    }
    EXPECT_TRUE(gUIManager->IsEnabledByName(MAIN_MENU_EXIT));
    EXPECT_TRUE(gUIManager->IsEnabledByName("MAINCAMPAIGN"));
    // The options object is a local, so the global pointer must be reset before it goes out of
    // scope.
    gOptions = nullptr;
}

// The first run's notice says what the options really have open: skirmish locked until the
// first campaign is done, everything open once it is; a later run shows no notice.
TEST_F(GameStateTest, TheFirstRunNoticeSaysWhatTheOptionsHaveOpen)
{
    // The text is built as little-endian UTF-16: the byte order mark FF FE, then each character
    // with its low byte first, so "I" becomes 49 00. Each line holds an identifier, a comma and
    // the text.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : std::u16string(u"IDS_LOCKED_INFO,Skirmish is locked\n"
                                     u"IDS_UNLOCKED_INFO,Skirmish is open\n"))
    {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    gStringStore->LoadText("Text0.txt", 0, bytes.data(), u32(bytes.size()));
    COptions options;
    gOptions = &options;
    const struct
    {
        s32 firstRun;
        s32 campaigns;
        // The notice follows the lowest campaigns bit, so 2 still reads as locked. A first run
        // value of 1 suppresses it whatever the campaigns value is.
        const char16_t* notice; // null: none
    } cases[] = {
        {0, 0, u"Skirmish is locked"},
        {0, 2, u"Skirmish is locked"},
        {0, 1, u"Skirmish is open"},
        {0, 3, u"Skirmish is open"},
        {1, 0, nullptr},
        {1, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first run " << c.firstRun << ", campaigns "
                                        << c.campaigns);
        // Hides the popup and empties its text so that neither can carry over from the case
        // before. The cases that expect no notice check only that the popup is not shown.
        gUIManager->HideScreen("CONFIRM");
        const CWideString empty;
        gUIManager->SetTextByName("CONFIRMTEXT", &empty);
        options.Set(eOptionFirstRun, c.firstRun);
        options.Set(eOptionCampaigns, c.campaigns);
        mGame.ShowFirstRunNotice();
        ASSERT_EQ(gUIManager->IsScreenShown("CONFIRM"), c.notice != nullptr);
        if (c.notice != nullptr)
        {
            const auto* text = static_cast<const CUIText*>(gUIManager->FindObject("CONFIRMTEXT"));
            EXPECT_EQ(std::u16string(text->mText.GetText()), c.notice);
        }
    }
    gUIManager->HideScreen("CONFIRM");
    gOptions = nullptr;
}

TEST_F(GameStateTest, APadSelectsTheFirstButtonThatLeadsSomewhere)
{
    FillMainMenu();
    gUIManager->ShowScreen("MAINMENU");
    gUIManager->ShowScreen("MAINMENUOVERLAY");
    // Marks the first pad as active directly, without a virtual device, and then updates the UI
    // manager alone, since a Tick of the game is not needed for the selection.
    gGamepad.mPads[0].mActive = 1;
    gUIManager->Update();
    ASSERT_NE(gUIManager->mPadSelection, nullptr);
    // MAINPLAY is placed higher but is not selectable by pad. Of the two that are, MAINCAMPAIGN at
    // Y 300 wins over MAINEXIT at Y 600, although MAINEXIT comes first in the file.
    EXPECT_STREQ(gUIManager->mPadSelection->mName, "MAINCAMPAIGN");
}

TEST_F(GameStateTest, TheOptionsAreShownOnTheOptionsScreen)
{
    COptions options;
    gOptions = &options;
    const struct
    {
        s32 sfx, music, speed, hideFeedback;
        s32 sfxBar, musicBar, speedBar;
        float battleSpeed;
        // Volumes from 0 to 127 become whole percentages, rounded down: 64 gives 50, 63 gives 49
        // and 1 gives 0. The speed bar moves ten points a step and is held between 0 and 100, so
        // 99 ends at 100 with speed 8 and -3 at 0 with speed 0.5.
        const char* speedText;
    } cases[] = {{64, 127, 2, 0, 50, 100, 20, 1.0f, "x1.00"},
                 {0, 1, 99, 1, 0, 0, 100, 8.0f, "x8.00"},
                 {127, 63, -3, 0, 100, 49, 0, 0.5f, "x0.50"}};
    for (const auto& c : cases)
    {
        options.Set(eOptionSFX, c.sfx);
        options.Set(eOptionMusic, c.music);
        options.Set(eOptionBattleSpeed, c.speed);
        options.Set(eOptionHideFeedback, c.hideFeedback);
        SyncOptionsScreen();
        auto bar = [](const char* name)
        { return static_cast<CUIProgressBar*>(gUIManager->FindObject(name)); };
        EXPECT_EQ(bar(OPTIONS_SFX_BAR)->mValue, c.sfxBar) << c.sfx;
        EXPECT_EQ(bar(OPTIONS_MUSIC_BAR)->mValue, c.musicBar) << c.music;
        EXPECT_EQ(bar(OPTIONS_SPEED_BAR)->mValue, c.speedBar) << c.speed;
        // An exact comparison works here because 0.5, 1 and 8 have exact binary representations.
        EXPECT_EQ(gBattleSpeed, c.battleSpeed) << c.speed;
        // The expected text is widened through the same string class, so that both sides compare
        // as 16-bit characters.
        CWideString expected;
        expected.SetChars(c.speedText);
        EXPECT_EQ(std::u16string(bar(OPTIONS_SPEED_BAR)->mText.GetText()),
                  std::u16string(expected.GetText()));
        // The sound manager receives the option's raw value, not the bar's percentage: a setting
        // of 64 stays 64 here while its bar shows 50.
        EXPECT_EQ(gSound->mSfxVolume, c.sfx);
        EXPECT_EQ(gSound->mMusicVolume, c.music);
    }
    gOptions = nullptr;
}
} // namespace
