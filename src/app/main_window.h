// The main window: its class "WEX", the WS_POPUP window in a window or full screen, and its
// window procedure. Every message is first offered to the input recorder (while recording) and
// to the UI manager; what the UI manager does
// not swallow updates the program-wide input state the game reads each frame: the key table
// gKeys, the mouse position and the two mouse buttons (kernel/shell_state.h). The procedure
// also keeps the active flag that lets the main loop tick the game (in full screen the game
// stops while the window lacks the focus), restores the render device's buffers when the
// window regains the focus, and toggles the debug console with the Home key.
//
// Key table rules: a key-down sets {down, pressed}; pressed lasts until the end of the frame
// (ClearKeyPresses) or until a reader consumes it. A key-down that the UI manager swallowed
// sets nothing, but every key-up clears down, swallowed or not. The right-hand Alt (AltGr)
// arrives together with a Control press, which is dropped so that Control is not left held.
//
// In full screen the screen size must be one of the adapter's display modes: a size it does not
// list (the RezX or RezY tweak at 0 or below among them) falls back to the default resolution
// with a warning, before the window and the device are made at it.
#pragma once

#include "kernel/types.h"
#include "platform/win32/win32.h"

constexpr const char* MAIN_WINDOW_CLASS = "WEX";
constexpr const char16_t* MAIN_WINDOW_CLASS_WIDE = u"WEX";
constexpr const char* MAIN_WINDOW_TITLE = "WEX";
constexpr const char16_t* MAIN_WINDOW_TITLE_WIDE = u"WEX";
constexpr int MAIN_ICON_RESOURCE = 101;
constexpr const char* DEBUG_CONSOLE_SCREEN = "DEBUGCONSOLE";
constexpr s32 DEFAULT_SCREEN_WIDTH = 1024;
constexpr s32 DEFAULT_SCREEN_HEIGHT = 768;

// The UI manager's message handler (window, message, wParam, lParam, accept input): true when
// the UI swallowed the message. Null while there is no UI manager.
typedef bool (*TUIMessageHandler)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  bool acceptInput);
extern TUIMessageHandler gUIMessageHandler;
// Shows or hides the debug-console screen; null while there is no UI manager.
typedef void (*TConsoleScreenHook)(bool show);
extern TConsoleScreenHook gConsoleScreenHook;

// Toggled by every release of the Home key.
extern u8 gConsoleShown;

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the ANSI class "WEX" and, with unicode, the wide class of the same name.
void RegisterWindowClasses(HINSTANCE instance, bool unicode);
void UnregisterWindowClasses(HINSTANCE instance, bool unicode);
// In full screen: gScreenWidth x gScreenHeight become the default resolution, with a warning,
// unless the adapter lists a display mode of that size. Nothing in a window.
void CheckFullScreenSize();
// The main window at gScreenWidth x gScreenHeight (checked first), TOPMOST in full screen; the
// wide class is tried first with unicode. Null when neither class yields a window.
HWND CreateMainWindow(HINSTANCE instance, bool unicode);
