// The tutorial popups on a small screen of their own: a bound button's first press shows its
// popup and is held back until the popup's quit button carries it out, a bound screen's first
// showing shows one, nothing happens with the tutorials off, the seen flags go into a save's
// "[TUT]" lines and come back from them, and the tutorial files' faults stop the program.
#include "campaign/game_data.h"
#include "common/test_support.h"
#include "frontend/tutorial_popups.h"
#include "kernel/parser_file.h"
#include "kernel/string_store.h"
#include "log_capture.h"
#include "ui/ui_image.h"
#include "ui/ui_loader.h"
#include "ui/ui_manager.h"
#include "ui/ui_text.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace test
{
namespace
{
// A panel with a button that shows the screen OTHER, the screen OTHER, and two popups.
constexpr const char* SCREENS =
    "[PANEL]\nTYPE OBJECT\nLEVEL 1\n"
    "[GOBUTTON]\nTYPE BUTTON\nX 10\nY 10\nWIDTH 100\nHEIGHT 40\nCOMMAND ENABLE OTHER\n"
    "[PLAINBUTTON]\nTYPE BUTTON\nX 10\nY 60\nWIDTH 100\nHEIGHT 40\nCOMMAND ENABLE OTHER\n";
// Its level lies above the panel's 1 and below the popups' 11 and 12.
constexpr const char* OTHER = "[OTHER]\nTYPE OBJECT\nLEVEL 3\n"
                              "[OTHERTEXT]\nTYPE TEXT\nX 10\nY 10\nWIDTH 100\nHEIGHT 40\n";
// A popup's parts are found by its name with "String", "Image" and "Quit" added, so these names
// must keep the popup's name in front.
constexpr const char* POPUPS = "[TUTORIAL]\nTYPE OBJECT\nLEVEL 12\nMODAL\n"
                               "[TUTORIALString]\nTYPE TEXT\nX 300\nY 300\nWIDTH 400\nHEIGHT 100\n"
                               "[TUTORIALImage]\nTYPE IMAGE\nX 300\nY 200\nWIDTH 64\nHEIGHT 64\n"
                               "[TUTORIALQuit]\nTYPE BUTTON\nX 400\nY 420\nWIDTH 100\nHEIGHT 40\n";
// Has a text but no quit button and no picture, for the warning about a popup that cannot be
// closed by its own button.
constexpr const char* HINT = "[HINT]\nTYPE OBJECT\nLEVEL 11\n"
                             "[HINTString]\nTYPE TEXT\nX 300\nY 300\nWIDTH 400\nHEIGHT 100\n";

// Builds a small UI in a temporary world for each test, with a mouse set of three entries and a
// gamepad set of two. Tests press its controls and read the popups and the seen flags.
class TutorialPopupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mWorld.WritePopupFiles();
        // The UI files must be on disk before LoadUI reads the folder, and the controls must exist
        // before LoadTutorial, which stops the program on a name it cannot find.
        mWorld.WriteUIFile("panel.txt", SCREENS);
        mWorld.WriteUIFile("other.txt", OTHER);
        mWorld.WriteUIFile("tutorial.txt", POPUPS);
        mWorld.WriteUIFile("hint.txt", HINT);
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        AddStrings("IDS_GO_HELP,The go button goes.\nIDS_OTHER_HELP,The other screen.\n");
        // Entries are numbered in the order of the file: GOBUTTON is 0, OTHER 1 and PLAINBUTTON 2.
        // GOBUTTON names no popup and gets TUTORIAL; PLAINBUTTON names HINT and has no string.
        WriteTutorial("TUTORIAL.TXT", "[GOBUTTON]\nSTRING IDS_GO_HELP\n"
                                      "[OTHER]\nSTRING IDS_OTHER_HELP\nPOPUP TUTORIAL\n"
                                      "[PLAINBUTTON]\nPOPUP HINT\n");
        // The gamepad set binds two of the same controls, so its flags can be told from those of
        // the mouse set.
        WriteTutorial("GAMEPAD_TUTORIAL.TXT", "[GOBUTTON]\n[OTHER]\n");
        mTutorials = std::make_unique<CTutorialPopups>();
        // The UI reaches the popups through global hooks, so presses and screens shown from here
        // on go to this object.
        InstallTutorialHooks(mTutorials.get());
        mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, TUTORIAL_FILE);
        mTutorials->LoadTutorial(TUTORIAL_GAMEPAD_SET, GAMEPAD_TUTORIAL_FILE);
        gUIManager->mTutorialEnabled = 1;
        // PANEL itself is bound to nothing, so showing it brings no popup and uses up no entry.
        gUIManager->ShowScreen("PANEL");
    }
    void TearDown() override
    {
        // The hooks lead to mTutorials, which is destroyed after this, so they are taken out
        // first.
        InstallTutorialHooks(nullptr);
        gUIManager->mTutorialEnabled = 0;
    }

    void WriteTutorial(const std::string& name, const std::string& text)
    {
        MakeFolders(mWorld.Folder() / "data");
        // Writing a name again replaces the file, which the tests with several bad or growing
        // files rely on.
        WriteWholeFile(mWorld.Folder() / ("data/" + name), text);
    }
    static void AddStrings(const std::string& lines)
    {
        // The text begins with the byte order mark U+FEFF, and each character becomes one 16-bit
        // unit.
        std::u16string wide = u"\xFEFF";
        for (char c : lines)
        {
            // The step through unsigned char keeps a character above 127 from being sign-extended
            // into a wrong unit.
            wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        // The size is given in bytes, two for each unit with the mark included: a text of 10
        // characters gives 22.
        gStringStore->LoadText("tutorial", 1, wide.data(), static_cast<u32>(wide.size() * 2));
    }
    static CUIObject* Find(const char* name) { return gUIManager->FindObject(name); }
    static bool Shown(const char* name) { return gUIManager->IsScreenShown(name); }
    static std::u16string PopupText()
    {
        return static_cast<CUIText*>(Find("TUTORIALString"))->mText.GetText();
    }
    std::string SavedLines()
    {
        const std::string path = mWorld.Folder() / "seen.txt";
        FILE* file = fopen(path.c_str(), "w");
        mTutorials->SaveTutorialSeen(file);
        // Closed before it is read again, so that everything written has reached the file.
        fclose(file);
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    UIWorld mWorld{eUIDevice::eNull};
    // Declared after mWorld and so destroyed before it.
    std::unique_ptr<CTutorialPopups> mTutorials;
};

TEST_F(TutorialPopupsTest, WithTheTutorialsOffEveryPressGoesThrough)
{
    gUIManager->mTutorialEnabled = 0;
    Find("GOBUTTON")->Press(0);
    EXPECT_TRUE(Shown("OTHER"));
    EXPECT_FALSE(Shown("TUTORIAL"));
    // The entry is still unseen, so a press while the tutorials are off does not use up its popup.
    EXPECT_EQ(mTutorials->mEntries[0][0].seen, 0);
}

TEST_F(TutorialPopupsTest, AFirstPressShowsThePopupAndIsCarriedOutWhenThePopupCloses)
{
    CUIObject* go = Find("GOBUTTON");
    go->Press(0);
    EXPECT_TRUE(Shown("TUTORIAL"));
    EXPECT_FALSE(Shown("OTHER")) << "the press is held back";
    EXPECT_EQ(PopupText(), u"The go button goes.");
    // The held press is kept as the control's id, with 0 for none.
    EXPECT_EQ(mTutorials->mHeldBack, go->mId);
    CUIObject* quit = Find("TUTORIALQuit");
    // One press does three things in a row: it closes the first popup, carries out the held press
    // and so shows OTHER, whose first showing opens TUTORIAL again with the other text.
    quit->Press(0);
    EXPECT_TRUE(Shown("OTHER")) << "the held press is carried out";
    EXPECT_EQ(mTutorials->mHeldBack, 0u);
    // The screen it showed brought its own popup, which keeps a quit button that closes it.
    EXPECT_TRUE(Shown("TUTORIAL"));
    EXPECT_EQ(PopupText(), u"The other screen.");
    // The second popup opened while the first was being closed, so the closing must not clear the
    // quit button the second one has just set.
    EXPECT_EQ(mTutorials->mQuitButton, quit->mId);
    quit->Press(0);
    EXPECT_FALSE(Shown("TUTORIAL"));
    EXPECT_EQ(mTutorials->mQuitButton, 0u);
    EXPECT_TRUE(Shown("OTHER"));
    // A second press acts at once.
    gUIManager->HideAllScreens();
    gUIManager->ShowScreen("PANEL");
    // Both entries are seen by now. The button's press is not held back, and the screen it shows
    // brings no popup either.
    go->Press(0);
    EXPECT_TRUE(Shown("OTHER"));
    EXPECT_FALSE(Shown("TUTORIAL"));
}

TEST_F(TutorialPopupsTest, AScreensFirstShowingShowsItsPopupAndHoldsNothingBack)
{
    gUIManager->ShowScreen("OTHER");
    EXPECT_TRUE(Shown("OTHER"));
    EXPECT_TRUE(Shown("TUTORIAL"));
    EXPECT_EQ(PopupText(), u"The other screen.");
    // There is no press behind a screen that was shown directly, so quitting this popup has
    // nothing to carry out.
    EXPECT_EQ(mTutorials->mHeldBack, 0u);
    Find("TUTORIALQuit")->Press(0);
    EXPECT_FALSE(Shown("TUTORIAL"));
    // The screen must be hidden first, so that this counts as a second showing.
    gUIManager->HideScreen("OTHER");
    gUIManager->ShowScreen("OTHER");
    EXPECT_FALSE(Shown("TUTORIAL")) << "each popup shows once";
}

TEST_F(TutorialPopupsTest, APopupWithoutAQuitButtonWarnsAndStillShows)
{
    // Made before the press, since it has to be there when the warning is written.
    LogCapture log;
    Find("PLAINBUTTON")->Press(0);
    EXPECT_TRUE(Shown("HINT"));
    // The press is held back even though this popup has no button that could let it go.
    EXPECT_FALSE(Shown("OTHER"));
    EXPECT_TRUE(log.Has("Failed to find a quit button in tutorial popup HINT"));
    EXPECT_EQ(mTutorials->mQuitButton, 0u);
    CUIObject* quit = nullptr;
    CUIObject* popup = nullptr;
    // An unknown popup is no fault that stops the program: it is logged, and both results are null
    // for the caller to check.
    mTutorials->ShowPopup("NOSUCHPOPUP", nullptr, nullptr, &quit, &popup);
    EXPECT_EQ(quit, nullptr);
    EXPECT_EQ(popup, nullptr);
    EXPECT_TRUE(log.Has("TUTORIAL:  Failed to find popup?  NOSUCHPOPUP"));
}

TEST_F(TutorialPopupsTest, ShowPopupFillsTheTextAndThePicture)
{
    // What the picture looks like does not matter; its pointer is compared with the one in the
    // image control.
    CVTexture* picture = GetTexture("DATA\\UI\\TEXTURES\\none.tga", 0, -1, false);
    CUIObject* quit = nullptr;
    CUIObject* popup = nullptr;
    mTutorials->ShowPopup("TUTORIAL", "IDS_OTHER_HELP", picture, &quit, &popup);
    EXPECT_EQ(quit, Find("TUTORIALQuit"));
    EXPECT_EQ(popup, Find("TUTORIAL"));
    EXPECT_EQ(PopupText(), u"The other screen.");
    EXPECT_EQ(static_cast<CUIImage*>(Find("TUTORIALImage"))->mTexture, picture);
    EXPECT_TRUE(Shown("TUTORIAL"));
    // Without a string id the popup keeps its text.
    gUIManager->HideScreen("TUTORIAL");
    mTutorials->ShowPopup("TUTORIAL", nullptr, nullptr, &quit, &popup);
    EXPECT_EQ(PopupText(), u"The other screen.");
}

TEST_F(TutorialPopupsTest, SeenFlagsAreSavedForBothSetsAndReadBack)
{
    Find("GOBUTTON")->Press(0);
    // Each line is set, underscore, entry number and flag. The press marks entry 0 of the mouse
    // set only; the gamepad set binds the same button as 1_0, which stays 0.
    EXPECT_EQ(SavedLines(), "0_0 1\n0_1 0\n0_2 0\n1_0 0\n1_1 0\n");
    mTutorials->ClearTutorialSeen();
    EXPECT_EQ(SavedLines(), "0_0 0\n0_1 0\n0_2 0\n1_0 0\n1_1 0\n");
    // A save that lists fewer entries than a set holds leaves the rest as they were.
    mTutorials->mEntries[0][2].seen = 1;
    const std::string path = mWorld.Folder() / "save.txt";
    // A value other than 0 counts as seen: the 5 is written back as 1. 0_2 has no line and keeps
    // the 1 set above.
    WriteWholeFile(path, "[TUT]\n0_0 1\n0_1 5\n1_0 1\n1_1 0\n");
    CParserFile save(path.c_str(), true, eParserOutsideFile);
    mTutorials->LoadTutorialSeen(save, save.FindChunk("TUT"));
    EXPECT_EQ(SavedLines(), "0_0 1\n0_1 1\n0_2 1\n1_0 1\n1_1 0\n");
    // A set stops at its first missing line; an empty or broken value is no crash.
    WriteWholeFile(path, "[TUT]\n0_1 0\n1_0 \n1_1 x\n");
    CParserFile broken(path.c_str(), true, eParserOutsideFile);
    mTutorials->LoadTutorialSeen(broken, broken.FindChunk("TUT"));
    EXPECT_EQ(SavedLines(), "0_0 1\n0_1 1\n0_2 1\n1_0 1\n1_1 0\n");
}

// Makes the same round as the test before, but through the global function pointers, which is how
// code that does not know CTutorialPopups gets at the flags.
TEST_F(TutorialPopupsTest, TheCampaignSaveReadsAndWritesTheSeenFlagsThroughTheHooks)
{
    Find("GOBUTTON")->Press(0);
    const std::string path = mWorld.Folder() / "campaign.txt";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(gTutorialSeenHooks.mSave, nullptr);
    gTutorialSeenHooks.mSave(file);
    fclose(file);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "0_0 1\n0_1 0\n0_2 0\n1_0 0\n1_1 0\n");
    ASSERT_NE(gTutorialSeenHooks.mClear, nullptr);
    gTutorialSeenHooks.mClear();
    EXPECT_EQ(mTutorials->mEntries[0][0].seen, 0);
    // The gamepad set has no lines at all here, and the 1 stands at an entry that was 0, so the
    // change can only come from the file.
    WriteWholeFile(path, "[TUT]\n0_0 0\n0_1 1\n");
    CParserFile save(path.c_str(), true, eParserOutsideFile);
    ASSERT_NE(gTutorialSeenHooks.mLoad, nullptr);
    gTutorialSeenHooks.mLoad(save, save.FindChunk("TUT"));
    EXPECT_EQ(mTutorials->mEntries[0][1].seen, 1);
    // Installing null takes out the seen hooks and the show hook together. TearDown does it once
    // more, so the call has to work when nothing is installed.
    InstallTutorialHooks(nullptr);
    EXPECT_EQ(gTutorialSeenHooks.mSave, nullptr);
    EXPECT_EQ(gShowTutorialHook, nullptr);
}

