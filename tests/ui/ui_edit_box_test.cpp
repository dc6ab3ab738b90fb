// The edit box: editing on a table of key sequences (typing, Backspace, the limit, characters
// below the blank, surrogate pairs kept whole), the events it sends, Tab along a chain, Enter
// running its commands, the focus by a click, the caret and the password stars, and its text
// drawn through the GDI path on the GL adapter.
#include "kernel/parser_file.h"
#include "ui/ui_edit_box.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One key of a sequence: a character unit (WM_CHAR) or a key going down (WM_KEYDOWN).
struct TKey
{
    bool character;
    u32 code;
};

TKey Char(u32 unit)
{
    return TKey{true, unit};
}

TKey Down(u32 key)
{
    return TKey{false, key};
}

std::vector<TKey> Typed(const std::u16string& units)
{
    std::vector<TKey> keys;
    for (char16_t unit : units)
    {
        keys.push_back(Char(unit));
    }
    return keys;
}

std::vector<TKey> Join(std::vector<TKey> a, const std::vector<TKey>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

u32 gEvents = 0;

bool CountEvents(TUIEvent* event)
{
    if (event->mArg == 0 && event->mValue == 0)
    {
        ++gEvents;
    }
    return false;
}

class UIEditBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gEvents = 0;
        mRoot = new CUIObject(1, nullptr);
        mRoot->AddHandler(CountEvents);
        const RECT rect{100, 100, 400, 130};
        mBox = new CUIEditBox(mRoot, 2, &rect);
        gUIManager->AddScreen(mRoot, 0, 0);
        gUIManager->ShowScreenById(1, true);
    }
    void Press(const TKey& key)
    {
        EXPECT_TRUE(mBox->OnKey(key.character ? WM_CHAR : WM_KEYDOWN, WPARAM(key.code), 0));
    }

    test::UIWorld mWorld;
    CUIObject* mRoot = nullptr;
    CUIEditBox* mBox = nullptr;
};

