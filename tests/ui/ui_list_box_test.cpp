// The list box: rows that fit its text rectangle and when it needs its bar, the scroll's range
// and the last row on the bottom edge, selection by press and release, scrolling by the arrows
// (a row a frame), the thumb and the wheel, a track too short for a thumb, per-item tooltips,
// word wrap (long words, fitting words, the spaces at a break, pairs kept whole), rows kept
// across a resize, and the folder lists.
#include "kernel/shell_state.h"
#include "ui/font_manager.h"
#include "ui/ui_list_box.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr s32 LIST_FONT = 2; // 16 pixels high at 768 lines
constexpr UINT WM_MOUSEWHEEL_ = 0x020A;

class UIListBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(gUIManager->mFonts->GetFont(LIST_FONT).mLineHeight, 16);
        mRoot = new CUIObject(1, nullptr);
        gUIManager->AddScreen(mRoot, 0, 0);
        gUIManager->ShowScreenById(1, true);
        mList = Make(RECT{100, 100, 300, 200});
    }
    // A list whose text rectangle is the whole control, in the list font; its textures are the
    // cache's 32 x 32 placeholders, so its bar is 16 pixels wide.
    CUIListBox* Make(const RECT& rect)
    {
        CUIListBox* list = new CUIListBox(mRoot, mNextId++, &rect, &rect, "frame.tga",
                                          "controls.tga", "select.tga");
        list->SetFont(LIST_FONT);
        return list;
    }
    void Fill(CUIListBox* list, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            CWideString text;
            text.Format(u"Item %d", i);
            list->AddItem(text, u32(i), 0, nullptr, nullptr);
        }
    }
    bool Mouse(CUIListBox* list, UINT message, s32 x, s32 y, WPARAM wParam = 0)
    {
        return list->OnMouse(message, x, y, wParam, 0);
    }

    test::UIWorld mWorld;
    CUIObject* mRoot = nullptr;
    CUIListBox* mList = nullptr;
    u32 mNextId = 2;
};

TEST_F(UIListBox, RowsThatFitDecideTheBarAndTheScrollRange)
{
    EXPECT_EQ(mList->mRows, 7); // 100 / 16 rounded up
    EXPECT_EQ(mList->mExactFit, 0);
    Fill(mList, 6);
    EXPECT_FALSE(mList->NeedsBar());
    Fill(mList, 1);
    EXPECT_TRUE(mList->NeedsBar());
    Fill(mList, 3);
    mList->mScroll = 99;
    mList->ClampScroll();
    EXPECT_EQ(mList->mScroll, 4);
    // At the last position the last row lies on the bottom edge.
    s32 top = 0;
    const s32 first = mList->FirstVisible(&top);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(top + (9 - first) * 16 + 16, 200);
    mList->mScroll = -3;
    mList->ClampScroll();
    EXPECT_EQ(mList->mScroll, 0);
    // An exact fit: 96 pixels make 6 whole rows, and 6 items need no bar.
    CUIListBox* exact = Make(RECT{400, 100, 600, 196});
    EXPECT_EQ(exact->mExactFit, 1);
    Fill(exact, 6);
    EXPECT_FALSE(exact->NeedsBar());
    mList->mAlwaysScrollBar = 1;
    CUIListBox* empty = Make(RECT{400, 300, 600, 400});
    empty->mAlwaysScrollBar = 1;
    EXPECT_TRUE(empty->NeedsBar());
}

