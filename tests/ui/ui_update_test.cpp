// The UI manager's frame update and input routing: the 33 ms UI tick (at most one a frame, the
// pause and its single steps, the movie-frame step), the update order of the levels under a
// modal screen, keys to the focus, hotkeys and the first usable edit box, the mouse to the focus
// and the control under the point, the hover state and the cursor, the drag machine, and the
// messages a fade transition swallows.
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gLog;

// A control that takes the mouse and keys and writes what reaches it into the log.
class CProbe : public CUIObject
{
public:
    CProbe(u32 id, CUIObject* parent, const char* name, RECT rect, eUIType type = eUITypeObject)
        : CUIObject(id, parent)
    {
        SetName(name);
        SetRect(&rect);
        mType = type;
    }
    void Update(bool active, bool ticked) override
    {
        gLog.push_back(std::string("update ") + mName + (active ? " active" : " inactive") +
                       (ticked ? " ticked" : ""));
    }
    bool OnKey(UINT message, WPARAM wParam, LPARAM) override
    {
        gLog.push_back(std::string("key ") + mName + " " + std::to_string(message) + " " +
                       std::to_string(wParam));
        return mTakesKeys;
    }
    bool OnMouse(UINT message, s32 x, s32 y, WPARAM, LPARAM) override
    {
        gLog.push_back(std::string("mouse ") + mName + " " + std::to_string(message) + " " +
                       std::to_string(x) + "," + std::to_string(y));
        return mTakesMouse;
    }
    void OnHotkey() override { gLog.push_back(std::string("hotkey ") + mName); }
    void GainFocus() override
    {
        CUIObject::GainFocus();
        gLog.push_back(std::string("gain ") + mName);
    }
    void LoseFocus() override
    {
        CUIObject::LoseFocus();
        gLog.push_back(std::string("lose ") + mName);
    }
    void MouseEnter() override
    {
        CUIObject::MouseEnter();
        gLog.push_back(std::string("enter ") + mName);
    }
    void MouseLeave() override
    {
        CUIObject::MouseLeave();
        gLog.push_back(std::string("leave ") + mName);
    }
    bool IsSelectable() override { return mSelectable; }
    s32 GetCursor() override { return mCursor; }

    bool mTakesKeys = true;
    bool mTakesMouse = true;
    bool mSelectable = true;
};

constexpr RECT WHOLE{0, 0, 1024, 768};

LPARAM Point(s32 x, s32 y)
{
    return LPARAM((u32(u16(y)) << 16) | u16(x));
}

class UIUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLog.clear();
        gUIManager->mLastFrameTime = gUIManager->GetTime();
        gUIManager->mLastTickTime = gUIManager->mLastFrameTime;
    }
    // A screen root of the whole screen on a level, shown at once.
    CUIObject* Screen(u32 id, const char* name, s32 level, u32 flags)
    {
        CUIObject* root = new CUIObject(id, nullptr);
        root->SetName(name);
        root->SetRect(&WHOLE);
        gUIManager->AddScreen(root, level, flags);
        gUIManager->ShowScreenById(s32(id), true);
        return root;
    }
    // One frame after ms milliseconds.
    void Frame(u32 ms)
    {
        test::AdvanceClock(ms);
        gUIManager->Update();
    }
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, bool accept = true)
    {
        return gUIManager->HandleMessage(nullptr, message, wParam, lParam, accept);
    }
    bool Mouse(UINT message, s32 x, s32 y) { return Send(message, 0, Point(x, y)); }

    test::UIWorld mWorld;
};
} // namespace

TEST_F(UIUpdate, AtMostOneTickAFrameHoweverLongTheFrame)
{
    struct TCase
    {
        u32 ms;
        u32 ticks;
    };
    // Each step from the last tick: under 33 ms runs none, a long frame only one.
    const TCase steps[] = {{10, 0}, {22, 0}, {1, 1}, {200, 1}, {32, 0}, {33, 1}};
    u32 ticks = gUIManager->mTickCount;
    for (const TCase& step : steps)
    {
        Frame(step.ms);
        ticks += step.ticks;
        EXPECT_EQ(gUIManager->mTickCount, ticks) << step.ms;
        EXPECT_EQ(gUIManager->mTicked, step.ticks) << step.ms;
    }
    EXPECT_EQ(gUIManager->mFrameTime, 33u);
    EXPECT_FLOAT_EQ(gUIManager->mFrameSeconds, 0.033f);
    // A clock that goes back ticks at once.
    gUIManager->mLastTickTime = gUIManager->GetTime() + 1000;
    Frame(1);
    EXPECT_EQ(gUIManager->mTickCount, ticks + 1);
}

