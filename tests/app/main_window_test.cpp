// The main window procedure: the key table rules (press and release in one frame, keys the UI
// swallowed, AltGr, Home and the console), the mouse state with the full-screen cursor clamp,
// the active flag, and the real window closing on Alt+F4 into the quit message.
#include "app/main_window.h"
#include "common/test_support.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/d3d9/d3d9_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
bool gSwallowKeys = false;
std::vector<bool> gConsoleCalls;

bool SwallowingUI(HWND, UINT, WPARAM, LPARAM, bool acceptInput)
{
    EXPECT_TRUE(acceptInput);
    return gSwallowKeys;
}

void RecordConsole(bool show)
{
    gConsoleCalls.push_back(show);
}

std::string gLogged;
void CaptureLog(const char* text)
{
    gLogged += text;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetKeyTable();
        gSwallowKeys = false;
        gConsoleCalls.clear();
        gUIMessageHandler = SwallowingUI;
        gConsoleScreenHook = nullptr;
        gConsoleShown = 0;
        gDebugMode = 0;
        gWindowed = 1;
        gAppActive = 1;
        gScreenWidth = 1024;
        gScreenHeight = 768;
        gMousePos = &mMouse;
        gMouseLeftDown = 0;
        gMouseRightDown = 0;
    }
    void TearDown() override
    {
        gUIMessageHandler = nullptr;
        gConsoleScreenHook = nullptr;
        gMousePos = nullptr;
        gDebugMode = 0;
        gWindowed = 1;
        gAppActive = 1;
        ResetKeyTable();
    }

    static LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        return MainWndProc(nullptr, message, wParam, lParam);
    }

    TMousePos mMouse{0, 0};
};

TEST_F(MainWindowTest, PressAndReleaseInOneFrameLeavesThePressUntilTheFrameEnds)
{
    Send(WM_KEYDOWN, 'Q');
    EXPECT_EQ(gKeys[u8('Q')].down, 1);
    EXPECT_EQ(gKeys[u8('Q')].pressed, 1);
    Send(WM_KEYUP, 'Q');
    EXPECT_EQ(gKeys[u8('Q')].down, 0);
    EXPECT_EQ(gKeys[u8('Q')].pressed, 1);
    ClearKeyPresses();
    EXPECT_EQ(gKeys[u8('Q')].pressed, 0);
}

TEST_F(MainWindowTest, ASwallowedKeyDownSetsNothingButItsKeyUpStillClears)
{
    Send(WM_KEYDOWN, 'A');
    ClearKeyPresses();
    gSwallowKeys = true;
    Send(WM_KEYDOWN, 'B');
    EXPECT_EQ(gKeys[u8('B')].down, 0);
    EXPECT_EQ(gKeys[u8('B')].pressed, 0);
    Send(WM_KEYUP, 'A');
    EXPECT_EQ(gKeys[u8('A')].down, 0) << "a swallowed key-up clears down too";
}

TEST_F(MainWindowTest, AltGrDropsTheControlThatComesWithIt)
{
    struct TCase
    {
        bool mSwallowed;
        u8 mMenuDown;
        u8 mControlPressed;
    };
    const TCase cases[] = {{false, 1, 0}, {true, 0, 1}};
    for (const TCase& c : cases)
    {
        ResetKeyTable();
        gSwallowKeys = false;
        Send(WM_KEYDOWN, VK_CONTROL, MAKELPARAM(1, 0x1D));
        gSwallowKeys = c.mSwallowed;
        Send(WM_KEYDOWN, VK_MENU, MAKELPARAM(1, 0x38) | KF_EXTENDED_BIT);
        EXPECT_EQ(gKeys[VK_CONTROL].down, 0) << "swallowed " << c.mSwallowed;
        EXPECT_EQ(gKeys[VK_CONTROL].pressed, c.mControlPressed) << "swallowed " << c.mSwallowed;
        EXPECT_EQ(gKeys[VK_MENU].down, c.mMenuDown) << "swallowed " << c.mSwallowed;
        gSwallowKeys = false;
        Send(WM_KEYDOWN, 'Q');
        EXPECT_EQ(gKeys[u8('Q')].down, 1);
        EXPECT_EQ(gKeys[VK_CONTROL].down, 0) << "AltGr+Q is no Control+Q";
    }
}

