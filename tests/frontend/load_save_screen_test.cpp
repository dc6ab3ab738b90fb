// The load and save screen of the bundled UI files on the null adapter, with the bundled rules:
// army files listed with their titles and design icons, numbered after the highest, saved over
// without a question and loaded back equal; broken files left off the list; the skirmish mode's
// size filter with the default armies after the player's; and the new-army screen's side picker
// and design sizes. The per-user folder is a temporary one.
#include "bundled_world.h"
#include "common/test_support.h"
#include "frontend/front_end.h"
#include "frontend/squad_display.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "ui/ui_button.h"
#include "ui/ui_edit_box.h"
#include "ui/ui_list_box.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace test
{
namespace
{
// Drives the load and save code of CFrontEnd by setting its fields, opening a screen with
// ShowLoadSave or ShowNewArmySides and handing it the events a player's presses would make. The
// tests then read the result from the list rows, from the army in mData and from the files in the
// temporary folder. This subclass turns user paths into that folder and notes two of the calls
// that lead out of the screen. The bundled screens are opened once for the suite and the UI
// manager is shared, so what a test leaves open or attached there reaches the next one, while the
// front end and the folder are new for each test.
class RecordingFrontEnd : public CFrontEnd
{
public:
    explicit RecordingFrontEnd(const std::string& userFolder) : mUserFolder(userFolder)
    {
        // The game data belongs to this class: it is made here and deleted in the destructor,
        // before the base class's destructor runs.
        mData = new CGameData();
    }
    ~RecordingFrontEnd() override { delete mData; }
    void UpdateMainMenuButtons() override { mCalls.push_back("UpdateMainMenuButtons"); }
    void GetUserPath(const char* name, char* path) override
    {
        // Names come in with backslashes, so "SAVES\4.SAV" becomes "<user folder>/SAVES/4.SAV",
        // the same form in which the tests build paths for std::filesystem.
        std::string relative(name);
        for (char& c : relative)
        {
            c = c == '\\' ? '/' : c;
        }
        // The write is bounded by MAX_PATH, so a caller must pass a buffer of at least that size;
        // a longer path is cut short.
        snprintf(path, MAX_PATH, "%s/%s", mUserFolder.c_str(), relative.c_str());
    }
    void SetView() override { mCalls.push_back("SetView"); }
    void RefreshCardWheel(bool) override {}
    void ChooseDifficulty(s32) override {}
    void ToggleCampaignLosses() override {}
    void ContinueCampaign(const char*) override {}
    bool LoadCampaignSave(const char*) override { return false; }

    std::string mUserFolder;
    // The noted calls in the order they came. A test that looks at a second step has to clear the
    // list first.
    std::vector<std::string> mCalls;
};

// The stored part of two armies is the same: the squads' saved heads and the header.
bool SameStoredArmy(const CArmy& a, const CArmy& b)
{
    // The loop runs over every squad slot and not just up to mSquadCount, so the unused slots must
    // match as well. Bytes of a squad beyond SQUAD_HEAD_BYTES are left out and may differ.
    for (u32 s = 0; s < MAX_ARMY_SQUADS; ++s)
    {
        if (memcmp(&a.mSquads[s], &b.mSquads[s], SQUAD_HEAD_BYTES) != 0)
        {
            return false;
        }
    }
    // From mName to the end of the object the armies are compared as raw bytes. A field added
    // after mName is therefore compared without a change here, and one moved in front of it is
    // not.
    const size_t header = offsetof(CArmy, mName);
    return memcmp(reinterpret_cast<const u8*>(&a) + header,
                  reinterpret_cast<const u8*>(&b) + header, sizeof(CArmy) - header) == 0;
}

// Holds what the tests share: the bundled world for the whole suite, and a temporary folder with a
// front end for each test. The helpers write army files, read the list and press controls.
class LoadSaveScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sBundled.OpenScreens(); }
    static void TearDownTestSuite() { sBundled.CloseScreens(); }
    void SetUp() override
    {
        // An earlier test may have left a screen shown, and several tests check IsScreenShown.
        gUIManager->HideAllScreens();
        // WriteArmy saves straight into this folder and does not make it, so it has to exist
        // first.
        std::filesystem::create_directories(mUser.Path() + "/SAVES");
        mFront = std::make_unique<RecordingFrontEnd>(mUser.Path());
        mFront->AttachControls();
        // The tests start as if the army editor were open; leaving the new-army screen is expected
        // to set this back to 0.
        mFront->mEditorMode = 1;
    }
    void TearDown() override
    {
        // Needs the front end, so it comes before the reset.
        ReturnSkillIconCell(*mFront);
        mFront.reset();
    }

    // A reference into the front end's game data and not a copy: making or loading an army changes
    // what it shows. Tests that compare later take a copy.
    CArmy& Army() { return mFront->mData->mArmy; }
    // An army of the design size with one recruit, written as army file number n.
    void WriteArmy(u32 number, s32 size, const char16_t* title)
    {
        // NewSkirmishArmy takes its size and side from these two fields, so they are set before
        // the call. Sizes count from 0: 0 small, 1 medium, 2 large. The call replaces the army in
        // mData, so a test that needs its own army there must set it up after writing files.
        mFront->mDesignSizeChoice = size;
        mFront->mNewArmySide = 0;
        mFront->NewSkirmishArmy();
        char path[MAX_PATH];
        mFront->GetUserPath(("SAVES\\" + std::to_string(number) + ".SAV").c_str(), path);
        // A failed ASSERT leaves this helper but not the test that called it; the test runs on and
        // is reported as failed.
        ASSERT_TRUE(mFront->mData->SaveArmy(path, title));
    }
    CUIListBox* List() { return static_cast<CUIListBox*>(gUIManager->FindObject("LSLIST")); }
    std::vector<std::u16string> Texts()
    {
        // The texts are copied out, so the result stays valid when the list is filled again.
        std::vector<std::u16string> texts;
        for (u32 i = 0; i < List()->mItems.NumElements(); ++i)
        {
            texts.emplace_back(List()->mItems[i].text.GetText());
        }
        return texts;
    }
    std::vector<u32> Values()
    {
        std::vector<u32> values;
        for (u32 i = 0; i < List()->mItems.NumElements(); ++i)
        {
            // A value holds the file number together with flag bits such as SAVE_NEW_ENTRY and
            // SAVE_DEFAULT_ARMY; SAVE_NUMBER_MASK takes out the number.
            values.push_back(List()->mItems[i].value);
        }
        return values;
    }
    // The player presses the named control of the screen.
    void Press(const char* name)
    {
        CUIObject* control = gUIManager->FindObject(name);
        ASSERT_NE(control, nullptr) << name;
        // The event carries the control's id as its source and goes straight to the front end's
        // handler. The manager is passed by, so this helper works on a disabled control too; tests
        // check the enabled state on their own.
        TUIEvent event{control->mId, 0, 0};
        mFront->HandleLoadSaveEvent(&event);
    }
    void Select(s32 row)
    {
        // The row is set first because the handler is then called for a list that already has its
        // new selection; setting the field alone would tell the front end nothing.
        List()->mSelection = row;
        Press("LSLIST");
    }

    inline static BundledWorld sBundled;
    TempFolder mUser;
    std::unique_ptr<RecordingFrontEnd> mFront;
};