TEST_F(UIUpdate, PausedOnlyF8PressesTick)
{
    gKeys[VK_F1 + 8].pressed = 1; // F9
    Frame(40);
    ASSERT_EQ(gUIManager->mPaused, 1);
    const u32 ticks = gUIManager->mTickCount;
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(100);
        gKeys[VK_F1 + 7].pressed = 1; // F8
        Frame(1);
        EXPECT_EQ(gKeys[VK_F1 + 7].pressed, 0); // consumed
    }
    EXPECT_EQ(gUIManager->mTickCount, ticks + 3);
    gKeys[VK_F1 + 8].pressed = 1;
    Frame(40);
    EXPECT_EQ(gUIManager->mPaused, 0);
    EXPECT_EQ(gUIManager->mTickCount, ticks + 4);
}

TEST_F(UIUpdate, CapturedMovieFramesAreOneTickEach)
{
    gUIManager->mCaptureMovieFrames = 1;
    const u32 ticks = gUIManager->mTickCount;
    for (int frame = 0; frame < 4; ++frame)
    {
        gUIManager->Update(); // the clock does not move
    }
    EXPECT_EQ(gUIManager->mTickCount, ticks + 4);
    EXPECT_EQ(gUIManager->mFrameTime, UI_TICK_MS);
}

TEST_F(UIUpdate, LevelsUpdateFromTheTopAndAModalScreenMakesTheLowerOnesInactive)
{
    CUIObject* lower = Screen(1, "LOWER", 0, 0);
    new CProbe(2, lower, "LOWERCHILD", WHOLE);
    CUIObject* popup = Screen(3, "POPUP", 5, UI_SCREEN_MODAL);
    new CProbe(4, popup, "POPUPCHILD", WHOLE);
    CUIObject* top = Screen(5, "TOP", 9, 0);
    CProbe* first = new CProbe(6, top, "OLDER", WHOLE);
    new CProbe(7, first, "GRANDCHILD", WHOLE);
    new CProbe(8, top, "YOUNGER", WHOLE);
    Frame(40);
    const std::vector<std::string> expected = {
        "update YOUNGER active ticked", "update OLDER active ticked",
        "update GRANDCHILD active ticked", "update POPUPCHILD active ticked",
        "update LOWERCHILD inactive ticked"};
    EXPECT_EQ(gLog, expected);
}

TEST_F(UIUpdate, KeysGoToTheFocusThenHotkeysThenTheFirstUsableEditBox)
{
    CUIObject* lower = Screen(1, "LOWER", 0, 0);
    CProbe* lowerBox = new CProbe(2, lower, "LOWERBOX", WHOLE, eUITypeEditBox);
    CUIObject* popup = Screen(3, "POPUP", 4, UI_SCREEN_MODAL);
    CProbe* hidden = new CProbe(4, popup, "HIDDENBOX", WHOLE, eUITypeEditBox);
    hidden->mVisible = 0;
    CProbe* box = new CProbe(5, popup, "BOX", WHOLE, eUITypeEditBox);
    CProbe* hot = new CProbe(6, popup, "HOT", WHOLE);
    hot->mHotkey = 'H';
    // No focus: typing reaches the first enabled, visible edit box above the modal screen.
    EXPECT_TRUE(Send(WM_CHAR, 'a', 0));
    EXPECT_TRUE(Send(WM_KEYDOWN, 'H', 0));
    box->mEnabled = 0;
    EXPECT_FALSE(Send(WM_CHAR, 'b', 0)); // the modal screen stops the search
    box->mEnabled = 1;
    // A focused control that takes the key keeps it from everyone else.
    gUIManager->SetFocus(hot);
    EXPECT_TRUE(Send(WM_KEYDOWN, 'H', 0));
    // An edit box holding the focus gets keys before hotkeys, which it shadows.
    gUIManager->SetFocus(box);
    box->mTakesKeys = false;
    EXPECT_FALSE(Send(WM_KEYDOWN, 'H', 0));
    // Live input is ignored while a recording plays.
    EXPECT_FALSE(Send(WM_CHAR, 'c', 0, false));
    const std::vector<std::string> expected = {"key BOX 258 97", "hotkey HOT",    "gain HOT",
                                               "key HOT 256 72", "lose HOT",      "gain BOX",
                                               "key BOX 256 72", "key BOX 256 72"};
    EXPECT_EQ(gLog, expected);
    EXPECT_EQ(lowerBox->mFocused, 0);
}

