// Message boxes and the system cursor over SDL2. With no display (the offscreen or dummy video
// driver, or neither X nor Wayland) a message box does not block: its caption and text go to
// standard error and to the hook the program installs (its error log), and it answers IDOK.
#pragma once

#include "platform/win32/win32_types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Receives the text of a message box shown while there is no display; null sends it to standard
// error only.
typedef void (*TMessageBoxLogHook)(const char* text);
extern TMessageBoxLogHook gMessageBoxLogHook;

// True when message boxes cannot be shown and are logged instead.
bool IsHeadless();

// The one system setting the game reads: the lines a mouse-wheel notch scrolls (3).
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
BOOL SystemParametersInfoA(UINT action, UINT parameter, void* value, UINT iniFlags);

// Shows or hides the system cursor; returns the display count (shown while it is 0 or more).
int ShowCursor(BOOL show);
