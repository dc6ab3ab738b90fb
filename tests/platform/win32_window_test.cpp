// The window stand-in: SDL events injected under the offscreen driver come out of the message
// queue as the exact Win32 messages, and windows, painting, capture, the cursor, the quit
// message and termination signals behave as the game's start-up and main loop expect.
#include "common/test_support.h"
#include "platform/win32/win32.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Pushes hand-made SDL events into SDL's queue, reads them back through PeekMessageA and compares
// the resulting Win32 messages with exact expected values. Messages reach the tests by two paths:
// queued ones are collected by Drain, and those sent or dispatched to the window land in gSent
// through RecordingProc. The fixture makes a fresh class and window for each of its tests and
// empties both paths first, so that only the test's own messages are seen. The later tests without
// the fixture register their own classes and remove them again.
constexpr const char* TEST_CLASS = "WINTEST";

struct TSeen
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const TSeen& other) const
    {
        return message == other.message && wParam == other.wParam && lParam == other.lParam;
    }
};

// Lets a failed comparison print messages as hex. The longest text is 52 characters, with a
// message of eight digits and two values of sixteen, so 80 bytes are enough.
std::ostream& operator<<(std::ostream& out, const TSeen& seen)
{
    char text[80];
    snprintf(text, sizeof(text), "{0x%04X, 0x%llX, 0x%llX}", seen.message,
             static_cast<unsigned long long>(seen.wParam),
             static_cast<unsigned long long>(seen.lParam));
    return out << text;
}

std::vector<TSeen> gSent;
// What RecordingProc answers to WM_CREATE. 0 lets the window be made and -1 refuses it, so SetUp
// resets it before it creates a window.
LRESULT gCreateResult = 0;

// Records before it handles, so a message that causes another one stands ahead of it in gSent:
// WM_CLOSE comes before the WM_DESTROY it leads to. Messages that are only taken from the queue
// and never dispatched do not show up here.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gSent.push_back({message, wParam, lParam});
    if (message == WM_CREATE)
    {
        return gCreateResult;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSent.clear();
        gCreateResult = 0;
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = TEST_CLASS;
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        mWindow = CreateWindowExA(0, TEST_CLASS, "test", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        // Creating the window leaves messages in the queue and in gSent. Both are emptied so that
        // tests can compare complete lists.
        Drain();
        gSent.clear();
    }

    void TearDown() override
    {
        Drain();
        // A test may already have destroyed the window. One that is left must go before the class,
        // because a class that still has windows cannot be unregistered.
        if (IsWindow(mWindow))
        {
            DestroyWindow(mWindow);
        }
        EXPECT_TRUE(UnregisterClassA(TEST_CLASS, nullptr));
    }

    // Every message waiting now, without paint messages.
    std::vector<TSeen> Drain()
    {
        std::vector<TSeen> seen;
        MSG message;
        // A paint message comes back for as long as part of the window is invalid, and nothing in
        // the loop paints, so without this call the loop would not end.
        ValidateRect(mWindow, nullptr);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            seen.push_back({message.message, message.wParam, message.lParam});
        }
        return seen;
    }

    Uint32 Id() const { return SDL_GetWindowID(GetSDLWindow(mWindow)); }

    HWND mWindow = nullptr;
};

// An SDL event of the test's table.
struct TEventSpec
{
    enum eKind
    {
        eKey,
        eText,
        eMotion,
        eButton,
        eWheel,
        eWindow,
        eQuit
    } kind;
    // Tells press from release for keys and buttons, which share one kind each.
    Uint32 type;
    int a; // scan code, x, button, wheel notches or window event
    int b; // key symbol, y
    int c; // modifiers, x
    int d; // repeat, y
    const char* text;
};