TEST_F(LoadSaveScreenTest, ArmyFilesAreListedWithTitlesAndANewSaveTakesTheNumberAfterTheHighest)
{
    // An empty folder starts at 1. Files 3 and 7 give 8, so gaps below the highest number are not
    // filled, and 12 alone gives 13, which also covers a number of two digits.
    const struct
    {
        std::vector<u32> files;
        u32 newNumber;
    } cases[] = {{{}, 1}, {{3, 7}, 8}, {{12}, 13}};
    for (const auto& c : cases)
    {
        // The files of the case before would otherwise still be listed: the third case would show
        // 3 and 7 beside 12.
        std::filesystem::remove_all(mUser.Path() + "/SAVES");
        std::filesystem::create_directories(mUser.Path() + "/SAVES");
        for (u32 n : c.files)
        {
            // The title ends in the last digit of the number, so file 7 is "Army 7" and file 12 is
            // "Army 2".
            WriteArmy(n, 1, (u"Army " + std::u16string(1, char16_t(u'0' + n % 10))).c_str());
        }
        mFront->ShowLoadSave(LOAD_SAVE_ARMY_SAVE, LOAD_SAVE_FLAG_SAVE);
        // One row for each file and one more for the new save.
        ASSERT_EQ(List()->mItems.NumElements(), c.files.size() + 1);
        EXPECT_EQ(Values().back(), c.newNumber | SAVE_NEW_ENTRY);
        // The new-save entry is the last row and starts selected. With files 3 and 7 that is row
        // 2, and as no file stands behind it yet, loading is disabled.
        EXPECT_EQ(List()->mSelection, s32(c.files.size())) << "the new-save entry";
        EXPECT_FALSE(gUIManager->IsEnabledByName("LSLOAD"));
        EXPECT_TRUE(gUIManager->IsScreenShown(LOAD_SAVE_SCREEN));
        for (u32 i = 0; i < c.files.size(); ++i)
        {
            EXPECT_NE(List()->mItems[i].icon, nullptr) << "a medium army's icon";
            EXPECT_EQ(Values()[i] & SAVE_NUMBER_MASK, c.files[i] & SAVE_NUMBER_MASK);
        }
    }
    // The list still shows the last case, so row 0 is file 12.
    Select(0);
    EXPECT_TRUE(gUIManager->IsEnabledByName("LSLOAD")) << "a real file";
}

