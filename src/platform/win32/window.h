// Window classes and windows over SDL2: the main window of the game is a WS_POPUP window,
// borderless in a window and full screen at its own size with WS_EX_TOPMOST. Every window is an
// OpenGL-capable SDL window, so the render device can draw into it.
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

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

constexpr int BLACK_BRUSH = 4;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

// Resource names given as numbers.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(WORD(id))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)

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

// The program has no icon resources; icons load as null. The arrow cursor and the stock brushes
// are handles that stand for themselves.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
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