// Scan code and symbol are given apart because a layout can make them differ. The Q position with
// the symbol 'a' is expected as virtual key 'A' with scan code 0x10, the physical Q key.
TEventSpec KeyDown(SDL_Scancode scancode, SDL_Keycode sym, int mod = 0, int repeat = 0)
{
    return {TEventSpec::eKey, SDL_KEYDOWN, scancode, sym, mod, repeat, nullptr};
}
// The modifiers are those left after the release, hence 0 by default. Alt released right after its
// own press is expected as WM_SYSKEYUP, but as a plain WM_KEYUP when F4 was pressed in between.
TEventSpec KeyUp(SDL_Scancode scancode, SDL_Keycode sym, int mod = 0)
{
    return {TEventSpec::eKey, SDL_KEYUP, scancode, sym, mod, 0, nullptr};
}
// Takes UTF-8. The table's text "e", euro sign and emoji gives four WM_CHAR messages, because the
// emoji lies beyond 16 bits and is split into the pair 0xD83D and 0xDE00.
TEventSpec Text(const char* text)
{
    return {TEventSpec::eText, SDL_TEXTINPUT, 0, 0, 0, 0, text};
}
// Expected in lParam with y in the high half and x in the low half, both as signed 16-bit values:
// (-5, 300) becomes 0x012CFFFB, where 0xFFFB is -5 and 0x012C is 300.
TEventSpec Motion(int x, int y)
{
    return {TEventSpec::eMotion, SDL_MOUSEMOTION, x, y, 0, 0, nullptr};
}
// The point goes into c and d, since a already holds the button. The flags expected in wParam
// describe the state after the event, so a release no longer carries its own button but still
// carries another that is held.
TEventSpec Button(Uint32 type, int button, int x, int y)
{
    return {TEventSpec::eButton, type, button, 0, x, y, nullptr};
}
// One notch is worth 120 in the high half of wParam: 1 gives 0x0078, and -2 gives -240, which is
// 0xFF10. The event has no position, so the expected point is that of the last movement.
TEventSpec Wheel(int notches)
{
    return {TEventSpec::eWheel, SDL_MOUSEWHEEL, notches, 0, 0, 0, nullptr};
}
// One focus event is expected as three messages. Their order differs: WM_ACTIVATEAPP comes first
// when focus is gained and second, after WM_ACTIVATE, when it is lost.
TEventSpec Window(int event)
{
    return {TEventSpec::eWindow, SDL_WINDOWEVENT, event, 0, 0, 0, nullptr};
}
// Carries no window. When it follows the close event of a window, the two together must give a
// single WM_CLOSE.
TEventSpec Quit()
{
    return {TEventSpec::eQuit, SDL_QUIT, 0, 0, 0, 0, nullptr};
}