TEST_F(LoadSaveScreenTest, SavingOverAnEntryOverwritesItsFileAndTheArmyLoadsBackEqual)
{
    WriteArmy(4, 0, u"Old border guard");
    mFront->ShowLoadSave(LOAD_SAVE_ARMY_SAVE, LOAD_SAVE_FLAG_SAVE);
    ASSERT_EQ(Texts()[0], u"Old border guard");
    // An edited army saved over entry 0 under a new title, without a question.
    mFront->mDesignSizeChoice = 2;
    mFront->mNewArmySide = 1;
    mFront->NewSkirmishArmy();
    // None of the design sizes starts with this amount, so it can be told from a freshly made army
    // when it comes back.
    Army().mGold = 1234;
    // A copy, since the army in mData is emptied before the load.
    const CArmy saved = Army();
    Select(0);
    CUIEditBox* box = static_cast<CUIEditBox*>(gUIManager->FindObject("LSTEXT"));
    CWideString title;
    title.Set(u"The northern host");
    box->SetText(&title);
    // SetText changes the box from code; this press gives the front end the event of a typed title
    // before Save is pressed.
    Press("LSTEXT");
    Press("LSSAVE");
    EXPECT_EQ(gUIManager->mConfirmCallback, nullptr) << "no question";
    // A new save would have taken 5, the number after 4, so its absence shows that the selected
    // entry's own file was written.
    EXPECT_FALSE(std::filesystem::exists(mUser.Path() + "/SAVES/5.SAV"));

    // With the army emptied, the equality below can come only from the file.
    Army() = CArmy();
    mFront->ShowLoadSave(LOAD_SAVE_ARMY_LOAD, LOAD_SAVE_FLAG_LOAD);
    // One row and nothing after it: the load mode has no new-save entry, and the old title is gone
    // from the file.
    ASSERT_EQ(Texts(), std::vector<std::u16string>{u"The northern host"});
    EXPECT_FALSE(gUIManager->IsEnabledByName("LSSAVE"));
    Press("LSLOAD");
    EXPECT_TRUE(SameStoredArmy(Army(), saved)) << "loaded back equal";
    EXPECT_EQ(mFront->mDesignSize, 2);
    // The editor's starting copy must follow the loaded army too, not just the army being edited.
    EXPECT_TRUE(SameStoredArmy(mFront->mArmyAtEditorStart, saved));
    EXPECT_FALSE(gUIManager->IsScreenShown(LOAD_SAVE_SCREEN));
}

// Enter takes the screen's default: Save while the title is typed, Load where nothing is typed.
TEST_F(LoadSaveScreenTest, EnterSavesFromTheTitleBoxAndLoadsFromTheList)
{
    // Static, so that the lambda below can use it without a capture.
    static std::vector<std::string> pressed;
    const TUIHandler record = [](TUIEvent* event)
    {
        pressed.emplace_back(gUIManager->FindObjectById(event->mSource)->mName);
        return true;
    };
    CUIObject* save = gUIManager->FindObject("LSSAVE");
    CUIObject* load = gUIManager->FindObject("LSLOAD");
    // The two handlers sit on the suite's shared buttons and are taken off again at the end, or
    // later tests would still run them.
    save->AddHandler(record);
    load->AddHandler(record);
    // Unlike Press, this sends a key message through the manager, as the choice of the default
    // button is what is tested.
    const auto enter = [] { gUIManager->HandleMessage(nullptr, WM_KEYDOWN, VK_RETURN, 0, true); };

    mFront->ShowLoadSave(LOAD_SAVE_ARMY_SAVE, LOAD_SAVE_FLAG_SAVE);
    gUIManager->SetFocus(gUIManager->FindObject("LSTEXT"));
    enter();
    EXPECT_EQ(pressed, std::vector<std::string>{"LSSAVE"});

    pressed.clear();
    // The title box must lose the focus, or Enter would still count as typed in it.
    gUIManager->ReleaseFocus();
    mFront->ShowLoadSave(LOAD_SAVE_ARMY_LOAD, LOAD_SAVE_FLAG_LOAD);
    enter();
    EXPECT_EQ(pressed, std::vector<std::string>{"LSLOAD"});
    save->RemoveHandler(record);
    load->RemoveHandler(record);
    gUIManager->HideAllScreens();
}

