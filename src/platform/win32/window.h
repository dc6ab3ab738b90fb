// Window classes and windows over SDL2: the main window of the game is a WS_POPUP window,
// borderless in a window and full screen at its own size with WS_EX_TOPMOST. Every window is an
// OpenGL-capable SDL window, so the render device can draw into it.
//
// A child window (WS_CHILD, with a parent) has no SDL window of its own: it is a rectangle of
// its parent's client area with an id (the menu argument of its creation), drawn by its
// top-level window, which also receives the mouse and keys over it (the dialogs stand-in draws
// its controls so). A window shows a caption and a frame when its style asks for WS_CAPTION,
// and can be resized with WS_THICKFRAME; a WS_POPUP window without a caption is borderless.
//
// A window procedure receives messages through SendMessageA and DispatchMessageA (the message
// queue, message_queue.h, turns SDL events into posted messages). DestroyWindow sends WM_DESTROY
// and hides the window, but the SDL window itself lives on until its class is unregistered:
// the render device is destroyed after the window and may still use the window's surface.
// Windows and their procedures belong to the main thread.
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/win32_types.h"
#include "platform/win32/window_handle.h"

typedef const char16_t* LPCWSTR;
typedef WORD ATOM;
typedef struct HICON__* HICON;
typedef struct HCURSOR__* HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef struct HDC__* HDC;
typedef void* HGDIOBJ;

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

typedef intptr_t LONG_PTR;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;

// Window words (SetWindowLongPtrA, GetWindowLongPtrA).
constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

// Resource names given as numbers.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(WORD(id))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_HAND MAKEINTRESOURCEA(32649)

struct WNDCLASSEXA
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Classes: ANSI and wide classes are kept apart, as Windows keeps them; names match in any case.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails while windows of the class still exist.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// The program has no icon resources; icons load as null. The arrow cursor is a handle that
// stands for itself; the stock brushes are the GDI stand-in's (gdi.h).
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Shows the cursor (the arrow or the hand) over the program's windows; the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HGDIOBJ GetStockObject(int object);

// Sends WM_CREATE before returning; null when the class is unknown, the SDL window cannot be made
// or WM_CREATE answers -1.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
// True for a window that exists and is not destroyed.
BOOL IsWindow(HWND window);
// The first live window of the class (and title, when given).
HWND FindWindowA(LPCSTR className, LPCSTR title);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// Sends WM_SETTEXT with the text as UTF-8 (the wide form converts it); a top-level window shows
// it as its title.
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Sends WM_PAINT at once when the window has an update region.
BOOL UpdateWindow(HWND window);

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Closes on WM_CLOSE and on Alt+F4, validates on WM_PAINT, answers 1 to WM_ERASEBKGND, else 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The update region is the whole window or nothing.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The window's rectangle in screen pixels (a top-level window's is its client area).
BOOL GetWindowRect(HWND window, RECT* rect);
// A top-level window moves on the screen, a child in its parent's client area; a change of size
// sends WM_SIZE with the new client size.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// The user word (GWLP_USERDATA) and, read only, a child's id (GWLP_ID).
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
HWND GetParent(HWND window);
// The live child of the window with the id, or null.
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND window);

// Mouse capture: the window keeps receiving the mouse outside its area while it holds it.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// The cursor position in screen pixels; SetCursorPos moves the system cursor.
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);

// The key state the message queue keeps from the key messages it made: bit 15 set while the key
// is down, bit 0 toggled by each press.
short GetKeyState(int virtualKey);
