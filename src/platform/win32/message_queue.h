// The main thread's message queue. SDL events become posted window messages when the queue is
// pumped (by PeekMessageA and GetMessageA): keys with their Win32 virtual-key codes and lParam
// layout, text input as WM_CHAR per UTF-16 unit, mouse messages in client coordinates, focus
// and activation messages, and WM_CLOSE for a closed window. WM_QUIT comes once the queue holds
// nothing else, and WM_PAINT after that for a window with an update region.
//
// Timers (SetTimer) come as WM_TIMER (wParam the timer's id) after everything else, once a
// period has passed since the timer was set or its last WM_TIMER was taken; a late timer gives
// one message, not one for each period missed.
//
// SIGTERM and SIGINT, once routed here, ask every window to close: the next pump posts WM_CLOSE
// to each, so the program shuts down as when its window is closed. A second signal while that
// request is still pending ends the program at once.
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/win32_types.h"

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// A message for the window (or the thread, when window is null) and its range, without waiting.
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message; FALSE for WM_QUIT.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
// Makes the WM_CHAR of the control keys (Backspace, Tab, Enter, Escape, Control with a letter),
// which arrive as no text input; the character is the next message. TRUE for key messages.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure; nothing for a destroyed window or a thread message.
LRESULT DispatchMessageA(const MSG* message);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Sets or resets the window's timer of that id; the id, or 0 without a window. A timer procedure
// is not supported (it must be null).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, void* timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Routes SIGTERM and SIGINT to WM_CLOSE, as above; call it first thing in the program.
void RouteTerminationSignals();
