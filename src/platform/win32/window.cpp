// Window classes, windows, painting, capture and the cursor over SDL2.
#include "platform/win32/window.h"

#include "platform/win32/window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps Win32-style window classes and windows in global tables and backs each top-level window
// with an SDL window, while a child is only a rectangle within its parent. Registering a class
// starts SDL video and unregistering the last one stops it, so a class has to exist before a
// window can. Messages sent from here are direct calls to the window's procedure, which may call
// back into these functions and add windows in the middle of a loop. The A and W entry points
// share one path over UTF-16 names.
struct TWindowClass
{
    std::u16string mName;
    bool mWide;
    WNDPROC mProc;
    HINSTANCE mInstance;
};

struct TStockHandle
{
    int mId;
};
// The address of each object is what counts: LoadCursorA gives it out as the handle and SetCursor
// compares against it.
TStockHandle gArrowCursor{32512};
TStockHandle gHandCursor{32649};
HCURSOR gCurrentCursor = nullptr;

std::vector<TWindowClass> gClasses;
// Every window ever made; records stay valid after destruction so stale handles stay safe.
std::vector<std::unique_ptr<HWND__>> gWindows;
// Owns the records that the handles point to. Both lists hold pointers, so a handle or record
// keeps its address when a nested call makes the lists grow.
std::vector<std::unique_ptr<TWindowRecord>> gRecords;
bool gVideoStarted = false;
HWND gCapture = nullptr;
POINT gCursor{0, 0};
// Per virtual key: bit 15 down, bit 0 toggled.
short gKeyState[256];

std::u16string Widen(LPCSTR text)
{
    std::u16string wide;
    for (; text != nullptr && *text != 0; ++text)
    {
        // Each byte becomes one unit, so 0xE9 turns into U+00E9. Without the cast to unsigned
        // char, a byte from 0x80 up could be sign-extended into a unit such as 0xFFE9.
        wide.push_back(static_cast<unsigned char>(*text));
    }
    return wide;
}

std::u16string Copy(LPCWSTR text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

char16_t LowerAscii(char16_t c)
{
    // Folds A to Z only: "Game" and "GAME" are the same class name, but names that differ in the
    // case of an accented letter are not.
    return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + ('a' - 'A')) : c;
}