TEST_F(UIEditBox, EditingOnATableOfKeySequences)
{
    const std::u16string smile = u"\U0001F600"; // two units, one character
    struct TCase
    {
        const char* name;
        std::vector<TKey> keys;
        s32 maxLength;
        std::u16string text;
        u32 events;
    };
    const TCase cases[] = {
        {"typing appends", Typed(u"Ann"), 0, u"Ann", 3},
        {"Backspace erases the last character", Join(Typed(u"Ann"), {Down(VK_BACK)}), 0, u"An", 4},
        {"Backspace on an empty box sends nothing", {Down(VK_BACK), Down(VK_BACK)}, 0, u"", 0},
        {"control characters and other keys do nothing",
         {Char(0x08), Char(0x1B), Char(0x0D), Down(VK_LEFT), Down(VK_DELETE), Char(u'x')},
         0,
         u"x",
         1},
        {"the limit drops what does not fit", Typed(u"abcdef"), 4, u"abcd", 4},
        {"a pair goes in whole", Join(Typed(u"a"), Typed(smile)), 0, u"a" + smile, 2},
        {"a pair that does not fit is left out", Join(Typed(u"abc"), Typed(smile)), 4, u"abc", 3},
        {"a pair that fits exactly", Join(Typed(u"ab"), Typed(smile)), 4, u"ab" + smile, 3},
        {"Backspace erases a pair whole", Join(Typed(u"a" + smile), {Down(VK_BACK)}), 0, u"a", 3},
        {"a lone second half is no character", {Char(0xDE00), Char(u'b')}, 0, u"b", 1},
        {"a first half followed by a character is dropped", {Char(0xD83D), Char(u'b')}, 0, u"b", 1},
        {"accented and other-script characters", Typed(u"\u00e9\u0436\u4e2d"), 0,
         u"\u00e9\u0436\u4e2d", 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWideString none;
        mBox->SetText(&none);
        mBox->mMaxLength = c.maxLength;
        gEvents = 0;
        for (const TKey& key : c.keys)
        {
            Press(key);
        }
        EXPECT_EQ(std::u16string(mBox->mText.GetText()), c.text);
        EXPECT_EQ(gEvents, c.events);
    }
}

TEST_F(UIEditBox, TabMovesAlongTheChainToVisibleBoxesAndEnterRunsTheCommands)
{
    const RECT rect{100, 200, 400, 230};
    CUIEditBox* next = new CUIEditBox(mRoot, 3, &rect);
    mBox->mNextBox = next;
    gUIManager->SetFocus(mBox);
    next->mVisible = 0;
    Press(Down(VK_TAB));
    EXPECT_EQ(gUIManager->mFocus, mBox);
    next->mVisible = 1;
    Press(Down(VK_TAB));
    EXPECT_EQ(gUIManager->mFocus, next);
    EXPECT_EQ(mBox->mFocused, 0);
    // Enter presses what the box's "PRESS" line names, and sends nothing itself.
    CUIObject* popup = new CUIObject(4, nullptr);
    popup->SetName("POPUP");
    gUIManager->AddScreen(popup, 3, 0);
    mBox->AddCommand(eUICommandEnable, new CParserTokens("ENABLE POPUP"));
    gEvents = 0;
    Press(Down(VK_RETURN));
    EXPECT_TRUE(gUIManager->IsScreenShown("POPUP"));
    EXPECT_EQ(gEvents, 0u);
}

TEST_F(UIEditBox, AClickGivesTheFocusAndTheCaretBlinksWithTheTicks)
{
    EXPECT_TRUE(mBox->OnMouse(WM_LBUTTONDOWN, 150, 110, 0, 0));
    EXPECT_EQ(gUIManager->mFocus, mBox);
    EXPECT_FALSE(mBox->OnMouse(WM_LBUTTONUP, 150, 110, 0, 0));
    CWideString text("pw");
    mBox->SetText(&text);
    CWideString shown;
    gUIManager->mTickCount = 30;
    mBox->ShownText(&shown);
    EXPECT_EQ(std::u16string(shown.GetText()), u"pw_");
    gUIManager->mTickCount = 45;
    mBox->ShownText(&shown);
    EXPECT_EQ(std::u16string(shown.GetText()), u"pw");
    // A password shows a star a character, never the text.
    mBox->mPassword = 1;
    const std::u16string secret = u"ab\U0001F600";
    CWideString typed;
    typed.Set(secret.c_str());
    mBox->SetText(&typed);
    gUIManager->mTickCount = 45;
    mBox->ShownText(&shown);
    EXPECT_EQ(std::u16string(shown.GetText()), u"***");
    gUIManager->mTickCount = 60;
    mBox->ShownText(&shown);
    EXPECT_EQ(std::u16string(shown.GetText()), u"***_");
    // Without the focus no caret, unless it always blinks.
    gUIManager->ReleaseFocus();
    mBox->ShownText(&shown);
    EXPECT_EQ(std::u16string(shown.GetText()), u"***");
    mBox->mCaretAlways = 1;
    mBox->ShownText(&shown);
    EXPECT_EQ(std::u16string(shown.GetText()), u"***_");
    // A disabled box takes no click.
    mBox->mEnabled = 0;
    EXPECT_FALSE(mBox->OnMouse(WM_LBUTTONDOWN, 150, 110, 0, 0));
}

TEST(UIEditBoxGL, TheTextIsDrawnInTheBoxColourInsideItsOutline)
{
    test::UIWorld world(test::eUIDevice::eGL);
    ASSERT_TRUE(world.Opened());
    const RECT rect{100, 100, 400, 140};
    CUIEditBox box(nullptr, 1, &rect);
    box.mColour = 0x0000FF00;
    CWideString text("Typed here");
    box.SetText(&text);
    world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    world.D3D()->BeginScene();
    box.Render(0);
    world.D3D()->EndScene();
    const test::TPixels shot = test::ReadPixels(world.D3D());
    // Green glyphs from 4 pixels in, the white outline on the edges, nothing outside.
    EXPECT_GT(shot.Count(104, 101, 399, 139, 128, 0x000100), 80);
    EXPECT_EQ(shot.Count(101, 101, 399, 139, 64, 0x010001), 0);
    EXPECT_TRUE(test::PixelNear(shot.At(100, 120), 0xFFFFFFFF));
    EXPECT_TRUE(test::PixelNear(shot.At(399, 120), 0xFFFFFFFF));
    EXPECT_TRUE(test::PixelNear(shot.At(250, 100), 0xFFFFFFFF));
    EXPECT_TRUE(test::PixelNear(shot.At(250, 139), 0xFFFFFFFF));
    EXPECT_EQ(shot.CountOutside(rect, 8), 0);
    // A password box shows stars only: fewer lit pixels than the text.
    box.mPassword = 1;
    box.mNoOutline = 1;
    world.D3D()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    world.D3D()->BeginScene();
    box.Render(0);
    world.D3D()->EndScene();
    const test::TPixels stars = test::ReadPixels(world.D3D());
    EXPECT_LT(stars.Count(104, 101, 399, 139, 128, 0x000100),
              shot.Count(104, 101, 399, 139, 128, 0x000100));
    EXPECT_GT(stars.Count(104, 101, 399, 139, 128, 0x000100), 10);
    EXPECT_FALSE(test::PixelNear(stars.At(100, 120), 0xFFFFFFFF));
}
} // namespace
