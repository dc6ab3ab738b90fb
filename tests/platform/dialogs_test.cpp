// The dialogs stand-in on the offscreen video driver: dialogs made from resources with their
// child controls, list boxes answering their messages, clicks on buttons and rows reaching the
// dialog procedure, owner-drawn rows drawn by it, and the frames it shows.
#include "common/test_support.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/dialogs_control.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr WORD TEST_DIALOG = 900;
constexpr int PRESS_BUTTON = 10;
constexpr int FRUIT_LIST = 20;
constexpr int DRAWN_LIST = 30;
constexpr LPARAM INIT_PARAM = 77;
// The frame test checks these colours as 0xAARRGGBB pixels, so a change here needs the same change
// there.
constexpr COLORREF EVEN_ROW = RGB(220, 30, 30);
constexpr COLORREF ODD_ROW = RGB(30, 30, 220);

// Places and sizes are in dialog units, not pixels. LBS_NOTIFY is what lets a list report a
// changed selection. The first list sorts its rows; the second doesn't, so its rows keep the order
// they were added in and the row numbers in the draw tests hold.
const TDialogControl CONTROLS[] = {
    {eDialogPushButton, "Press", PRESS_BUTTON, 5, 5, 40, 12, WS_TABSTOP},
    {eDialogListBox, "", FRUIT_LIST, 5, 20, 110, 30,
     LBS_SORT | LBS_NOTIFY | WS_BORDER | WS_VSCROLL},
    {eDialogListBox, "", DRAWN_LIST, 5, 55, 110, 30,
     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | LBS_NOTIFY},
};
// The last value is the number of entries in CONTROLS and must follow it when a control is added.
// WS_VISIBLE makes the dialog show itself without a ShowWindow call.
const TDialogResource RESOURCE = {TEST_DIALOG,
                                  "Test dialog",
                                  120,
                                  90,
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT,
                                  "DejaVu Sans",
                                  8,
                                  CONTROLS,
                                  3};

// What the dialog procedure has been sent since the fixture last reset it. The vectors keep the
// order of arrival, and the tests compare them whole.
struct TSeen
{
    int initDialogs = 0;
    LPARAM initParam = 0;
    std::vector<WPARAM> commands;
    std::vector<UINT> drawnRows;
    std::vector<UINT> selectedStates;
    // Overwritten by every drawn row, so it tells about the last one only.
    bool fontSelected = false;
    int destroys = 0;
};

// The procedure is a plain function with no fixture to write to, so it and the tests share this
// one record. It outlives each test, which is why the fixture's constructor has to clear it.
TSeen& Seen()
{
    static TSeen seen;
    return seen;
}

// Records each message of interest and returns TRUE for those it has handled. WM_DESTROY is
// counted but answered with FALSE, like the messages it ignores.
INT_PTR TestProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
        ++Seen().initDialogs;
        Seen().initParam = lParam;
        return TRUE;
    case WM_COMMAND:
        Seen().commands.push_back(wParam);
        return TRUE;
    case WM_DRAWITEM:
    {
        // The structure belongs to the sender, so only values are copied out of it and no pointer
        // is kept.
        const DRAWITEMSTRUCT& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Seen().drawnRows.push_back(item.itemID);
        // Masking leaves 0 or ODS_SELECTED, so other state bits, such as focus, can't upset the
        // comparison.
        Seen().selectedStates.push_back(item.itemState & ODS_SELECTED);
        // A selected font draws text; a context without one draws nothing.
        RECT measure = item.rcItem;
        // DT_CALCRECT measures without drawing but rewrites the rectangle it is given. That is why
        // it works on a copy and FillRect below still gets the true row.
        Seen().fontSelected = DrawTextA(item.hDC, "x", -1, &measure, DT_CALCRECT) > 0;
        HBRUSH brush = CreateSolidBrush(item.itemID % 2 == 0 ? EVEN_ROW : ODD_ROW);
        FillRect(item.hDC, &item.rcItem, brush);
        DeleteObject(brush);
        return TRUE;
    }
    case WM_DESTROY:
        ++Seen().destroys;
        return FALSE;
    default:
        return FALSE;
    }
}