TEST_F(UIUpdate, AHotkeyGoesToTheFirstShownEnabledControlOfItsKeyThenOfItsSecondKey)
{
    CUIObject* lower = Screen(1, "LOWER", 0, 0);
    CProbe* back = new CProbe(2, lower, "BACK", WHOLE);
    back->mHotkey = VK_ESCAPE;
    CUIObject* popup = Screen(3, "POPUP", 4, UI_SCREEN_MODAL);
    CProbe* ok = new CProbe(4, popup, "OK", WHOLE);
    ok->mHotkey = VK_RETURN;
    ok->mHotkey2 = VK_ESCAPE;
    CProbe* cancel = new CProbe(5, popup, "CANCEL", WHOLE);
    cancel->mHotkey = VK_ESCAPE;
    CProbe* box = new CProbe(6, popup, "BOX", WHOLE, eUITypeEditBox);
    box->mTakesKeys = false;
    // Escape: Cancel, whose first key it is, before OK, whose second it is; the modal popup
    // keeps it from the screen below.
    EXPECT_TRUE(Send(WM_KEYDOWN, VK_ESCAPE, 0));
    cancel->mVisible = 0;
    EXPECT_TRUE(Send(WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_TRUE(Send(WM_KEYDOWN, VK_RETURN, 0));
    ok->mEnabled = 0;
    EXPECT_FALSE(Send(WM_KEYDOWN, VK_RETURN, 0));
    ok->mEnabled = 1;
    // An edit box with the focus leaves Escape to the hotkeys, and nothing else.
    gUIManager->SetFocus(box);
    EXPECT_TRUE(Send(WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_FALSE(Send(WM_KEYDOWN, VK_RETURN, 0));
    gUIManager->HideScreenById(3);
    EXPECT_TRUE(Send(WM_KEYDOWN, VK_ESCAPE, 0));
    const std::vector<std::string> expected = {
        "hotkey CANCEL",  "hotkey OK", "hotkey OK",      "key BOX 256 13", "gain BOX",
        "key BOX 256 27", "hotkey OK", "key BOX 256 13", "key BOX 256 13", "hotkey BACK"};
    EXPECT_EQ(gLog, expected);
}

TEST_F(UIUpdate, TheMouseReachesTheFocusThenTheControlUnderThePoint)
{
    CUIObject* screen = Screen(1, "SCREEN", 0, 0);
    CProbe* left = new CProbe(2, screen, "LEFT", RECT{0, 0, 100, 100});
    CProbe* right = new CProbe(3, screen, "RIGHT", RECT{200, 0, 300, 100});
    right->mTakesMouse = false;
    EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, 10, 20));
    gUIManager->SetFocus(left);
    left->mTakesMouse = false;
    EXPECT_FALSE(Mouse(WM_LBUTTONUP, 250, 50)); // the focus first, then the control there
    // A click on empty space takes the focus away.
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 500, 500));
    EXPECT_EQ(gUIManager->mFocus, nullptr);
    const std::vector<std::string> expected = {"mouse LEFT 513 10,20",   "gain LEFT",
                                               "mouse LEFT 514 250,50",  "mouse RIGHT 514 250,50",
                                               "mouse LEFT 513 500,500", "lose LEFT"};
    EXPECT_EQ(gLog, expected);
}

TEST_F(UIUpdate, HoverFollowsTheMouseAndAModalScreenHidesTheLowerOnes)
{
    CUIObject* lower = Screen(1, "LOWER", 0, 0);
    CProbe* button = new CProbe(2, lower, "BUTTON", RECT{0, 0, 100, 100});
    button->mCursor = 35;        // masked to 3
    button->mTakesMouse = false; // a control that takes the move keeps the hover as it was
    gMousePos->x = 50;
    gMousePos->y = 50;
    Mouse(WM_MOUSEMOVE, 50, 50);
    EXPECT_EQ(gUIManager->mHover, button);
    Frame(40);
    EXPECT_EQ(gUIManager->mCursor, 3);
    Mouse(WM_MOUSEMOVE, 500, 500);
    EXPECT_EQ(gUIManager->mHover, nullptr);
    CUIObject* popup = Screen(3, "POPUP", 4, UI_SCREEN_MODAL);
    const RECT box{400, 400, 600, 600};
    popup->SetRect(&box);
    Mouse(WM_MOUSEMOVE, 50, 50);
    EXPECT_EQ(gUIManager->mHover, nullptr);
    Frame(40);
    EXPECT_EQ(gUIManager->mCursor, 0);
    const std::vector<std::string> expected = {"enter BUTTON", "leave BUTTON"};
    std::vector<std::string> hovers;
    for (const std::string& line : gLog)
    {
        if (line.rfind("enter", 0) == 0 || line.rfind("leave", 0) == 0)
        {
            hovers.push_back(line);
        }
    }
    EXPECT_EQ(hovers, expected);
}