// A broken file is put between two good ones, so the listing has to go on past it. The second half
// then loads an entry whose file has vanished since the list was filled.
TEST_F(LoadSaveScreenTest, BrokenArmyFilesAreLeftOffTheListAndRefusedOnesChangeNothing)
{
    WriteArmy(1, 0, u"Good");
    WriteArmy(3, 0, u"Gone before it is loaded");
    // A TYPE line without a value.
    std::ofstream(mUser.Path() + "/SAVES/2.SAV") << "[ARMY]\nTYPE\n";
    mFront->ShowLoadSave(LOAD_SAVE_ARMY_LOAD, LOAD_SAVE_FLAG_LOAD);
    std::vector<u32> numbers;
    for (u32 value : Values())
    {
        numbers.push_back(value & SAVE_NUMBER_MASK);
    }
    // Sorted because the order of the rows is not what is checked here.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<u32>{1, 3}));
    // A file that cannot be read when it is loaded changes nothing.
    std::filesystem::remove(mUser.Path() + "/SAVES/3.SAV");
    // A mark in the current army: a load that wrote anything over the gold before failing would
    // lose it.
    Army().mGold = 77;
    // Finds the row of file 3, whichever of the two it is. The row is still there because the list
    // was filled before the file was removed.
    Select(Values()[0] == 3 ? 0 : 1);
    Press("LSLOAD");
    EXPECT_EQ(Army().mGold, 77);
    // The screen stays open after a failed load, where a successful one closes it.
    EXPECT_TRUE(gUIManager->IsScreenShown(LOAD_SAVE_SCREEN));
}

// A player with no army file of his own (the first skirmish, both players of a first two-player
// battle) chooses among the default armies: every side has one of every size the bundled
// scenarios ask for, on either side of a two-player battle, titled by its text, and each one
// chosen is an army the rules take.
TEST_F(LoadSaveScreenTest, WithoutOwnArmyFilesTheDefaultArmiesFitEverySizeLimitOnEitherSide)
{
    // The limits stand by battle side and count from 1, with ARMY_SIZE_ANY for no limit. The last
    // three cases give the two-player game to either side, two of them with a limit on the local
    // side alone.
    const struct
    {
        u8 twoPlayer, localSide0;
        s32 limits[BATTLE_SIDES];
    } cases[] = {
        {0, 1, {ARMY_SIZE_ANY, ARMY_SIZE_ANY}},
        {0, 1, {1, 1}},
        {0, 1, {2, 2}},
        {1, 1, {ARMY_SIZE_ANY, ARMY_SIZE_ANY}},
        {1, 0, {ARMY_SIZE_ANY, ARMY_SIZE_ANY}},
        {1, 0, {ARMY_SIZE_ANY, 1}},
        {1, 1, {2, ARMY_SIZE_ANY}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "two players " << int(c.twoPlayer) << ", side 0 " << int(c.localSide0)
                     << ", limits " << c.limits[0] << " " << c.limits[1]);
        mFront->mTwoPlayer = c.twoPlayer;
        mFront->mLocalSide0 = c.localSide0;
        mFront->mSkirmishSizeLimits[0] = c.limits[0];
        mFront->mSkirmishSizeLimits[1] = c.limits[1];
        mFront->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
        // The local player is on side 1 only in a two-player game where he is not side 0. For {1,
        // 0, {ANY, 1}} this takes limits[1], which is 1; for {1, 1, {2, ANY}} it takes limits[0],
        // which is 2.
        const s32 limit = c.limits[c.twoPlayer && !c.localSide0 ? 1 : 0];
        // Counts the armies offered for each side.
        std::vector<u32> sides(gSideData->mNumSides, 0);
        for (u32 row = 0; row < List()->mItems.NumElements(); ++row)
        {
            // The temporary folder holds no army here, so every row must be a default one.
            ASSERT_NE(Values()[row] & SAVE_DEFAULT_ARMY, 0u);
            EXPECT_EQ(Texts()[row].find(u"DATA"), std::u16string::npos) << "titled by its text";
            // Cleared for each row, so that the 1 expected below comes from this press and not
            // from the row before.
            mFront->mArmyChosen = 0;
            mFront->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
            Select(s32(row));
            Press("LSLOAD");
            EXPECT_EQ(mFront->mArmyChosen, 1);
            char problem[512] = "";
            // Choosing notes a file name only; loading that file shows that it exists and passes
            // the rules, and problem says why if it does not.
            ASSERT_TRUE(
                mFront->mData->LoadArmy(mFront->mSkirmishArmyFile, problem, sizeof(problem)))
                << problem;
            const CArmy& army = mFront->mData->mArmy;
            EXPECT_GT(army.mSquadCount, 1u);
            // mArmySize counts from 0 and the limit from 1: a medium army has mArmySize 1 and fits
            // the limit 2.
            EXPECT_TRUE(limit == ARMY_SIZE_ANY || army.mArmySize + 1 == limit);
            // The side indexes the counters on the next line, so a wrong one has to end the test
            // here.
            ASSERT_LT(army.mSide, sides.size());
            ++sides[army.mSide];
        }
        for (u32 side = 0; side < sides.size(); ++side)
        {
            // A side without this flag is not playable in skirmish and needs no default army.
            if ((gSideData->GetSide(side)->mSkirmishFlags & 1) != 0)
            {
                EXPECT_GT(sides[side], 0u) << "an army of side " << side;
            }
        }
    }
}