// Gives each test a newly made dialog and an empty record. Coordinates passed between its helpers
// are in pixels of the dialog's client area.
class DialogTest : public ::testing::Test
{
protected:
    // The environment variable is set in the initialiser list, ahead of the body that creates the
    // dialog, and stays set until the destructor's body has finished.
    DialogTest() : mVideo("SDL_VIDEODRIVER", "offscreen")
    {
        // The reset has to come before creation, because WM_INITDIALOG is sent while the dialog is
        // being made and would otherwise be wiped from the record.
        Seen() = TSeen{};
        DialogKeepFrames(true);
        // Registration comes first because creation finds the resource by its number.
        RegisterDialogResource(&RESOURCE);
        mDialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(TEST_DIALOG), nullptr, TestProc,
                                     INIT_PARAM);
    }
    ~DialogTest() override
    {
        // A test may have destroyed the dialog itself.
        if (IsWindow(mDialog))
        {
            DestroyWindow(mDialog);
        }
        MSG message;
        // Messages still queued are thrown away undispatched, so they can't reach the next test's
        // dialog.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        DialogKeepFrames(false);
    }

    // Runs until the queue is empty, which includes messages posted by the handlers it calls.
    // IsDialogMessageA has the first go at each one, and a message it has handled must not be
    // dispatched a second time.
    void Pump()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (!IsDialogMessageA(mDialog, &message))
            {
                DispatchMessageA(&message);
            }
        }
    }

    // Gives a control's rectangle in client coordinates by taking the client area's screen origin
    // from the window's screen rectangle. With the origin at (100, 50), a control at screen x 130
    // has left 30.
    RECT Place(int id) const
    {
        RECT place{};
        GetWindowRect(GetDlgItem(mDialog, id), &place);
        POINT origin{0, 0};
        ClientToScreen(mDialog, &origin);
        return RECT{place.left - origin.x, place.top - origin.y, place.right - origin.x,
                    place.bottom - origin.y};
    }

    // Posts the move, press and release to the dialog itself rather than to a control, so finding
    // the control under the point is part of what is tested. The pump then delivers all three
    // before returning.
    void ClickAt(int x, int y)
    {
        PostMessageA(mDialog, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PostMessageA(mDialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageA(mDialog, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
    }

    // The 2 steps over the border. With rows 16 high, row 1 has its centre at top + 2 + 16 + 8 =
    // top + 26. The row counts from the first one shown, so it equals the list's index only while
    // the list is unscrolled.
    POINT RowCentre(int id, int row) const
    {
        const RECT place = Place(id);
        const int height = DialogListRowHeight(GetDlgItem(mDialog, id));
        return POINT{place.left + 20, place.top + 2 + row * height + height / 2};
    }

    LRESULT List(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessageA(mDialog, id, message, wParam, lParam);
    }

    LRESULT Add(int id, const char* text)
    {
        return List(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }

    // LB_GETTEXT is given no buffer size, so rows read here must be shorter than 64 characters.
    // The zeroed buffer makes a failed read come back as an empty string.
    std::string Text(int id, int row)
    {
        char text[64] = {};
        List(id, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
        return text;
    }

    test::ScopedEnv mVideo;
    HWND mDialog = nullptr;
};

TEST_F(DialogTest, ADialogIsMadeFromItsResourceWithItsControls)
{
    ASSERT_NE(mDialog, nullptr);
    EXPECT_EQ(Seen().initDialogs, 1);
    EXPECT_EQ(Seen().initParam, INIT_PARAM);
    EXPECT_TRUE(IsWindowVisible(mDialog)) << "WS_VISIBLE shows it";
    EXPECT_EQ(FindWindowA("#32770", "Test dialog"), mDialog);
    for (int id : {PRESS_BUTTON, FRUIT_LIST, DRAWN_LIST})
    {
        HWND control = GetDlgItem(mDialog, id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(GetParent(control), mDialog);
        EXPECT_EQ(GetDlgCtrlID(control), id);
        EXPECT_NE(List(id, WM_GETFONT), 0) << "every control gets the dialog's font";
    }
    EXPECT_EQ(GetDlgItem(mDialog, 99), nullptr);
    // Dialog units scale with the font: the list is 110 units wide, the button 40.
    const RECT button = Place(PRESS_BUTTON);
    const RECT list = Place(FRUIT_LIST);
    // The expected ratio is 2.75; the tolerance covers rounding each width to whole pixels.
    EXPECT_NEAR(double(list.right - list.left) / (button.right - button.left), 110.0 / 40.0, 0.1);
    EXPECT_EQ(button.left, list.left);
    EXPECT_GT(list.top, button.bottom);
    // No resource was registered under 901.
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(901), nullptr, TestProc, 0), nullptr);
}

TEST_F(DialogTest, AListBoxKeepsItsRowsAndSelection)
{
    EXPECT_EQ(Add(FRUIT_LIST, "pear"), 0);
    EXPECT_EQ(Add(FRUIT_LIST, "Apple"), 0) << "sorted without regard to case";
    // LB_ADDSTRING returns where the row landed: Apple pushed pear to 1, and fig now pushes it to
    // 2.
    EXPECT_EQ(Add(FRUIT_LIST, "fig"), 1);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCOUNT), 3);
    EXPECT_EQ(Text(FRUIT_LIST, 0), "Apple");
    EXPECT_EQ(Text(FRUIT_LIST, 2), "pear");
    EXPECT_EQ(List(FRUIT_LIST, LB_GETTEXTLEN, 1), 3);
    // Three rows end at index 2, so 3 is the first index out of range.
    EXPECT_EQ(List(FRUIT_LIST, LB_GETTEXTLEN, 3), LB_ERR);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(List(FRUIT_LIST, LB_SETCURSEL, 2), 2);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCURSEL), 2);
    // The rows become Apple, banana, fig, pear, so the selected pear moves from 2 to 3.
    EXPECT_EQ(Add(FRUIT_LIST, "banana"), 1);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCURSEL), 3) << "the selection stays on its row";
    // An index out of range both fails and clears the selection that was there.
    EXPECT_EQ(List(FRUIT_LIST, LB_SETCURSEL, 9), LB_ERR);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(List(FRUIT_LIST, LB_SETTOPINDEX, 9), LB_ERR);
    EXPECT_EQ(List(FRUIT_LIST, LB_SETTOPINDEX, 0), 0);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETTOPINDEX), 0);
    EXPECT_EQ(List(FRUIT_LIST, LB_RESETCONTENT), 0);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCOUNT), 0);
    EXPECT_EQ(List(FRUIT_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(nullptr)), LB_ERR);
}