TEST_F(UIUpdate, ATopStripDragStartsPastFivePixelsAndLosesNone)
{
    CUIObject* screen = Screen(1, "SCREEN", 0, 0);
    CProbe* window = new CProbe(2, screen, "WINDOW", RECT{100, 100, 300, 300});
    window->mDragStrip = 20;
    CProbe* inner = new CProbe(3, window, "INNER", RECT{150, 150, 160, 160});
    inner->mSelectable = false;
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 150, 105));
    EXPECT_EQ(gUIManager->mDragState, eUIDragArmed);
    Mouse(WM_MOUSEMOVE, 154, 105);
    EXPECT_EQ(window->mRect.left, 100);
    Mouse(WM_MOUSEMOVE, 156, 105);
    EXPECT_EQ(gUIManager->mDragState, eUIDragRunning);
    EXPECT_EQ(window->mRect.left, 100); // the start moves nothing yet
    Mouse(WM_MOUSEMOVE, 156, 106);
    EXPECT_EQ(window->mRect.left, 106);
    EXPECT_EQ(window->mRect.top, 101);
    EXPECT_EQ(inner->mRect.left, 156);
    Mouse(WM_LBUTTONUP, 156, 106);
    EXPECT_EQ(gUIManager->mDragState, eUIDragIdle);
    EXPECT_EQ(gUIManager->mFocus, nullptr);
    // The press never reached the control: the strip takes it.
    for (const std::string& line : gLog)
    {
        EXPECT_NE(line.rfind("mouse WINDOW 513", 0), 0u) << line;
    }
}

TEST_F(UIUpdate, ACornerDragResizesTheControlAndItsDescendants)
{
    CUIObject* screen = Screen(1, "SCREEN", 0, 0);
    CProbe* window = new CProbe(2, screen, "WINDOW", RECT{100, 100, 300, 300});
    window->mDragStrip = 20;
    CProbe* inner = new CProbe(3, window, "INNER", RECT{150, 150, 160, 160});
    inner->mSelectable = false;
    Mouse(WM_LBUTTONDOWN, 295, 295);
    EXPECT_EQ(gUIManager->mResizeDrag, 1);
    Mouse(WM_MOUSEMOVE, 315, 305); // past the threshold: the drag starts
    Mouse(WM_LBUTTONUP, 315, 305); // the release measures from the press
    EXPECT_EQ(window->mRect.right, 320);
    EXPECT_EQ(window->mRect.bottom, 310);
    EXPECT_EQ(window->mRect.left, 100);
    EXPECT_EQ(inner->mRect.right, 180);
    EXPECT_EQ(inner->mRect.bottom, 170);
    // Any other mouse message ends an armed drag at once.
    Mouse(WM_LBUTTONDOWN, 150, 105);
    ASSERT_EQ(gUIManager->mDragState, eUIDragArmed);
    Mouse(WM_RBUTTONDOWN, 150, 105);
    EXPECT_EQ(gUIManager->mDragState, eUIDragIdle);
}

TEST_F(UIUpdate, AFadeTransitionSwallowsEveryMessage)
{
    CUIObject* screen = Screen(1, "SCREEN", 0, 0);
    new CProbe(2, screen, "BUTTON", WHOLE, eUITypeEditBox);
    gUIManager->StartTransition();
    EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, 10, 10));
    EXPECT_TRUE(Send(WM_CHAR, 'x', 0));
    EXPECT_TRUE(gLog.empty());
    for (int tick = 0; tick < 10; ++tick)
    {
        Frame(40);
    }
    EXPECT_EQ(gUIManager->mTransition, UI_NO_TRANSITION);
    gLog.clear();
    EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, 10, 10));
    EXPECT_FALSE(gLog.empty());
}