// Only queues the event; its translation shows when the test reads messages. The window id decides
// which window gets it and is not used for a quit event.
void Push(const TEventSpec& spec, Uint32 windowId)
{
    SDL_Event event{};
    event.type = spec.type;
    switch (spec.kind)
    {
    case TEventSpec::eKey:
        event.key.windowID = windowId;
        event.key.state = spec.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = static_cast<Uint8>(spec.d);
        event.key.keysym.scancode = static_cast<SDL_Scancode>(spec.a);
        event.key.keysym.sym = spec.b;
        event.key.keysym.mod = static_cast<Uint16>(spec.c);
        break;
    case TEventSpec::eText:
        event.text.windowID = windowId;
        // SDL's text field has a fixed size, so longer text would be cut, still with its
        // terminator.
        snprintf(event.text.text, sizeof(event.text.text), "%s", spec.text);
        break;
    case TEventSpec::eMotion:
        event.motion.windowID = windowId;
        event.motion.x = spec.a;
        event.motion.y = spec.b;
        break;
    case TEventSpec::eButton:
        event.button.windowID = windowId;
        event.button.button = static_cast<Uint8>(spec.a);
        event.button.state = spec.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = spec.c;
        event.button.y = spec.d;
        break;
    case TEventSpec::eWheel:
        event.wheel.windowID = windowId;
        event.wheel.y = spec.a;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case TEventSpec::eWindow:
        event.window.windowID = windowId;
        event.window.event = static_cast<Uint8>(spec.a);
        break;
    case TEventSpec::eQuit:
        break;
    }
    // SDL_PushEvent gives 1 only when the event was queued. A failure here leaves just this
    // function and marks the test as failed, but the test itself runs on.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

struct TTranslationCase
{
    const char* name;
    std::vector<TEventSpec> events;
    std::vector<TSeen> expected;
};

// A release says in lParam that the key was down before and is now going up. The cases add this to
// the scan code and the repeat count.
const LPARAM UP = KF_UP_BIT | KF_REPEAT_BIT;

// In a key's lParam the low 16 bits are the repeat count, the next 8 the scan code, then come
// 0x01000000 for an extended key, 0x20000000 for alt held and 0x40000000 for a key that was
// already down. So 0x401E0001 is an auto-repeat of scan code 0x1E, and 0x21380001 is the extended
// alt key going down. All cases run in one window, one after the other, so a case must release
// every key and button it presses, or the next one starts with them held.
const std::vector<TTranslationCase> TRANSLATION_CASES = {
    {"letter down, repeat and up",
     {KeyDown(SDL_SCANCODE_A, 'a'), KeyDown(SDL_SCANCODE_A, 'a', 0, 1), KeyUp(SDL_SCANCODE_A, 'a')},
     {{WM_KEYDOWN, 'A', 0x001E0001},
      {WM_KEYDOWN, 'A', 0x401E0001},
      {WM_KEYUP, 'A', UP | 0x001E0001}}},
    {"letters follow the layout, the scan code stays physical",
     {KeyDown(SDL_SCANCODE_Q, 'a'), KeyUp(SDL_SCANCODE_Q, 'a')},
     {{WM_KEYDOWN, 'A', 0x00100001}, {WM_KEYUP, 'A', UP | 0x00100001}}},
    {"cursor key is extended",
     {KeyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT), KeyUp(SDL_SCANCODE_RIGHT, SDLK_RIGHT)},
     {{WM_KEYDOWN, VK_RIGHT, 0x014D0001}, {WM_KEYUP, VK_RIGHT, UP | 0x014D0001}}},
    {"right control is extended control",
     {KeyDown(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL), KeyUp(SDL_SCANCODE_RCTRL, SDLK_RCTRL)},
     {{WM_KEYDOWN, VK_CONTROL, 0x011D0001}, {WM_KEYUP, VK_CONTROL, UP | 0x011D0001}}},
    {"alt alone is a system key",
     {KeyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), KeyUp(SDL_SCANCODE_LALT, SDLK_LALT)},
     {{WM_SYSKEYDOWN, VK_MENU, 0x20380001}, {WM_SYSKEYUP, VK_MENU, UP | 0x00380001}}},
    {"alt+F4, then alt released as a plain key",
     {KeyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
      KeyDown(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), KeyUp(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
      KeyUp(SDL_SCANCODE_LALT, SDLK_LALT)},
     {{WM_SYSKEYDOWN, VK_MENU, 0x20380001},
      {WM_SYSKEYDOWN, VK_F4, 0x203E0001},
      {WM_SYSKEYUP, VK_F4, UP | 0x203E0001},
      {WM_KEYUP, VK_MENU, UP | 0x00380001}}},
    {"right alt without AltGr is extended system alt",
     {KeyDown(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT), KeyUp(SDL_SCANCODE_RALT, SDLK_RALT)},
     {{WM_SYSKEYDOWN, VK_MENU, 0x21380001}, {WM_SYSKEYUP, VK_MENU, UP | 0x01380001}}},
    {"AltGr+Q comes with a control press, as on Windows",
     {KeyDown(SDL_SCANCODE_RALT, SDLK_MODE, KMOD_MODE), KeyDown(SDL_SCANCODE_Q, 'q', KMOD_MODE),
      Text("@"), KeyUp(SDL_SCANCODE_Q, 'q', KMOD_MODE), KeyUp(SDL_SCANCODE_RALT, SDLK_MODE)},
     {{WM_KEYDOWN, VK_CONTROL, 0x001D0001},
      {WM_KEYDOWN, VK_MENU, 0x21380001},
      {WM_KEYDOWN, 'Q', 0x20100001},
      {WM_CHAR, '@', 0x20100001},
      {WM_KEYUP, 'Q', UP | 0x20100001},
      {WM_KEYUP, VK_CONTROL, UP | 0x001D0001},
      {WM_KEYUP, VK_MENU, UP | 0x01380001}}},
    {"F10 is a system key",
     {KeyDown(SDL_SCANCODE_F10, SDLK_F10), KeyUp(SDL_SCANCODE_F10, SDLK_F10)},
     {{WM_SYSKEYDOWN, VK_F10, 0x00440001}, {WM_SYSKEYUP, VK_F10, UP | 0x00440001}}},
    {"keypad digit with and without num lock",
     {KeyDown(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM),
      KeyUp(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), KeyDown(SDL_SCANCODE_KP_7, SDLK_KP_7),
      KeyUp(SDL_SCANCODE_KP_7, SDLK_KP_7)},
     {{WM_KEYDOWN, VK_NUMPAD0 + 7, 0x00470001},
      {WM_KEYUP, VK_NUMPAD0 + 7, UP | 0x00470001},
      {WM_KEYDOWN, VK_HOME, 0x00470001},
      {WM_KEYUP, VK_HOME, UP | 0x00470001}}},
    {"text is one WM_CHAR per UTF-16 unit with the key's lParam",
     {KeyDown(SDL_SCANCODE_E, 'e'), Text("e\xE2\x82\xAC\xF0\x9F\x98\x80"),
      KeyUp(SDL_SCANCODE_E, 'e')},
     {{WM_KEYDOWN, 'E', 0x00120001},
      {WM_CHAR, 'e', 0x00120001},
      {WM_CHAR, 0x20AC, 0x00120001},
      {WM_CHAR, 0xD83D, 0x00120001},
      {WM_CHAR, 0xDE00, 0x00120001},
      {WM_KEYUP, 'E', UP | 0x00120001}}},
    {"mouse movement in client coordinates, negative ones as signed halves",
     {Motion(10, 20), Motion(-5, 300)},
     {{WM_MOUSEMOVE, 0, 0x0014000A}, {WM_MOUSEMOVE, 0, 0x012CFFFB}}},
    {"buttons carry the flags after the change; no double clicks",
     {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4),
      Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4),
      Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 4),
      Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 3, 4),
      Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4),
      Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 4),
      Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 3, 4),
      Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 3, 4)},
     {{WM_LBUTTONDOWN, MK_LBUTTON, 0x00040003},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0x00040003},
      {WM_LBUTTONUP, MK_RBUTTON, 0x00040003},
      {WM_RBUTTONUP, 0, 0x00040003},
      {WM_LBUTTONDOWN, MK_LBUTTON, 0x00040003},
      {WM_LBUTTONUP, 0, 0x00040003},
      {WM_XBUTTONDOWN, 0x00010000 | MK_XBUTTON1, 0x00040003},
      {WM_XBUTTONUP, 0x00010000, 0x00040003}}},
    {"mouse button with shift held",
     {KeyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
      Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2),
      Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2), KeyUp(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)},
     {{WM_KEYDOWN, VK_SHIFT, 0x002A0001},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 0x00020001},
      {WM_LBUTTONUP, MK_SHIFT, 0x00020001},
      {WM_KEYUP, VK_SHIFT, UP | 0x002A0001}}},
    {"wheel notches of 120 at the cursor's screen point",
     {Motion(7, 9), Wheel(1), Wheel(-2)},
     {{WM_MOUSEMOVE, 0, 0x00090007},
      {WM_MOUSEWHEEL, 0x00780000, 0x00090007},
      {WM_MOUSEWHEEL, 0xFF100000, 0x00090007}}},
    {"focus gained and lost",
     {Window(SDL_WINDOWEVENT_FOCUS_GAINED), Window(SDL_WINDOWEVENT_FOCUS_LOST)},
     {{WM_ACTIVATEAPP, TRUE, 0},
      {WM_ACTIVATE, WA_ACTIVE, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_ACTIVATEAPP, FALSE, 0},
      {WM_KILLFOCUS, 0, 0}}},
    {"a closed window and the quit that follows make one WM_CLOSE",
     {Window(SDL_WINDOWEVENT_CLOSE), Quit()},
     {{WM_CLOSE, 0, 0}}},
};