TEST_F(UIListBox, TheRowUnderTheReleaseIsSelected)
{
    Fill(mList, 3);
    EXPECT_TRUE(Mouse(mList, WM_LBUTTONDOWN, 110, 105));
    EXPECT_EQ(gUIManager->mFocus, mList);
    std::vector<s32> events;
    static std::vector<s32>* seen = nullptr;
    seen = &events;
    mRoot->AddHandler(
        [](TUIEvent* event)
        {
            seen->push_back(event->mArg);
            return true;
        });
    EXPECT_TRUE(Mouse(mList, WM_LBUTTONUP, 110, 138)); // row 2
    EXPECT_EQ(mList->mSelection, 2);
    EXPECT_EQ(events, std::vector<s32>{2});
    EXPECT_EQ(gUIManager->mFocus, nullptr);
    // A press outside and a release over the list select nothing.
    EXPECT_FALSE(Mouse(mList, WM_LBUTTONDOWN, 10, 10));
    EXPECT_FALSE(Mouse(mList, WM_LBUTTONUP, 110, 105));
    EXPECT_EQ(mList->mSelection, 2);
    // Below the last row there is no row.
    Mouse(mList, WM_LBUTTONDOWN, 110, 105);
    Mouse(mList, WM_LBUTTONUP, 110, 190);
    EXPECT_EQ(mList->mSelection, 2);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(UIListBox, AHeldArrowScrollsARowAFrameUntilTheEnd)
{
    Fill(mList, 10);
    EXPECT_TRUE(Mouse(mList, WM_LBUTTONDOWN, 290, 195)); // the down arrow
    EXPECT_EQ(mList->mScroll, 1);                        // applied once at once
    for (int frame = 0; frame < 6; ++frame)
    {
        mList->Update(true, false);
    }
    EXPECT_EQ(mList->mScroll, 4);
    Mouse(mList, WM_LBUTTONUP, 500, 500);
    EXPECT_EQ(mList->mScrollSpeed, 0);
    EXPECT_TRUE(Mouse(mList, WM_LBUTTONDOWN, 290, 105)); // the up arrow
    mList->Update(true, false);
    Mouse(mList, WM_LBUTTONUP, 290, 105);
    mList->Update(true, false);
    EXPECT_EQ(mList->mScroll, 2);
}

TEST_F(UIListBox, TheThumbFollowsTheScrollAndItsDrag)
{
    Fill(mList, 10);
    RECT thumb{};
    ASSERT_TRUE(mList->ThumbRect(&thumb));
    EXPECT_EQ(thumb.top, 116);
    mList->mScroll = 4;
    ASSERT_TRUE(mList->ThumbRect(&thumb));
    EXPECT_EQ(thumb.bottom, 184); // at the end of the track
    mList->mScroll = 0;
    EXPECT_TRUE(Mouse(mList, WM_LBUTTONDOWN, 290, 120));
    EXPECT_EQ(mList->mDragging, 1);
    EXPECT_TRUE(Mouse(mList, WM_MOUSEMOVE, 290, 150));
    EXPECT_EQ(mList->mScroll, 2); // (150 - 116) x 4 / 52
    Mouse(mList, WM_MOUSEMOVE, 290, 999);
    EXPECT_EQ(mList->mScroll, 4);
    Mouse(mList, WM_LBUTTONUP, 290, 999);
    EXPECT_EQ(mList->mDragging, 0);
}

TEST_F(UIListBox, ATrackShorterThanTheThumbShowsAndTakesNoThumb)
{
    CUIListBox* short_ = Make(RECT{400, 100, 600, 140}); // 40 pixels: 3 x 16 do not fit
    Fill(short_, 10);
    EXPECT_LE(short_->ThumbRange(), 0);
    RECT thumb{};
    EXPECT_FALSE(short_->ThumbRect(&thumb));
    short_->mScroll = 3;
    short_->DragThumb(130);
    EXPECT_EQ(short_->mScroll, 3);
    Mouse(short_, WM_LBUTTONDOWN, 590, 120);
    EXPECT_EQ(short_->mDragging, 0);
    short_->Render(0); // draws no thumb and does not divide by its range
}

TEST_F(UIListBox, TheWheelScrollsBySystemLinesAwayFromTheUserUpward)
{
    Fill(mList, 20);
    mList->mScroll = 10;
    EXPECT_TRUE(Mouse(mList, WM_MOUSEWHEEL_, 150, 150, WPARAM(u32(120) << 16)));
    EXPECT_EQ(mList->mScroll, 7);
    EXPECT_TRUE(Mouse(mList, WM_MOUSEWHEEL_, 150, 150, WPARAM(u32(u16(-240)) << 16)));
    EXPECT_EQ(mList->mScroll, 13);
    // Half a notch turns nothing.
    EXPECT_TRUE(Mouse(mList, WM_MOUSEWHEEL_, 150, 150, WPARAM(u32(60) << 16)));
    EXPECT_EQ(mList->mScroll, 13);
}

TEST_F(UIListBox, TheTooltipIsTheOneOfTheItemUnderTheMouse)
{
    CWideString tip("A tip");
    mList->AddItem(CWideString("with"), 0, 0, nullptr, &tip);
    mList->AddItem(CWideString("without"), 0, 0, nullptr, nullptr);
    gMousePos->x = 110;
    gMousePos->y = 105;
    mList->Update(true, false);
    EXPECT_EQ(std::u16string(mList->mLines[0].GetText()), u"A tip");
    gMousePos->y = 120;
    mList->Update(true, false);
    EXPECT_TRUE(mList->mLines[0].IsEmpty());
}

TEST_F(UIListBox, WrapModeCutsAtSpacesOrFillsTheWidth)
{
    CUIListBox* chat = Make(RECT{100, 300, 200, 500});
    chat->mWrapMode = 1;
    auto width = [&](const CWideString& text)
    {
        RECT rect{0, 0, 4096, 4096};
        gUIManager->MeasureText(0, &text, &rect, LIST_FONT);
        return rect.right - rect.left;
    };
    // A long word fills each line to the width.
    std::u16string word(300, u'm');
    CWideString text;
    text.Set(word.c_str());
    chat->AddItem(text, 7, 0xFF00FF00, nullptr, nullptr);
    ASSERT_GT(chat->mItems.NumElements(), 2u);
    u32 units = 0;
    for (u32 i = 0; i < chat->mItems.NumElements(); ++i)
    {
        const TListBoxItem& row = chat->mItems[i];
        EXPECT_LE(width(row.text), 100);
        if (i + 1 < chat->mItems.NumElements())
        {
            CWideString more(row.text);
            more.Append(u"m");
            EXPECT_GT(width(more), 100);
        }
        EXPECT_EQ(row.value, 0u); // rows carry none of the source's value or colour
        EXPECT_EQ(row.colour, 0u);
        units += row.text.mLength;
    }
    EXPECT_EQ(units, 300u);
    // One fitting word is one row; the spaces at a break vanish.
    chat->Clear();
    chat->AddItem(CWideString("Hi"), 0, 0, nullptr, nullptr);
    EXPECT_EQ(chat->mItems.NumElements(), 1u);
    chat->AddItem(CWideString("aaaa bbbb   cccc dddd eeee ffff"), 0, 0, nullptr, nullptr);
    ASSERT_GT(chat->mItems.NumElements(), 2u);
    for (u32 i = 1; i < chat->mItems.NumElements(); ++i)
    {
        const CWideString& row = chat->mItems[i].text;
        EXPECT_NE(row.mText[0], u' ');
        EXPECT_NE(row.mText[row.mLength - 1], u' ');
    }
    // A character outside the basic plane is never split over two rows.
    chat->Clear();
    std::u16string faces;
    for (int i = 0; i < 40; ++i)
    {
        faces += u"\U0001F600";
    }
    CWideString wide;
    wide.Set(faces.c_str());
    chat->AddItem(wide, 0, 0, nullptr, nullptr);
    for (u32 i = 0; i < chat->mItems.NumElements(); ++i)
    {
        EXPECT_EQ(chat->mItems[i].text.mLength % 2, 0u);
        EXPECT_EQ(chat->mItems[i].text.mText[0], u'\xD83D');
    }
}

TEST_F(UIListBox, AResizeKeepsTheRowsAndRewrapsTheSources)
{
    Fill(mList, 5);
    mList->ResizeBy(0, 32);
    EXPECT_EQ(mList->mItems.NumElements(), 5u);
    EXPECT_EQ(mList->mRows, 9);
    EXPECT_EQ(mList->mTextRect.bottom, 232);
    CUIListBox* chat = Make(RECT{100, 300, 200, 500});
    chat->mWrapMode = 1;
    chat->AddItem(CWideString("one two three four five six seven"), 0, 0, nullptr, nullptr);
    const u32 narrow = chat->mItems.NumElements();
    chat->ResizeBy(300, 0);
    EXPECT_LT(chat->mItems.NumElements(), narrow);
    chat->MoveBy(10, 20);
    EXPECT_EQ(chat->mTextRect.left, 110);
    EXPECT_EQ(chat->mRect.top, 320);
}

TEST_F(UIListBox, AddFilesListsFoldersOrFilesWithoutDotNames)
{
    const std::string base = mWorld.Folder() / "data/campaigns";
    test::MakeFolders(base + "/first");
    test::MakeFolders(base + "/second");
    test::MakeFolders(base + "/.hidden");
    test::WriteWholeFile(base + "/readme.txt", "x");
    test::WriteWholeFile(base + "/.dotfile", "x");
    mList->AddFiles("data\\campaigns\\*.*", true);
    std::vector<std::u16string> folders;
    for (u32 i = 0; i < mList->mItems.NumElements(); ++i)
    {
        folders.push_back(mList->mItems[i].text.GetText());
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"first", u"second"}));
    mList->AddFiles("data\\campaigns\\*.*", false);
    ASSERT_EQ(mList->mItems.NumElements(), 1u);
    EXPECT_EQ(std::u16string(mList->mItems[0].text.GetText()), u"readme.txt");
    mList->AddFiles("data\\nowhere\\*.*", false);
    EXPECT_EQ(mList->mItems.NumElements(), 0u);
}
} // namespace