bool SameName(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
        {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600, which the last branch below writes as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
        }
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

TWindowClass* FindClass(const std::u16string& name, bool wide)
{
    for (TWindowClass& entry : gClasses)
    {
        // ANSI and wide classes are separate sets, so the same name can be registered once in
        // each.
        if (entry.mWide == wide && SameName(entry.mName, name))
        {
            return &entry;
        }
    }
    return nullptr;
}

ATOM RegisterClass(const std::u16string& name, bool wide, WNDPROC proc, HINSTANCE instance)
{
    if (proc == nullptr || name.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(name, wide) != nullptr)
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Comes after the checks, so a refused class does not start video, and before the entry is
    // added, so a failed start leaves no class behind.
    if (!win32_window::StartVideo())
    {
        return 0;
    }
    gClasses.push_back({name, wide, proc, instance});
    // The size is taken after the push, so the first class gets 0xC001 and a success is not 0.
    // Lookups here go by name and not by this number.
    return static_cast<ATOM>(0xC000 + gClasses.size());
}

bool IsLive(HWND window)
{
    // The pointer is followed, so a handle must be null or come from this table. A destroyed one
    // can still be read, because neither it nor its record is freed.
    return window != nullptr && window->mRecord != nullptr && !window->mRecord->mDestroyed;
}

bool ClassHasWindows(const TWindowClass& entry)
{
    for (const auto& window : gWindows)
    {
        if (IsLive(window.get()) && window->mRecord->mWideClass == entry.mWide &&
            SameName(window->mRecord->mClassName, entry.mName))
        {
            return true;
        }
    }
    return false;
}

// Frees the SDL windows of the class's destroyed windows; the handles stay, without a window.
void FreeDestroyedWindows(const TWindowClass& entry)
{
    for (const auto& window : gWindows)
    {
        TWindowRecord* record = window->mRecord;
        if (record != nullptr && record->mDestroyed && window->mSDLWindow != nullptr &&
            record->mWideClass == entry.mWide && SameName(record->mClassName, entry.mName))
        {
            SDL_DestroyWindow(window->mSDLWindow);
            // The record keeps its class name, so a class registered again under that name meets
            // this handle again when it is unregistered. The null stops a second
            // SDL_DestroyWindow.
            window->mSDLWindow = nullptr;
        }
    }
}

void StopVideoWhenUnused()
{
    if (gClasses.empty() && gVideoStarted)
    {
        // Cleared so that the next class to be registered starts video again.
        gVideoStarted = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

BOOL UnregisterClass(const std::u16string& name, bool wide)
{
    TWindowClass* entry = FindClass(name, wide);
    if (entry == nullptr)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (ClassHasWindows(*entry))
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // Done before the erase, which makes entry point at another class or past the end, and before
    // video may stop, since the SDL windows depend on it.
    FreeDestroyedWindows(*entry);
    gClasses.erase(gClasses.begin() + (entry - gClasses.data()));
    StopVideoWhenUnused();
    return TRUE;
}

Uint32 SDLFlags(DWORD style, DWORD exStyle)
{
    // Every window starts hidden, so its procedure can handle WM_CREATE, and refuse the window,
    // before anything appears on the screen.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // WS_CAPTION is made of two bits in Win32, so the whole mask is compared: a popup with only
    // one of them still has no border.
    if ((style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION)
    {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if ((style & WS_THICKFRAME) != 0)
    {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if ((exStyle & WS_EX_TOPMOST) != 0)
    {
        // A topmost window is taken as a full-screen one, not merely as one that stays above the
        // others.
        flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_ALWAYS_ON_TOP;
    }
    return flags;
}

// The OpenGL 3.3 core context the render device asks for, with a depth and stencil buffer.
void RequestGLFormat()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// The handle and record of a new window of the class; the record is to be filled in.
HWND AddWindow(const TWindowClass& entry, bool wide, DWORD style, DWORD exStyle,
               SDL_Window* sdlWindow)
{
    auto record = std::make_unique<TWindowRecord>();
    record->mClassName = entry.mName;
    record->mWideClass = wide;
    // The window keeps its own copy of the procedure and class name, because entries of gClasses
    // move when a class is added or removed.
    record->mProc = entry.mProc;
    record->mStyle = style;
    record->mExStyle = exStyle;
    // The raw pointer is taken before the record is moved into gRecords; the move passes on
    // ownership and leaves the record where it is.
    gWindows.push_back(std::make_unique<HWND__>(HWND__{sdlWindow, record.get()}));
    gRecords.push_back(std::move(record));
    return gWindows.back().get();
}

// Sends WM_CREATE; a window that answers -1 is destroyed.
HWND Created(HWND window)
{
    // The handle is already in the table, so the procedure can use it in calls of its own. Both
    // parameters are 0, so it must not look for creation data in lParam.
    if (window->mRecord->mProc(window, WM_CREATE, 0, 0) == -1)
    {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

// A child window: a record over no SDL window, in its parent's client area.
HWND CreateChild(const TWindowClass& entry, bool wide, DWORD style, DWORD exStyle, int x, int y,
                 int width, int height, HWND parent, HMENU menu)
{
    HWND window = AddWindow(entry, wide, style, exStyle, nullptr);
    TWindowRecord* record = window->mRecord;
    record->mParent = parent;
    // For a child the menu argument carries the control id, as in Win32; GetDlgItem searches for
    // it.
    record->mId = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    // Relative to the parent's client area. A negative size becomes empty: x = 10 with width = -5
    // gives left = right = 10.
    record->mChildRect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    record->mChildVisible = (style & WS_VISIBLE) != 0;
    // Comes last, so that the procedure finds the parent, id and place already set when it gets
    // WM_CREATE.
    return Created(window);
}

HWND CreateWindow(const std::u16string& className, bool wide, const std::u16string& title,
                  DWORD style, DWORD exStyle, int x, int y, int width, int height, HWND parent,
                  HMENU menu)
{
    TWindowClass* entry = FindClass(className, wide);
    if (entry == nullptr)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    // Only a child uses parent and menu; for a top-level window both are dropped.
    if ((style & WS_CHILD) != 0)
    {
        if (!IsLive(parent))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        return CreateChild(*entry, wide, style, exStyle, x, y, width, height, parent, menu);
    }
    // SDL chooses a window's pixel format from these attributes while creating it, so they have to
    // be set first.
    RequestGLFormat();
    const int left = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x;
    const int top = y == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y;
    SDL_Window* sdlWindow = SDL_CreateWindow(Utf8(title).c_str(), left, top, std::max(width, 1),
                                             std::max(height, 1), SDLFlags(style, exStyle));
    if (sdlWindow == nullptr)
    {
        return nullptr;
    }
    HWND window = Created(AddWindow(*entry, wide, style, exStyle, sdlWindow));
    // Waits until WM_CREATE has been accepted, so a refused window is never shown.
    if (window != nullptr && (style & WS_VISIBLE) != 0)
    {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

SDL_Window* LiveSDLWindow(HWND window)
{
    // Also null for a live child, which has no SDL window; callers that serve children have to
    // deal with them first.
    return IsLive(window) ? window->mSDLWindow : nullptr;
}

bool IsChild(HWND window)
{
    return IsLive(window) && window->mRecord->mParent != nullptr;
}

// The top-level window a child belongs to; a top-level window itself.
HWND RootOf(HWND window)
{
    while (IsChild(window))
    {
        window = window->mRecord->mParent;
    }
    return window;
}

// The live window under a screen point, else the first live window.
HWND WindowAtScreenPoint(int x, int y)
{
    HWND first = nullptr;
    for (const auto& window : gWindows)
    {
        SDL_Window* sdlWindow = LiveSDLWindow(window.get());
        if (sdlWindow == nullptr)
        {
            continue;
        }
        int left = 0, top = 0, width = 0, height = 0;
        SDL_GetWindowPosition(sdlWindow, &left, &top);
        SDL_GetWindowSize(sdlWindow, &width, &height);
        // The right and bottom edges are outside: a window at 100 with width 200 covers 100 to
        // 299. Where windows overlap, the one created first is chosen.
        if (x >= left && y >= top && x < left + width && y < top + height)
        {
            return window.get();
        }
        first = first != nullptr ? first : window.get();
    }
    return first;
}
} // namespace

namespace win32_window
{
bool StartVideo()
{
    if (gVideoStarted)
    {
        return true;
    }
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's llvmpipe registers the code it generates with the unwinder, which deadlocks against
    // the sanitizer's own stack unwinding: sanitizer builds draw their windows with softpipe
    // unless told otherwise (the Direct3D stand-in asks the same before main).
    setenv("GALLIUM_DRIVER", "softpipe", 0);
#endif
    // The queue routes termination signals itself; a closed last window is only a WM_CLOSE.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL reads the signal-handler hint while it starts, so the hints are set before this. After a
    // failure gVideoStarted stays false and the next registration tries again.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        return false;
    }
    gVideoStarted = true;
    // SDL reports typed characters as text events only while text input is on.
    SDL_StartTextInput();
    return true;
}

HWND FindBySDLWindowId(uint32_t id)
{
    for (const auto& window : gWindows)
    {
        // Destroyed windows are passed over, so a late SDL event for one finds no handle.
        SDL_Window* sdlWindow = LiveSDLWindow(window.get());
        if (sdlWindow != nullptr && SDL_GetWindowID(sdlWindow) == id)
        {
            return window.get();
        }
    }
    return nullptr;
}

void ForEachLiveWindow(void (*callback)(HWND window))
{
    // Goes by index because the callback may create windows: the list can then move in memory,
    // which would break an iterator. Windows added meanwhile are visited too.
    for (size_t i = 0; i < gWindows.size(); ++i)
    {
        if (IsLive(gWindows[i].get()) && gWindows[i]->mRecord->mParent == nullptr)
        {
            callback(gWindows[i].get());
        }
    }
}

HWND FirstWindowNeedingPaint()
{
    for (const auto& window : gWindows)
    {
        // The flag is left set, so the same window is returned again until ValidateRect or
        // BeginPaint clears it.
        if (IsLive(window.get()) && window->mRecord->mNeedsPaint)
        {
            return window.get();
        }
    }
    return nullptr;
}

void NoteKeyMessage(UINT message, WPARAM virtualKey)
{
    if (virtualKey >= 256)
    {
        return;
    }
    short& state = gKeyState[virtualKey];
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
    {
        // The toggle flips only when the key goes from up to down, so auto-repeat leaves it alone.
        // Starting from 0: down gives 0x8001, a repeat 0x8001, up 0x0001, the next down 0x8000 and
        // up 0.
        if ((state & 0x8000) == 0)
        {
            state ^= 1;
        }
        // Bit 15 is the sign of a short, so a held key reads as a negative number from
        // GetKeyState.
        state |= static_cast<short>(0x8000);
    }
    else if (message == WM_KEYUP || message == WM_SYSKEYUP)
    {
        state &= 1;
    }
}

void NoteCursorPosition(HWND window, int clientX, int clientY)
{
    POINT point{clientX, clientY};
    // gCursor is held in screen coordinates, which lets GetCursorPos answer without asking SDL.
    ClientToScreen(window, &point);
    gCursor = point;
}
} // namespace win32_window

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    return windowClass != nullptr ? RegisterClass(Widen(windowClass->lpszClassName), false,
                                                  windowClass->lpfnWndProc, windowClass->hInstance)
                                  : 0;
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    return windowClass != nullptr ? RegisterClass(Copy(windowClass->lpszClassName), true,
                                                  windowClass->lpfnWndProc, windowClass->hInstance)
                                  : 0;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    return UnregisterClass(Widen(className), false);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    return UnregisterClass(Copy(className), true);
}

HICON LoadIconA(HINSTANCE, LPCSTR)
{
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    // The names are compared as pointers, not as text, so only these two constants are recognised
    // and any other name gives null.
    if (name == IDC_HAND)
    {
        return reinterpret_cast<HCURSOR>(&gHandCursor);
    }
    return name == IDC_ARROW ? reinterpret_cast<HCURSOR>(&gArrowCursor) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    static SDL_Cursor* arrow = nullptr;
    static SDL_Cursor* hand = nullptr;
    const HCURSOR previous = gCurrentCursor;
    gCurrentCursor = cursor;
    // The handle is remembered even when SDL is left alone. Setting the same cursor again, as a
    // procedure may do on every mouse move, ends here.
    if (cursor == previous || SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return previous;
    }
    const bool isHand = cursor == reinterpret_cast<HCURSOR>(&gHandCursor);
    // A reference to one of the two statics, so the cursor created below is kept and reused. Any
    // handle but the hand, null included, shows the arrow.
    SDL_Cursor*& shown = isHand ? hand : arrow;
    if (shown == nullptr)
    {
        shown = SDL_CreateSystemCursor(isHand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (shown != nullptr)
    {
        SDL_SetCursor(shown);
    }
    return previous;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    // The title goes through the window's procedure, which may handle WM_SETTEXT itself;
    // DefWindowProcA is what passes it on to SDL.
    return IsLive(window) &&
                   SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0
               ? TRUE
               : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    // SDL takes titles as UTF-8, and this path does not widen the bytes again, so they arrive as
    // converted here.
    const std::string narrow = Utf8(Copy(text));
    return SetWindowTextA(window, narrow.c_str());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, LPVOID)
{
    return CreateWindow(Widen(className), false, Widen(title), style, exStyle, x, y, width, height,
                        parent, menu);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, LPVOID)
{
    return CreateWindow(Copy(className), true, Copy(title), style, exStyle, x, y, width, height,
                        parent, menu);
}

BOOL DestroyWindow(HWND window)
{
    if (!IsLive(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Released while the window is still live, since SendMessageA would not deliver
    // WM_CAPTURECHANGED to a destroyed one.
    if (gCapture == window)
    {
        ReleaseCapture();
    }
    // Sent before the window is marked destroyed, so the procedure can still use the handle and
    // its children.
    window->mRecord->mProc(window, WM_DESTROY, 0, 0);
    // Children go with their parent, after it has been told.
    for (size_t i = 0; i < gWindows.size(); ++i)
    {
        // The nested call does the same for its own children, so a whole tree goes down level by
        // level. The index holds even if a procedure adds windows on the way.
        if (IsLive(gWindows[i].get()) && gWindows[i]->mRecord->mParent == window)
        {
            DestroyWindow(gWindows[i].get());
        }
    }
    window->mRecord->mDestroyed = true;
    if (window->mSDLWindow != nullptr)
    {
        // Only hidden here; the SDL window itself is freed when its class is unregistered.
        SDL_HideWindow(window->mSDLWindow);
    }
    win32_window::DropQueuedMessages(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return IsLive(window) ? TRUE : FALSE;
}

HWND FindWindowA(LPCSTR className, LPCSTR title)
{
    const std::u16string name = Widen(className);
    for (const auto& window : gWindows)
    {
        // Children are left out, as they have no SDL window. A null class name becomes an empty
        // one, which RegisterClass refuses, so it matches nothing.
        if (!IsLive(window.get()) || window->mSDLWindow == nullptr ||
            !SameName(window->mRecord->mClassName, name))
        {
            continue;
        }
        // The title takes the same route as in CreateWindow, bytes to UTF-16 to UTF-8, so that a
        // title with bytes from 0x80 up compares equal to the one given at creation.
        if (title == nullptr || Utf8(Widen(title)) == SDL_GetWindowTitle(window->mSDLWindow))
        {
            return window.get();
        }
    }
    return nullptr;
}

BOOL ShowWindow(HWND window, int command)
{
    if (IsChild(window))
    {
        const BOOL wasVisible = window->mRecord->mChildVisible ? TRUE : FALSE;
        window->mRecord->mChildVisible = command != SW_HIDE;
        // A child has nothing of its own to show or hide; the change appears when its top-level
        // window is painted again.
        InvalidateRect(window, nullptr, FALSE);
        return wasVisible;
    }
    SDL_Window* sdlWindow = LiveSDLWindow(window);
    if (sdlWindow == nullptr)
    {
        return FALSE;
    }
    // Read before the change, because the result tells whether the window was visible and not
    // whether the call worked.
    const BOOL wasVisible = IsWindowVisible(window);
    if (command == SW_HIDE)
    {
        SDL_HideWindow(sdlWindow);
    }
    else
    {
        SDL_ShowWindow(sdlWindow);
        SDL_RaiseWindow(sdlWindow);
        window->mRecord->mNeedsPaint = true;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND window)
{
    if (IsChild(window))
    {
        // A child counts as visible only while each window above it is visible too.
        return window->mRecord->mChildVisible && IsWindowVisible(window->mRecord->mParent);
    }
    SDL_Window* sdlWindow = LiveSDLWindow(window);
    return sdlWindow != nullptr && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN) != 0;
}

BOOL UpdateWindow(HWND window)
{
    if (!IsLive(window))
    {
        return FALSE;
    }
    if (window->mRecord->mNeedsPaint)
    {
        // Calls the procedure at once instead of leaving the paint to the message loop.
        SendMessageA(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure has finished when this returns. A null or destroyed window answers 0 without a
    // call, so a handle that died during an earlier message can still be passed.
    return IsLive(window) ? window->mRecord->mProc(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        // Without this the paint flag would stay set and FirstWindowNeedingPaint would go on
        // returning the window.
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        if (IsLive(window) && window->mSDLWindow != nullptr && lParam != 0)
        {
            SDL_SetWindowTitle(window->mSDLWindow, reinterpret_cast<const char*>(lParam));
        }
        return TRUE;
    case WM_SYSKEYDOWN:
        if (wParam == WPARAM(VK_F4) && (lParam & KF_ALTDOWN_BIT) != 0)
        {
            // Alt+F4 asks through WM_CLOSE and does not destroy the window directly, so the
            // program's procedure can refuse or ask the player first.
            SendMessageA(window, WM_CLOSE, 0, 0);
        }
        return 0;
    default:
        return 0;
    }
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL)
{
    if (!IsLive(window) || !window->mRecord->mNeedsPaint)
    {
        if (rect != nullptr)
        {
            *rect = RECT{0, 0, 0, 0};
        }
        return FALSE;
    }
    if (rect != nullptr)
    {
        // No partial region is kept, so the update area is the whole client area.
        GetClientRect(window, rect);
    }
    return TRUE;
}

// Dirty state is a single flag per window: the rectangle is ignored, and a call for a small part
// marks the whole window.
BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (!IsLive(window))
    {
        return FALSE;
    }
    // A child is drawn by its top-level window.
    window = RootOf(window);
    window->mRecord->mNeedsPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*)
{
    if (!IsLive(window))
    {
        return FALSE;
    }
    // Clears the flag of this very window; unlike InvalidateRect, it does not go up to the
    // top-level one.
    window->mRecord->mNeedsPaint = false;
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (paint != nullptr)
    {
        *paint = PAINTSTRUCT{};
        GetClientRect(window, &paint->rcPaint);
    }
    // Cleared before the caller draws, so an InvalidateRect during painting leads to another
    // paint. The null result below means that there is no device context to draw with, not that
    // the call failed.
    ValidateRect(window, nullptr);
    return nullptr;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*)
{
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (IsChild(window) && rect != nullptr)
    {
        // A client rectangle starts at 0, 0, so only the size is taken: a child at {30, 40, 130,
        // 90} gives {0, 0, 100, 50}.
        const RECT& place = window->mRecord->mChildRect;
        *rect = RECT{0, 0, place.right - place.left, place.bottom - place.top};
        return TRUE;
    }
    SDL_Window* sdlWindow = LiveSDLWindow(window);
    if (sdlWindow == nullptr || rect == nullptr)
    {
        return FALSE;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    if (IsChild(window) && point != nullptr)
    {
        // Adds one level and lets the parent add the rest: for a child at 30, 40 in a window at
        // 100, 200, the point 5, 5 becomes 35, 45 and then 135, 245.
        point->x += window->mRecord->mChildRect.left;
        point->y += window->mRecord->mChildRect.top;
        return ClientToScreen(window->mRecord->mParent, point);
    }
    SDL_Window* sdlWindow = LiveSDLWindow(window);
    if (sdlWindow == nullptr || point == nullptr)
    {
        return FALSE;
    }
    int left = 0, top = 0;
    SDL_GetWindowPosition(sdlWindow, &left, &top);
    point->x += left;
    point->y += top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    if (IsChild(window) && point != nullptr)
    {
        // The reverse of ClientToScreen: with the same child and window, 135, 245 becomes 105, 205
        // and then 5, 5.
        point->x -= window->mRecord->mChildRect.left;
        point->y -= window->mRecord->mChildRect.top;
        return ScreenToClient(window->mRecord->mParent, point);
    }
    SDL_Window* sdlWindow = LiveSDLWindow(window);
    if (sdlWindow == nullptr || point == nullptr)
    {
        return FALSE;
    }
    int left = 0, top = 0;
    SDL_GetWindowPosition(sdlWindow, &left, &top);
    point->x -= left;
    point->y -= top;
    return TRUE;
}

HWND SetCapture(HWND window)
{
    HWND previous = gCapture;
    // A null or destroyed window leaves the present capture as it is; ReleaseCapture is the way to
    // end it.
    if (IsLive(window))
    {
        gCapture = window;
        SDL_CaptureMouse(SDL_TRUE);
    }
    return previous;
}

BOOL ReleaseCapture()
{
    HWND previous = gCapture;
    // Cleared before the message goes out, so a procedure that calls ReleaseCapture again while
    // handling WM_CAPTURECHANGED finds nothing to release and does not recurse.
    gCapture = nullptr;
    if (previous != nullptr)
    {
        SDL_CaptureMouse(SDL_FALSE);
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    return IsLive(gCapture) ? gCapture : nullptr;
}

BOOL SetCursorPos(int x, int y)
{
    // Stored at once, so a GetCursorPos straight after this agrees without waiting for SDL to
    // report the motion.
    gCursor = POINT{x, y};
    HWND window = WindowAtScreenPoint(x, y);
    if (window == nullptr)
    {
        return TRUE;
    }
    POINT client{x, y};
    // SDL moves the mouse relative to a window. WindowAtScreenPoint returns only windows with an
    // SDL window, so mSDLWindow is not null below. When no window lies under the point, the first
    // one serves as reference and the client position falls outside it.
    ScreenToClient(window, &client);
    SDL_WarpMouseInWindow(window->mSDLWindow, client.x, client.y);
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
    {
        return FALSE;
    }
    *point = gCursor;
    return TRUE;
}

short GetKeyState(int virtualKey)
{
    return (virtualKey >= 0 && virtualKey < 256) ? gKeyState[virtualKey] : 0;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    RECT client{};
    if (rect == nullptr || !GetClientRect(window, &client))
    {
        return FALSE;
    }
    POINT origin{0, 0};
    // The rectangle is the client area in screen coordinates, without adding a frame or caption,
    // so its size equals that of GetClientRect.
    ClientToScreen(window, &origin);
    *rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    if (!IsLive(window))
    {
        return FALSE;
    }
    RECT place{};
    GetWindowRect(window, &place);
    POINT origin{place.left, place.top};
    if (IsChild(window))
    {
        // GetWindowRect answers in screen coordinates, but a child's place is kept relative to its
        // parent, so SWP_NOMOVE needs the stored position instead.
        origin = POINT{window->mRecord->mChildRect.left, window->mRecord->mChildRect.top};
    }
    const int oldWidth = place.right - place.left;
    const int oldHeight = place.bottom - place.top;
    if ((flags & SWP_NOMOVE) != 0)
    {
        x = origin.x;
        y = origin.y;
    }
    if ((flags & SWP_NOSIZE) != 0)
    {
        width = oldWidth;
        height = oldHeight;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (IsChild(window))
    {
        window->mRecord->mChildRect = RECT{x, y, x + width, y + height};
        InvalidateRect(window, nullptr, FALSE);
    }
    else
    {
        SDL_SetWindowPosition(window->mSDLWindow, x, y);
        SDL_SetWindowSize(window->mSDLWindow, std::max(width, 1), std::max(height, 1));
    }
    // A pure move sends no WM_SIZE. The message follows the change and packs the width into the
    // low half and the height into the high half: 800 by 600 is 0x02580320.
    if (width != oldWidth || height != oldHeight)
    {
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!IsLive(window) || index != GWLP_USERDATA)
    {
        // Only the user-data slot can be written. A result of 0 may also be the old value, so it
        // does not prove a failure by itself.
        SetLastError(IsLive(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LONG_PTR old = window->mRecord->mUserData;
    window->mRecord->mUserData = value;
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (!IsLive(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWLP_ID)
    {
        return window->mRecord->mId;
    }
    if (index == GWL_STYLE)
    {
        // The style as given at creation; ShowWindow does not update its WS_VISIBLE bit, so
        // IsWindowVisible is the one to ask.
        return LONG_PTR(window->mRecord->mStyle);
    }
    return index == GWLP_USERDATA ? window->mRecord->mUserData : 0;
}

HWND GetParent(HWND window)
{
    return IsLive(window) ? window->mRecord->mParent : nullptr;
}

HWND GetDlgItem(HWND parent, int id)
{
    for (const auto& window : gWindows)
    {
        // Looks at direct children only, and if two share an id the one created first is returned.
        if (IsChild(window.get()) && window->mRecord->mParent == parent &&
            window->mRecord->mId == id)
        {
            return window.get();
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window)
{
    return IsChild(window) ? window->mRecord->mId : 0;
}