// The chosen army's title stands whole under its button on the set-up: every default army's
// title, wrapped in the text's own font and box, fits the box's height (the second line of a
// long title was cut off).
TEST_F(LoadSaveScreenTest, TheChosenArmysTitleFitsItsBoxOnTheSetUp)
{
    mFront->mSkirmishSizeLimits[0] = ARMY_SIZE_ANY;
    mFront->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
    const u32 rows = List()->mItems.NumElements();
    ASSERT_GT(rows, 0u);
    const CUIObject* control = gUIManager->FindObject("SKIRMISHSCENARIOLOADTEXT");
    ASSERT_NE(control, nullptr);
    // The type is checked before the cast, which would not notice another kind of control.
    ASSERT_EQ(control->mType, eUITypeText);
    const CUIText* text = static_cast<const CUIText*>(control);
    const s32 width = text->mTextRect.right - text->mTextRect.left;
    const s32 height = text->mTextRect.bottom - text->mTextRect.top;
    for (u32 row = 0; row < rows; ++row)
    {
        mFront->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
        Select(s32(row));
        Press("LSLOAD");
        ASSERT_FALSE(text->mText.IsEmpty()) << row;
        // MeasureText wraps within this rectangle and writes the space it needs back into it. The
        // box's own width goes in, so the lines break where they would on the screen.
        RECT lines{0, 0, width, height};
        gUIManager->MeasureText(UI_TEXT_WRAP_FORMAT | UI_TEXT_CENTRED_FORMAT, &text->mText, &lines,
                                text->mFont);
        EXPECT_LE(lines.bottom - lines.top, height) << "row " << row;
    }
}

TEST_F(LoadSaveScreenTest, TheSkirmishChoiceListsArmiesOfTheScenariosSizeThenTheDefaultArmies)
{
    WriteArmy(1, 0, u"Small");
    WriteArmy(2, 1, u"Medium");
    WriteArmy(3, 2, u"Large");
    // Limits count from 1 and WriteArmy's sizes from 0, so 2 asks for the army written with size
    // 1.
    mFront->mSkirmishSizeLimits[0] = 2; // medium
    mFront->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts()[0], u"Medium");
    // Starts after the one army of the player that fits; Small and Large would show up here as
    // rows without the default flag.
    for (u32 i = 1; i < List()->mItems.NumElements(); ++i)
    {
        EXPECT_NE(Values()[i] & SAVE_DEFAULT_ARMY, 0u) << "only default armies follow";
        EXPECT_EQ(List()->mItems[i].colour, DEFAULT_ARMY_COLOUR);
    }
    mFront->mSkirmishSizeLimits[0] = ARMY_SIZE_ANY;
    mFront->ShowLoadSave(LOAD_SAVE_SKIRMISH_ARMY, LOAD_SAVE_FLAG_LOAD);
    std::vector<std::u16string> own;
    for (u32 i = 0; i < List()->mItems.NumElements(); ++i)
    {
        if ((Values()[i] & SAVE_DEFAULT_ARMY) == 0)
        {
            own.push_back(Texts()[i]);
        }
    }
    // The check is which of the player's armies are listed, not their order.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::u16string>{u"Large", u"Medium", u"Small"}));
}