TEST_F(DialogTest, SelectingARowBelowTheLastShownOneScrollsToIt)
{
    for (int i = 0; i < 40; ++i)
    {
        Add(DRAWN_LIST, ("row " + std::to_string(100 + i)).c_str());
    }
    EXPECT_EQ(List(DRAWN_LIST, LB_SETCURSEL, 30), 30);
    const LRESULT top = List(DRAWN_LIST, LB_GETTOPINDEX);
    // The bounds are loose because the number of rows that fit depends on the font: row 30 must
    // not lie above the top, and the list must have scrolled well down.
    EXPECT_LE(top, 30);
    EXPECT_GT(top, 10);
    Pump();
    Pump();
    // Cleared after the pending messages have run, so the record holds only rows of the paint
    // forced below.
    Seen().drawnRows.clear();
    InvalidateRect(mDialog, nullptr, FALSE);
    UpdateWindow(mDialog);
    EXPECT_NE(std::find(Seen().drawnRows.begin(), Seen().drawnRows.end(), 30u),
              Seen().drawnRows.end())
        << "the selected row is drawn";
    EXPECT_EQ(std::find(Seen().drawnRows.begin(), Seen().drawnRows.end(), 0u),
              Seen().drawnRows.end());
}

TEST_F(DialogTest, ClicksOnButtonsAndRowsReachTheDialogProcedure)
{
    // Delivers what creating the dialog left in the queue before the first click is posted.
    Pump();
    const RECT button = Place(PRESS_BUTTON);
    ClickAt((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ASSERT_EQ(Seen().commands.size(), 1u);
    // The control's id is in the low word and the notification code in the high word.
    EXPECT_EQ(Seen().commands[0], MAKEWPARAM(PRESS_BUTTON, BN_CLICKED));

    Add(FRUIT_LIST, "a");
    Add(FRUIT_LIST, "b");
    Add(FRUIT_LIST, "c");
    Pump();
    const POINT row = RowCentre(FRUIT_LIST, 1);
    ClickAt(row.x, row.y);
    ASSERT_EQ(Seen().commands.size(), 2u);
    EXPECT_EQ(Seen().commands[1], MAKEWPARAM(FRUIT_LIST, LBN_SELCHANGE));
    EXPECT_EQ(List(FRUIT_LIST, LB_GETCURSEL), 1);
    ClickAt(row.x, row.y);
    EXPECT_EQ(Seen().commands.size(), 2u) << "the same row again changes nothing";
    // This point is right of the button and, being level with its top, above both lists.
    ClickAt(button.right + 30, button.top);
    EXPECT_EQ(Seen().commands.size(), 2u) << "a click on no control";
}

TEST_F(DialogTest, OwnerDrawnRowsAreDrawnByTheDialogProcedure)
{
    Add(DRAWN_LIST, "zero");
    Add(DRAWN_LIST, "one");
    Add(DRAWN_LIST, "two");
    // Selected before the forced paint, so row 1 must be the one drawn with the selected state.
    List(DRAWN_LIST, LB_SETCURSEL, 1);
    Seen().drawnRows.clear();
    UpdateWindow(mDialog);
    EXPECT_EQ(Seen().drawnRows, (std::vector<UINT>{0, 1, 2}));
    // This record runs from the fixture's reset, so exactly three entries also means that no row
    // was drawn before this paint.
    EXPECT_EQ(Seen().selectedStates, (std::vector<UINT>{0, ODS_SELECTED, 0}));
    EXPECT_TRUE(Seen().fontSelected);
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(DialogLastFrame(mDialog, &pixels, &width, &height));
    RECT client{};
    GetClientRect(mDialog, &client);
    // The frame covers just the client area, so client coordinates from RowCentre index its pixels
    // directly.
    EXPECT_EQ(width, client.right);
    EXPECT_EQ(height, client.bottom);
    for (int i = 0; i < 3; ++i)
    {
        const POINT at = RowCentre(DRAWN_LIST, i);
        // 220 is 0xDC and 30 is 0x1E. The pixel has opaque alpha on top and then red, green and
        // blue, whereas a COLORREF keeps red in its lowest byte.
        const uint32_t expected = i % 2 == 0 ? 0xFFDC1E1Eu : 0xFF1E1EDCu;
        EXPECT_EQ(pixels[size_t(at.y) * width + at.x], expected) << "row " << i;
    }
}

TEST_F(DialogTest, DestroyingTheDialogDestroysItsControls)
{
    // The handle is fetched now because the id can't be looked up once the dialog is gone.
    HWND button = GetDlgItem(mDialog, PRESS_BUTTON);
    ASSERT_TRUE(IsWindow(button));
    EXPECT_TRUE(DestroyWindow(mDialog));
    EXPECT_EQ(Seen().destroys, 1);
    EXPECT_FALSE(IsWindow(mDialog));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(SendDlgItemMessageA(mDialog, PRESS_BUTTON, WM_GETFONT, 0, 0), 0);
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    // The kept frame goes with its dialog, although frame keeping is still switched on.
    EXPECT_FALSE(DialogLastFrame(mDialog, &pixels, &width, &height));
}
} // namespace
