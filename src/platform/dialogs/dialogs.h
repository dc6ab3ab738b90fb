// Dialog boxes of the Win32 stand-in: modeless dialogs made from the program's own dialog
// resources, each in a window of its own, their controls drawn and worked through Dear ImGui
// (its SDL2 and OpenGL 3 backends) in that window's own GL context.
//
// A dialog resource gives the caption, the size in dialog units, the styles, the font and the
// controls, as a resource script's DIALOGEX does; CreateDialogParamA makes the dialog window
// ("#32770"), a child window for each control ("BUTTON", "LISTBOX"; window.h's child windows),
// sends each control the dialog's font, then sends the dialog procedure WM_INITDIALOG. Dialog
// units are a quarter of the font's average character width across and an eighth of its
// height down, with the font sized for 120 dots an inch.
//
// The dialog draws itself whenever it takes a message from the queue (the mouse over it, and
// WM_PAINT when it has changed): IsDialogMessageA hands it every message of its window. A
// click on a push button sends WM_COMMAND (id, BN_CLICKED); a click on a list box row selects
// it and, with LBS_NOTIFY, sends WM_COMMAND (id, LBN_SELCHANGE); these reach the dialog
// procedure once the frame is drawn. An owner-drawn list box (LBS_OWNERDRAWFIXED) asks the
// dialog procedure to draw each visible row with WM_DRAWITEM into a GDI memory context
// (gdi.h) of the row's size, with the list's font selected. List boxes take the LB_* messages
// below and WM_SETFONT / WM_GETFONT; LBS_SORT keeps the rows in case-blind order.
//
// Auto check boxes (BS_AUTOCHECKBOX) turn their check over when clicked and send BN_CLICKED;
// BM_GETCHECK and BM_SETCHECK read and set it. Statics show their text, left or right aligned
// (SS_RIGHT); an owner-drawn static (SS_OWNERDRAW) asks the dialog procedure to draw it whole
// with WM_DRAWITEM (ODT_STATIC) into a GDI memory context of its size each time the dialog is
// drawn. WM_SETTEXT (SetWindowTextW, SetDlgItemTextW) changes a
// control's text, and the dialog's title. Controls made later as children of a dialog (a
// "STATIC", "BUTTON" or "LISTBOX" window) join it as the resource's controls do.
//
// The dialog procedure also sees the mouse messages of the dialog, in client pixels, after the
// controls have had them. WM_CLOSE (the caption's close box) and Escape send WM_COMMAND IDCANCEL,
// Enter WM_COMMAND IDOK, as the system's dialog manager does. DialogBoxParamA runs a dialog
// modally: it pumps the message queue until EndDialog, then destroys the dialog and returns the
// result EndDialog was given.
#pragma once

#include "platform/win32/message_queue.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"

typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SIZING = 0x0214;

constexpr DWORD DS_3DLOOK = 0x4;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CENTER = 0x800;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_OWNERDRAW = 0xD;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

constexpr WORD BN_CLICKED = 0;
constexpr WORD LBN_SELCHANGE = 1;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr LRESULT LB_ERR = -1;

constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODS_SELECTED = 0x1;

struct DRAWITEMSTRUCT
{
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

enum eDialogControlClass
{
    eDialogPushButton,
    eDialogListBox,
    eDialogCheckBox,
    eDialogStatic,
};

// One control of a dialog resource; position and size in dialog units.
struct TDialogControl
{
    eDialogControlClass kind;
    const char* text;
    WORD id;
    short x;
    short y;
    short width;
    short height;
    DWORD style; // WS_VISIBLE and WS_CHILD are added
};

// A dialog resource: what a DIALOGEX statement of a resource script holds.
struct TDialogResource
{
    WORD id;
    const char* caption;
    short width; // client area, in dialog units
    short height;
    DWORD style;
    const char* font; // a fontconfig family name stands for the face
    WORD pointSize;
    const TDialogControl* controls;
    WORD controlCount;
};

// Makes the resource known under its id, as the program's resources are; registering the same
// resource again changes nothing.
void RegisterDialogResource(const TDialogResource* resource);

// Null when no resource has the id (MAKEINTRESOURCEA) or the window cannot be made (no video
// driver with OpenGL). The dialog is shown at once only when its style has WS_VISIBLE.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR resource, HWND parent, DLGPROC proc,
                        LPARAM initParam);
inline HWND CreateDialogA(HINSTANCE instance, LPCSTR resource, HWND parent, DLGPROC proc)
{
    return CreateDialogParamA(instance, resource, parent, proc, 0);
}
// Hands a message of the dialog or one of its controls to the dialog: TRUE when it was one.
BOOL IsDialogMessageA(HWND dialog, MSG* message);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally; the result given to EndDialog, or -1 when it cannot be made.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR resource, HWND owner, DLGPROC proc,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