TEST_F(WindowTest, SdlEventsBecomeTheExactWin32Messages)
{
    for (const TTranslationCase& entry : TRANSLATION_CASES)
    {
        SCOPED_TRACE(entry.name);
        for (const TEventSpec& event : entry.events)
        {
            Push(event, Id());
        }
        // Events and messages need not match one to one. The AltGr press, for example, is one
        // event but gives a control press followed by an alt press. The comparison covers the
        // whole queue, so an extra message fails as well as a missing one.
        EXPECT_EQ(Drain(), entry.expected);
    }
}

TEST_F(WindowTest, EventsOfUnknownWindowsAreDropped)
{
    // An id no window has, and below it id 0, which SDL uses for no window. Neither event may
    // reach the test window.
    Push(KeyDown(SDL_SCANCODE_A, 'a'), Id() + 1000);
    Push(Motion(1, 1), 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, TranslateMessageMakesControlCharactersBeforeLaterInput)
{
    Push(KeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), Id());
    Push(KeyUp(SDL_SCANCODE_RETURN, SDLK_RETURN), Id());
    std::vector<TSeen> seen;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        // Paint messages keep coming until the window is validated, so merely skipping them would
        // loop forever.
        if (message.message == WM_PAINT)
        {
            ValidateRect(mWindow, nullptr);
            continue;
        }
        seen.push_back({message.message, message.wParam, message.lParam});
        // Both key events were queued beforehand and there is no SDL text event, so the WM_CHAR
        // can only come from this call. It has to overtake the waiting key release.
        TranslateMessage(&message);
    }
    std::vector<TSeen> expected = {{WM_KEYDOWN, VK_RETURN, 0x001C0001},
                                   {WM_CHAR, 0x0D, 0x001C0001},
                                   {WM_KEYUP, VK_RETURN, UP | 0x001C0001}};
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, KeyStateFollowsTheKeyMessages)
{
    Push(KeyDown(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), Id());
    // The messages are read first, because GetKeyState reflects the key messages already taken
    // from the queue.
    Drain();
    // The bit 0x8000 is set while the key is down.
    EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
    Push(KeyUp(SDL_SCANCODE_LCTRL, SDLK_LCTRL), Id());
    Drain();
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesAndEndsGetMessage)
{
    constexpr UINT WM_APP_TEST = 0x8001;
    // Requested before the other message is posted but delivered after it: quitting is held back
    // until no posted message is left.
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageA(mWindow, WM_APP_TEST, 1, 2));
    MSG message;
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_APP_TEST);
    // Looking without removing must leave the quit message for GetMessageA, which returns it with
    // the exit code in wParam and gives FALSE to end a message loop.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(WindowTest, PaintComesLastUntilValidated)
{
    ShowWindow(mWindow, SW_SHOW);
    // Posted after the window became invalid, yet read first, since painting waits until no other
    // message is left.
    PostMessageA(mWindow, WM_NULL, 0, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_NULL);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_TRUE(GetUpdateRect(mWindow, nullptr, FALSE));
    // RecordingProc hands the paint message to DefWindowProcA, and that validates the window. This
    // is why no further paint message follows.
    DispatchMessageA(&message);
    EXPECT_FALSE(GetUpdateRect(mWindow, nullptr, FALSE));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    InvalidateRect(mWindow, nullptr, FALSE);
    gSent.clear();
    // Sends the paint message straight to the window procedure, so it is in gSent without any read
    // from the queue.
    UpdateWindow(mWindow);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].message, WM_PAINT);
}