TEST_F(MainWindowTest, TheLeftAltKeepsControl)
{
    Send(WM_KEYDOWN, VK_CONTROL);
    Send(WM_KEYDOWN, VK_MENU, MAKELPARAM(1, 0x38));
    EXPECT_EQ(gKeys[VK_CONTROL].down, 1);
    EXPECT_EQ(gKeys[VK_MENU].down, 1);
}

TEST_F(MainWindowTest, HomeTogglesTheConsoleOnlyInDebugMode)
{
    gConsoleScreenHook = RecordConsole;
    Send(WM_KEYDOWN, VK_HOME);
    Send(WM_KEYUP, VK_HOME);
    EXPECT_EQ(gConsoleShown, 1);
    EXPECT_TRUE(gConsoleCalls.empty()) << "outside debug mode only the flag flips";
    EXPECT_EQ(gKeys[VK_HOME].down, 1) << "the release of Home leaves its down flag";

    gDebugMode = 1;
    Send(WM_KEYUP, VK_HOME);
    Send(WM_KEYUP, VK_HOME);
    EXPECT_EQ(gConsoleCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(gConsoleShown, 1);
}

TEST_F(MainWindowTest, KeyCodesOf256AndAboveAreIgnored)
{
    TKeyState before[KEY_TABLE_SIZE];
    memcpy(before, gKeys, sizeof(before));
    Send(WM_KEYDOWN, 256);
    Send(WM_KEYDOWN, 0x10000 + 'Q');
    Send(WM_KEYUP, 300);
    EXPECT_EQ(memcmp(before, gKeys, sizeof(before)), 0);
}

TEST_F(MainWindowTest, CharactersAndCreateAnswerZero)
{
    EXPECT_EQ(Send(WM_CHAR, 'q'), 0);
    EXPECT_EQ(Send(WM_CREATE, 0), 0);
    EXPECT_EQ(Send(WM_ERASEBKGND, 0), 1);
}

TEST_F(MainWindowTest, MouseButtonsAndPosition)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    Send(WM_RBUTTONDOWN, MK_RBUTTON);
    EXPECT_EQ(gMouseLeftDown, 1);
    EXPECT_EQ(gMouseRightDown, 1);
    Send(WM_LBUTTONUP, 0);
    Send(WM_RBUTTONUP, 0);
    EXPECT_EQ(gMouseLeftDown, 0);
    EXPECT_EQ(gMouseRightDown, 0);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(-3, 700));
    EXPECT_EQ(mMouse.x, -3) << "the halves of lParam are signed";
    EXPECT_EQ(mMouse.y, 700);
}

TEST_F(MainWindowTest, TheCursorIsClampedOnlyInFullScreenWhileActive)
{
    struct TCase
    {
        u8 mWindowed;
        u8 mActive;
        int mX, mY;
        POINT mExpected;
    };
    const POINT untouched{500, 400};
    const TCase cases[] = {
        {0, 1, -20, 300, {0, 300}},  {0, 1, 1024, 768, {1023, 767}}, {0, 1, 10, -1, {10, 0}},
        {0, 1, 100, 100, untouched}, {1, 1, -20, 300, untouched},    {0, 0, -20, 300, untouched},
    };
    for (const TCase& c : cases)
    {
        gWindowed = c.mWindowed;
        gAppActive = c.mActive;
        SetCursorPos(untouched.x, untouched.y);
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(c.mX, c.mY));
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, c.mExpected.x)
            << c.mX << "," << c.mY << " windowed " << int(c.mWindowed);
        EXPECT_EQ(cursor.y, c.mExpected.y)
            << c.mX << "," << c.mY << " windowed " << int(c.mWindowed);
    }
}

TEST_F(MainWindowTest, FocusMakesTheGameActiveOnlyInFullScreen)
{
    gWindowed = 0;
    Send(WM_KILLFOCUS, 0);
    EXPECT_EQ(gAppActive, 0);
    Send(WM_SETFOCUS, 0);
    EXPECT_EQ(gAppActive, 1);
    gWindowed = 1;
    Send(WM_KILLFOCUS, 0);
    EXPECT_EQ(gAppActive, 1) << "in a window the game stays active";
}

