// The credits screen: its pages of lines up to each '#' line, the end of the lines closing it,
// the slide of even and odd lines, and the click, Space and Escape that close it.
#include "frontend/credits.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "platform/win32/messages.h"
#include "ui/ui_manager.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace test
{
namespace
{
// Loads numbered strings into the string store, shows the credits and calls Update and OnMouse by
// hand, so ticks are counted exactly and no real time passes. The screen starts its first page on
// the second tick and looks for the next one every 256 ticks; mFirstLine is the string number a
// page starts at and mLineCount its length. A page that finds no line closes the screen. The slide
// is checked without a screen, through static functions of the tick within a page.
class CreditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The popup files are written first so that they are there when LoadUI reads the folder.
        mWorld.WritePopupFiles();
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        mCredits = CreateCreditsScreen();
    }
    // The key table is global, so presses set by one test must not reach the next.
    void TearDown() override { ResetKeyTable(); }

    static void AddStrings(const std::string& lines)
    {
        std::u16string wide = u"\xFEFF";
        for (char c : lines)
        {
            // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xE9
            // becomes 0x00E9, not 0xFFE9.
            wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        // The length is in bytes, two for each UTF-16 unit, and includes the byte order mark.
        gStringStore->LoadText("credits", 1, wide.data(), static_cast<u32>(wide.size() * 2));
    }
    void Show()
    {
        gUIManager->ShowScreen(CREDITS_SCREEN);
        ASSERT_TRUE(Shown());
    }
    bool Shown() { return gUIManager->IsScreenShown(CREDITS_SCREEN); }
    void Tick(u32 count)
    {
        for (u32 i = 0; i < count; ++i)
        {
            mCredits->Update(true, true);
        }
    }

    UIWorld mWorld{eUIDevice::eNull};
    // The UI manager finds this screen by name; the fixture does not delete it.
    CUICredits* mCredits = nullptr;
};

TEST_F(CreditsTest, PagesRunUpToEachBreakLineAndTheCreditsCloseAfterTheLastLine)
{
    AddStrings("IDS_CREDITS0,First\nIDS_CREDITS1,Second\nIDS_CREDITS2,#\n"
               "IDS_CREDITS3,Third\nIDS_CREDITS4,Fourth\n");
    Show();
    // -1 means that no page has started.
    EXPECT_EQ(mCredits->mFirstLine, -1);
    Tick(1);
    EXPECT_EQ(mCredits->mFirstLine, -1) << "the first page starts on the second tick";
    Tick(1);
    EXPECT_EQ(mCredits->mFirstLine, 0);
    EXPECT_EQ(mCredits->mLineCount, 2);
    Tick(255);
    EXPECT_EQ(mCredits->mFirstLine, 0) << "a page stays 256 ticks";
    // This is tick 258, 256 after the first page began on tick 2. String 2 is the break, so the
    // second page starts at 3.
    Tick(1);
    EXPECT_EQ(mCredits->mFirstLine, 3);
    EXPECT_EQ(mCredits->mLineCount, 2);
    EXPECT_TRUE(Shown());
    // On tick 514 the search goes on at string 5, which does not exist.
    Tick(256);
    EXPECT_FALSE(Shown()) << "the third page finds no line";
}

TEST_F(CreditsTest, WithoutAnyLineTheCreditsCloseOnTheSecondTick)
{
    Show();
    Tick(1);
    EXPECT_TRUE(Shown());
    Tick(1);
    EXPECT_FALSE(Shown());
}

TEST_F(CreditsTest, ShowingAgainStartsFromTheFirstLine)
{
    AddStrings("IDS_CREDITS0,One\nIDS_CREDITS1,#\nIDS_CREDITS2,Two\n");
    Show();
    // Tick 258 starts the second page at string 2, just past the break, so the restart below has
    // progress to undo.
    Tick(258);
    EXPECT_EQ(mCredits->mFirstLine, 2);
    gUIManager->HideScreen(CREDITS_SCREEN);
    Show();
    EXPECT_EQ(mCredits->mTickCount, 0u);
    Tick(2);
    EXPECT_EQ(mCredits->mFirstLine, 0);
    EXPECT_EQ(mCredits->mLineCount, 1);
}

TEST_F(CreditsTest, EitherButtonsReleaseClosesTheCreditsAndAPressAloneDoesNot)
{
    AddStrings("IDS_CREDITS0,One\n");
    const struct
    {
        UINT message;
        bool closes;
    } cases[] = {{WM_LBUTTONDOWN, false},
                 {WM_RBUTTONDOWN, false},
                 {WM_MOUSEMOVE, false},
                 {WM_LBUTTONUP, true},
                 {WM_RBUTTONUP, true}};
    for (const auto& c : cases)
    {
        Show();
        EXPECT_TRUE(mCredits->OnMouse(c.message, 10, 10, 0, 0)) << "every message is taken";
        EXPECT_EQ(Shown(), !c.closes) << c.message;
        // Hidden whatever the outcome, so that the next case starts from a newly shown screen.
        gUIManager->HideScreen(CREDITS_SCREEN);
    }
}

TEST_F(CreditsTest, SpaceOrEscapeClosesTheCreditsAndTheirPressesAreTaken)
{
    AddStrings("IDS_CREDITS0,One\n");
    for (int key : {VK_SPACE, VK_ESCAPE})
    {
        Show();
        gKeys[key].pressed = 1;
        mCredits->Update(true, false);
        EXPECT_FALSE(Shown()) << key;
        EXPECT_EQ(gKeys[key].pressed, 0) << "no later reader sees the press";
    }
    Show();
    gKeys[VK_SPACE].pressed = 1;
    gKeys[VK_ESCAPE].pressed = 1;
    mCredits->Update(true, false);
    // One key is enough to close the screen, and only the key that did so is consumed.
    EXPECT_EQ(gKeys[VK_ESCAPE].pressed, 1) << "Escape is left alone when Space was pressed";
    // The press left over would otherwise close the screen again in the next Update.
    gKeys[VK_ESCAPE].pressed = 0;
    Show();
    mCredits->Update(true, false);
    EXPECT_TRUE(Shown()) << "no key, no close";
}

TEST_F(CreditsTest, LinesSlideInAndOutFromAlternateSides)
{
    const struct
    {
        // Lines move 32 pixels a tick: phase 14 is 12 ticks after -800, so -800 + 384 = -416, and
        // phase 27 reaches 0. They leave from phase 190 on at the same speed, 320 at phase 200.
        // The 20000 at both ends puts them far off the screen.
        u32 phase;
        s32 offset;
    } cases[] = {{0, -20000}, {1, -20000}, {2, -800},  {14, -416}, {27, 0},      {28, 0},
                 {189, 0},    {190, 0},    {200, 320}, {215, 800}, {216, 20000}, {255, 20000}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CUICredits::PhaseOffset(c.phase), c.offset) << c.phase;
    }
    // Even lines add the offset to the centre 512 and odd lines subtract it, which gives 96 and
    // 928 at phase 14.
    EXPECT_EQ(CUICredits::LineCentre(14, 0), 512 - 416) << "even lines come from the left";
    EXPECT_EQ(CUICredits::LineCentre(14, 1), 512 + 416) << "odd lines from the right";
    EXPECT_EQ(CUICredits::LineCentre(200, 2), 512 + 320) << "even lines leave to the right";
    EXPECT_EQ(CUICredits::LineCentre(200, 3), 512 - 320);
}
} // namespace
} // namespace test