TEST_F(TutorialPopupsTest, SixtyFourEntriesLoadAndSixtyFiveStopTheProgram)
{
    std::string entries;
    for (int i = 0; i < 64; ++i)
    {
        // The same control may be bound more than once, so one button is enough to fill the set.
        entries += "[GOBUTTON]\nSTRING IDS_GO_HELP\n";
    }
    WriteTutorial("MANY.TXT", entries);
    mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, "DATA\\MANY.TXT");
    // 64 and not 67: loading a set replaces the three entries it got in SetUp.
    EXPECT_EQ(mTutorials->mCounts[0], 64u);
    WriteTutorial("MANY.TXT", entries + "[OTHER]\n");
    // The 65th entry stops the program in a child process; the set in this process keeps its 64.
    EXPECT_DEATH(mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, "DATA\\MANY.TXT"),
                 "Too many tutorial entries, max is 64");
}

TEST_F(TutorialPopupsTest, FaultsOfATutorialFileStopTheProgram)
{
    // One character over the limit of 31, for both the popup name and the string id.
    const std::string longName(32, 'A');
    const struct
    {
        std::string text;
        // The text expected in the error output. The last one is about a key with an empty value,
        // where the fault is reported by key name and not as a tutorial fault.
        const char* message;
    } cases[] = {
        {"[NOSUCHBUTTON]\n", "TUTORIAL:  Failed to find object NOSUCHBUTTON"},
        {"[GOBUTTON]\nPOPUP " + longName + "\n", "TUTORIAL:  Popup name is too long"},
        {"[GOBUTTON]\nSTRING " + longName + "\n", "TUTORIAL:  string ID is too long"},
        {"[GOBUTTON]\nSTRING \n", "Empty string trying to find string value: STRING"},
    };
    for (const auto& c : cases)
    {
        WriteTutorial("BAD.TXT", c.text);
        EXPECT_DEATH(mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, "DATA\\BAD.TXT"),
                     LiteralRegex(c.message))
            << c.text;
    }
    // A name of 31 characters is allowed, and a missing file gives an empty set.
    WriteTutorial("EDGE.TXT", "[GOBUTTON]\nPOPUP " + std::string(31, 'B') + "\n");
    // No screen has this name, yet the file loads: a popup's name is checked for its length here,
    // and looked for only when it is to be shown.
    mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, "DATA\\EDGE.TXT");
    EXPECT_EQ(std::string(mTutorials->mEntries[0][0].popup), std::string(31, 'B'));
    // The set held one entry before, so the count of 0 shows that a missing file empties the set
    // and does not leave the old entries in place.
    mTutorials->LoadTutorial(TUTORIAL_MOUSE_SET, "DATA\\MISSING.TXT");
    EXPECT_EQ(mTutorials->mCounts[0], 0u);
}
} // namespace
} // namespace test