TEST_F(LoadSaveScreenTest, TheNewArmyScreenStepsTheSideAndMakesTheArmyOfTheDesignSize)
{
    mFront->ShowNewArmySides(LOAD_SAVE_ARMY_LOAD);
    EXPECT_TRUE(gUIManager->IsScreenShown(NEW_ARMY_SCREEN));
    EXPECT_EQ(mFront->mNewArmySide, 0);
    std::vector<s32> sides;
    // Three presses go once round the three bundled sides: from 0 to 1, to 2 and back to 0.
    for (int press = 0; press < 3; ++press)
    {
        Press("LSSideButton");
        sides.push_back(mFront->mNewArmySide);
    }
    EXPECT_EQ(sides, (std::vector<s32>{1, 2, 0})) << "every bundled side plays in skirmish";
    const struct
    {
        const char* button;
        s32 gold;
        u32 levels;
    } cases[] = {{"LSDesignResetSmall", 2000, 25},
                 {"LSDesignResetMedium", 5000, 50},
                 {"LSDesignResetLarge", 10000, 100}};
    for (const auto& c : cases)
    {
        // With no design size set, the button makes the army at once. The press after the loop
        // leaves the size of the last case in place and gets the question instead.
        mFront->mDesignSize = NONE_SELECTED;
        Press(c.button);
        EXPECT_EQ(Army().mGold, c.gold) << c.button << ": the general costs nothing";
        EXPECT_EQ(Army().mSkirmishLevels, c.levels) << c.button;
        EXPECT_GE(Army().mSquadCount, 1u) << "the general";
        EXPECT_EQ(mFront->mSelectedSquad, 0) << "the general is selected";
        EXPECT_FALSE(gUIManager->IsScreenShown(NEW_ARMY_SCREEN));
    }
    // With an army on the list a size asks first.
    Press("LSDesignResetSmall");
    EXPECT_NE(gUIManager->mConfirmCallback, nullptr);
    // The question belongs to the shared manager and would otherwise stay open for the next test.
    gUIManager->CloseConfirm();
}

TEST_F(LoadSaveScreenTest, TheLevelBudgetIsShownOnlyForADesignSizeWithinTheTable)
{
    mFront->mDesignSizeChoice = 1;
    mFront->mNewArmySide = 0;
    mFront->NewSkirmishArmy();
    // The first number comes from the army and stays 50, as it was made medium; the second is the
    // budget of mDesignSize. Size 0 therefore gives "50 / 25". The table has sizes 0 to 2, so 3
    // and NONE_SELECTED empty the text, and the last case shows that it comes back after that.
    const struct
    {
        s32 designSize;
        std::u16string text;
    } cases[] = {{1, u"50 / 50"}, {NONE_SELECTED, u""}, {3, u""}, {0, u"50 / 25"}};
    for (const auto& c : cases)
    {
        mFront->mDesignSize = c.designSize;
        mFront->UpdateSkirmishLevelsText();
        const CUIObject* text = gUIManager->FindObject("ArmyListSkirmishLevelsText");
        ASSERT_EQ(text->mType, eUITypeText);
        EXPECT_EQ(std::u16string(static_cast<const CUIText*>(text)->mText.GetText()), c.text)
            << c.designSize;
    }
}

TEST_F(LoadSaveScreenTest, ClosingTheArmyEditorsStartGoesBackToTheMainMenu)
{
    mFront->ShowNewArmySides(LOAD_SAVE_ARMY_LOAD);
    Press("NewArmyEXIT");
    EXPECT_EQ(mFront->mCalls, std::vector<std::string>{"UpdateMainMenuButtons"});
    // Leaving from the new-army screen ends the editor mode that SetUp began.
    EXPECT_EQ(mFront->mEditorMode, 0);
    // Cleared so that the empty list below speaks for the second exit alone.
    mFront->mCalls.clear();
    mFront->ShowLoadSave(LOAD_SAVE_ARMY_SAVE, LOAD_SAVE_FLAG_SAVE);
    Press("LSEXIT");
    EXPECT_TRUE(mFront->mCalls.empty()) << "closing a save stays on the list";
    EXPECT_EQ(mFront->mLoadSaveMode, LOAD_SAVE_NONE);
    EXPECT_FALSE(gUIManager->IsScreenShown(LOAD_SAVE_SCREEN));
}
} // namespace
} // namespace test
