// The main window's class, creation and window procedure with the key table.
#include "app/main_window.h"

#include "app/create_game.h"
#include "app/input_recording.h"
#include "kernel/report.h"
#include "kernel/shell_state.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>

// While this is null, MainWndProc handles messages alone; once set, it sees each message before
// the switch does.
TUIMessageHandler gUIMessageHandler = nullptr;
// Called with the new console state when Home is released, but only in debug mode.
TConsoleScreenHook gConsoleScreenHook = nullptr;
u8 gConsoleShown = 0;

namespace
{
// Limits what the UI can take away from the key table. The two WM_SYSKEY messages have no case of
// their own in MainWndProc and go on to DefWindowProcA.
bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
           message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// Marks the key as held (down) and as struck (pressed). KeyUp clears only down, so a tap shorter
// than the gap between two looks at the table can still be noticed through pressed.
void KeyDown(WPARAM key, LPARAM lParam, bool consumed)
{
    // The key code indexes gKeys directly, so codes beyond the table must be dropped first.
    if (key >= WPARAM(KEY_TABLE_SIZE))
    {
        return;
    }
    if (key == WPARAM(VK_MENU) && (lParam & KF_EXTENDED_BIT) != 0)
    {
        // AltGr: Windows reports a Control press with it.
        gKeys[VK_CONTROL].down = 0;
        // Even when the UI took the key, Control must not stay held, so down is cleared before
        // this return.
        if (consumed)
        {
            return;
        }
        gKeys[VK_CONTROL].pressed = 0;
    }
    // A key the UI used, such as a letter typed into an edit box, must not also act through the
    // key table.
    if (consumed)
    {
        return;
    }
    gKeys[key].down = 1;
    gKeys[key].pressed = 1;
}

// Takes no consumed flag on purpose of the table's state: a key held before the UI began taking
// keys is still released here and does not stay down.
void KeyUp(WPARAM key)
{
    if (key >= WPARAM(KEY_TABLE_SIZE))
    {
        return;
    }
    if (key != WPARAM(VK_HOME))
    {
        gKeys[key].down = 0;
        return;
    }
    // The state flips on each release of Home, with or without debug mode; only the hook below
    // depends on it.
    gConsoleShown = gConsoleShown ? 0 : 1;
    if (gConsoleScreenHook != nullptr && gDebugMode)
    {
        gConsoleScreenHook(gConsoleShown != 0);
    }
}

// Stores the point and, in full screen while active, keeps the cursor on the screen.
void MouseMove(LPARAM lParam)
{
    // The macros keep the sign. A cursor left of the window gives -1, where LOWORD would give
    // 65535 and the clamp below would send it to the wrong edge.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    if (gMousePos != nullptr)
    {
        gMousePos->x = x;
        gMousePos->y = y;
    }
    if (!gAppActive || gWindowed)
    {
        return;
    }
    if (x < 0 || x >= gScreenWidth || y < 0 || y >= gScreenHeight)
    {
        // SetCursorPos wants screen coordinates while the message carries client ones. They agree
        // because the window is a borderless popup, which CW_USEDEFAULT places at 0, 0. With a
        // width of 1024, x = 1030 becomes 1023.
        SetCursorPos(std::clamp(x, 0, gScreenWidth - 1), std::clamp(y, 0, gScreenHeight - 1));
    }
}

// The formats a full-screen display mode may have at 32 or 16 bits per pixel.
constexpr D3DFORMAT DISPLAY_MODE_FORMATS[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8,
                                              D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};

// Looks through the default adapter's modes format by format and stops at the first with this
// size. The refresh rate plays no part, and a mode that cannot be read is passed over.
bool HasDisplayMode(IDirect3D9* d3d, s32 width, s32 height)
{
    for (D3DFORMAT format : DISPLAY_MODE_FORMATS)
    {
        const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            if (SUCCEEDED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode)) &&
                static_cast<s32>(mode.Width) == width && static_cast<s32>(mode.Height) == height)
            {
                return true;
            }
        }
    }
    return false;
}

// Without a Direct3D object only a size that cannot be a screen is refused here; the device
// creation reports the rest.
bool IsFullScreenSize(s32 width, s32 height)
{
    if (width <= 0 || height <= 0)
    {
        return false;
    }
    // This object serves only the question and is released before the result is returned.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr)
    {
        return true;
    }
    const bool listed = HasDisplayMode(d3d, width, height);
    d3d->Release();
    return listed;
}

// Draws nothing; BeginPaint and EndPaint mark the region as valid, so Windows stops sending
// WM_PAINT for it.
void Paint(HWND window)
{
    if (GetUpdateRect(window, nullptr, FALSE))
    {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
    }
}
} // namespace