TEST_F(MainWindowTest, AltF4ClosesTheWindowAndEndsTheLoop)
{
    gUIMessageHandler = nullptr;
    RegisterWindowClasses(nullptr, true);
    HWND window = CreateMainWindow(nullptr, true);
    ASSERT_NE(window, nullptr);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) && message.message != WM_QUIT)
    {
    }
    SendMessageA(window, WM_SYSKEYDOWN, VK_F4, MAKELPARAM(1, 0x3E) | KF_ALTDOWN_BIT);
    EXPECT_FALSE(IsWindow(window));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    UnregisterWindowClasses(nullptr, true);
    EXPECT_EQ(FindWindowA(MAIN_WINDOW_CLASS, nullptr), nullptr);
}

TEST_F(MainWindowTest, PaintValidatesTheUpdateRegion)
{
    gUIMessageHandler = nullptr;
    RegisterWindowClasses(nullptr, false);
    HWND window = CreateMainWindow(nullptr, false);
    ASSERT_NE(window, nullptr);
    InvalidateRect(window, nullptr, FALSE);
    ASSERT_TRUE(GetUpdateRect(window, nullptr, FALSE));
    SendMessageA(window, WM_PAINT, 0, 0);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
    DestroyWindow(window);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    UnregisterWindowClasses(nullptr, false);
}

TEST_F(MainWindowTest, TheWindowIsTopmostAtItsOwnSizeInFullScreen)
{
    gUIMessageHandler = nullptr;
    gWindowed = 0;
    gScreenWidth = 640;
    gScreenHeight = 480;
    RegisterWindowClasses(nullptr, false);
    HWND window = CreateMainWindow(nullptr, false);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    DestroyWindow(window);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    UnregisterWindowClasses(nullptr, false);
}
TEST_F(MainWindowTest, AFullScreenSizeThatIsNoDisplayModeFallsBackToTheDefault)
{
    struct TCase
    {
        u8 mWindowed;
        s32 mWidth, mHeight;
        s32 mExpectedWidth, mExpectedHeight;
    };
    const TCase cases[] = {
        {0, 800, 600, 800, 600},     {0, 0, 768, 1024, 768},    {0, 1280, -5, 1024, 768},
        {0, -1, -1, 1024, 768},      {0, 1000, 700, 1024, 768}, {1, 1000, 700, 1000, 700},
        {1, 1920, 1080, 1920, 1080},
    };
    D3D9ResetConfig();
    gErrorLogWriter = CaptureLog;
    for (const TCase& c : cases)
    {
        gLogged.clear();
        gWindowed = c.mWindowed;
        gScreenWidth = c.mWidth;
        gScreenHeight = c.mHeight;
        CheckFullScreenSize();
        EXPECT_EQ(gScreenWidth, c.mExpectedWidth) << c.mWidth << " x " << c.mHeight;
        EXPECT_EQ(gScreenHeight, c.mExpectedHeight) << c.mWidth << " x " << c.mHeight;
        const bool fellBack = c.mExpectedWidth != c.mWidth || c.mExpectedHeight != c.mHeight;
        EXPECT_EQ(gLogged.find("WARNING") != std::string::npos, fellBack) << gLogged;
        if (fellBack)
        {
            EXPECT_NE(gLogged.find(std::to_string(c.mWidth) + " x " + std::to_string(c.mHeight)),
                      std::string::npos)
                << gLogged;
        }
    }
    gErrorLogWriter = nullptr;
}

TEST_F(MainWindowTest, AFullScreenWindowIsMadeAtTheCheckedSize)
{
    gUIMessageHandler = nullptr;
    gWindowed = 0;
    gScreenWidth = 0;
    gScreenHeight = 0;
    D3D9ResetConfig();
    RegisterWindowClasses(nullptr, false);
    HWND window = CreateMainWindow(nullptr, false);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, DEFAULT_SCREEN_WIDTH);
    EXPECT_EQ(client.bottom, DEFAULT_SCREEN_HEIGHT);
    // The cursor clamp works on the size the window has.
    SetCursorPos(500, 400);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(-20, 900));
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 0);
    EXPECT_EQ(cursor.y, DEFAULT_SCREEN_HEIGHT - 1);
    DestroyWindow(window);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    UnregisterWindowClasses(nullptr, false);
}
} // namespace