TEST_F(WindowTest, CloseDestroysAndTheWindowOutlivesItsHandleUntilUnregistered)
{
    // Left waiting on purpose, to show that destroying the window also drops what was posted to
    // it.
    PostMessageA(mWindow, 0x8002, 0, 0);
    gSent.clear();
    // RecordingProc passes the message on, and the default handling destroys the window before
    // this call returns.
    EXPECT_EQ(SendMessageA(mWindow, WM_CLOSE, 0, 0), 0);
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(mWindow));
    EXPECT_TRUE(Drain().empty()) << "messages of a destroyed window are dropped";
    EXPECT_NE(GetSDLWindow(mWindow), nullptr) << "the render device may still use it";
    EXPECT_EQ(FindWindowA(TEST_CLASS, nullptr), nullptr);
}

TEST_F(WindowTest, ClassesWithWindowsStayAndCreateCanRefuse)
{
    EXPECT_FALSE(UnregisterClassA(TEST_CLASS, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    // The class was registered in upper case, so the lookup by class name ignores case.
    EXPECT_EQ(FindWindowA("wintest", "test"), mWindow);

    // WM_CREATE is now answered with -1, so creation must fail. The refused window may not count
    // as one of the class either, or the unregistering in TearDown would fail.
    gCreateResult = -1;
    EXPECT_EQ(CreateWindowExA(0, TEST_CLASS, "refused", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NOSUCHCLASS", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

TEST_F(WindowTest, FullScreenPopupTakesItsOwnSize)
{
    // A topmost popup is expected to become an SDL full-screen window whose client area is the
    // requested 640 by 480, whatever the size of the desktop.
    HWND full = CreateWindowExA(WS_EX_TOPMOST, TEST_CLASS, "full", WS_POPUP, CW_USEDEFAULT,
                                CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(GetSDLWindow(full)) & SDL_WINDOW_FULLSCREEN, 0u);
    RECT client{};
    ASSERT_TRUE(GetClientRect(full, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    DestroyWindow(full);
}

TEST_F(WindowTest, CaptureAndCursor)
{
    // SetCapture returns the previous holder, and here there was none.
    EXPECT_EQ(SetCapture(mWindow), nullptr);
    EXPECT_EQ(GetCapture(), mWindow);
    gSent.clear();
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].message, WM_CAPTURECHANGED);

    ASSERT_TRUE(SetCursorPos(12, 34));
    POINT point{};
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);
}

TEST_F(WindowTest, TerminationSignalsCloseEveryWindow)
{
    RouteTerminationSignals();
    // raise returns only after the signal handler has run, so the request is already in place when
    // the queue is read.
    raise(SIGTERM);
    std::vector<TSeen> expected = {{WM_CLOSE, 0, 0}};
    // The close message is read but not dispatched. The window therefore survives and can receive
    // the one for SIGINT too.
    EXPECT_EQ(Drain(), expected);
    raise(SIGINT);
    EXPECT_EQ(Drain(), expected);
    EXPECT_TRUE(Drain().empty());
}

TEST(Win32WindowClass, TerminationRequestWaitsForAWindow)
{
    RouteTerminationSignals();
    raise(SIGTERM);
    MSG message;
    // There is no window to close yet, so nothing is delivered, but the request must not be lost.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "LATE";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "LATE", "late", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.hwnd, window);
    DispatchMessageA(&message);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(UnregisterClassA("LATE", nullptr));
    // Unregistering the class releases the SDL window that had outlived its handle.
    EXPECT_EQ(GetSDLWindow(window), nullptr);
}

// Registers one name in both character sets. Each set rejects only its own duplicates and counts
// only its own windows, so the ANSI class can go while a window of the wide class is open.
TEST(Win32WindowClass, AnsiAndWideClassesAreApart)
{
    WNDCLASSEXA ansi{};
    ansi.cbSize = sizeof(ansi);
    ansi.lpfnWndProc = DefWindowProcA;
    ansi.lpszClassName = "WEXTEST";
    WNDCLASSEXW wide{};
    wide.cbSize = sizeof(wide);
    wide.lpfnWndProc = DefWindowProcA;
    wide.lpszClassName = u"WEXTEST";
    ASSERT_NE(RegisterClassExA(&ansi), 0);
    EXPECT_EQ(RegisterClassExA(&ansi), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    ASSERT_NE(RegisterClassExW(&wide), 0);
    HWND window = CreateWindowExW(0, u"WEXTEST", u"wide", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(UnregisterClassA("WEXTEST", nullptr)) << "the ANSI class has no windows";
    // The wide class still has this window, which must be gone before the class can be
    // unregistered.
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClassW(u"WEXTEST", nullptr));
    EXPECT_FALSE(UnregisterClassW(u"WEXTEST", nullptr));
}
} // namespace