// Each message passes the recorder, then the UI, then the switch. Cases that break go on to
// DefWindowProcA, while those that return keep the message from it.
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recording comes first, so messages the UI consumes are recorded too.
    if (gRecording)
    {
        RecordWindowMessage(message, wParam, lParam);
    }
    bool consumed = false;
    if (gUIMessageHandler != nullptr)
    {
        // The UI handler stands left of the && so that it is called for every message. Its answer
        // counts only for keys: a click it took still sets gMouseLeftDown.
        consumed =
            gUIMessageHandler(window, message, wParam, lParam, true) && IsKeyMessage(message);
    }
    switch (message)
    {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SETFOCUS:
        // Only full screen follows the focus; in a window gAppActive is left as it is.
        if (!gWindowed)
        {
            gAppActive = 1;
        }
        RestoreDeviceBuffers();
        break;
    case WM_KILLFOCUS:
        if (!gWindowed)
        {
            gAppActive = 0;
        }
        break;
    case WM_PAINT:
        Paint(window);
        break;
    case WM_CLOSE:
        // DestroyWindow sends WM_DESTROY before it returns, and that case posts the quit message.
        DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero tells Windows the background is done, so the black brush is not painted over the
        // picture.
        return 1;
    case WM_KEYDOWN:
        KeyDown(wParam, lParam, consumed);
        break;
    case WM_KEYUP:
        KeyUp(wParam);
        break;
    case WM_CHAR:
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(lParam);
        break;
    case WM_LBUTTONDOWN:
        gMouseLeftDown = 1;
        break;
    case WM_LBUTTONUP:
        gMouseLeftDown = 0;
        break;
    case WM_RBUTTONDOWN:
        gMouseRightDown = 1;
        break;
    case WM_RBUTTONUP:
        gMouseRightDown = 0;
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// gWindowed must be final before this call, as the class cursor depends on it: an arrow in a
// window, none in full screen.
void RegisterWindowClasses(HINSTANCE instance, bool unicode)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(MAIN_ICON_RESOURCE));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = gWindowed ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = MAIN_WINDOW_CLASS;
    RegisterClassExA(&windowClass);
    // The wide class comes in addition to the ANSI one, which CreateMainWindow needs as its
    // fallback.
    if (unicode)
    {
        WNDCLASSEXW wideClass{};
        wideClass.cbSize = sizeof(wideClass);
        wideClass.style = windowClass.style;
        wideClass.lpfnWndProc = MainWndProc;
        wideClass.hInstance = instance;
        wideClass.hIcon = windowClass.hIcon;
        wideClass.hIconSm = windowClass.hIcon;
        wideClass.hCursor = windowClass.hCursor;
        wideClass.hbrBackground = windowClass.hbrBackground;
        wideClass.lpszClassName = MAIN_WINDOW_CLASS_WIDE;
        RegisterClassExW(&wideClass);
    }
}

// Windows refuses to remove a class that still has a window, so destroy the window first, and pass
// the same unicode value as at registration.
void UnregisterWindowClasses(HINSTANCE instance, bool unicode)
{
    UnregisterClassA(MAIN_WINDOW_CLASS, instance);
    if (unicode)
    {
        UnregisterClassW(MAIN_WINDOW_CLASS_WIDE, instance);
    }
}

// Changes the global screen size itself, so it has to run before anything is sized from it.
void CheckFullScreenSize()
{
    if (gWindowed || IsFullScreenSize(gScreenWidth, gScreenHeight))
    {
        return;
    }
    LogWarning("Screen size %d x %d is not a display mode: using %d x %d", gScreenWidth,
               gScreenHeight, DEFAULT_SCREEN_WIDTH, DEFAULT_SCREEN_HEIGHT);
    gScreenWidth = DEFAULT_SCREEN_WIDTH;
    gScreenHeight = DEFAULT_SCREEN_HEIGHT;
}

// The classes must be registered first. The result is null when creation fails.
HWND CreateMainWindow(HINSTANCE instance, bool unicode)
{
    CheckFullScreenSize();
    const DWORD exStyle = gWindowed ? 0 : WS_EX_TOPMOST;
    HWND window = nullptr;
    if (unicode)
    {
        window = CreateWindowExW(exStyle, MAIN_WINDOW_CLASS_WIDE, MAIN_WINDOW_TITLE_WIDE, WS_POPUP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, gScreenWidth, gScreenHeight, nullptr,
                                 nullptr, instance, nullptr);
    }
    // Reached both when unicode is off and when the wide window could not be made.
    if (window == nullptr)
    {
        window = CreateWindowExA(exStyle, MAIN_WINDOW_CLASS, MAIN_WINDOW_TITLE, WS_POPUP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, gScreenWidth, gScreenHeight, nullptr,
                                 nullptr, instance, nullptr);
    }
    return window;
}
