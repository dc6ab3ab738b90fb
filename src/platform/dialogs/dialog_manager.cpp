// Dialog resources, the dialog and control window classes, making dialogs and handing them
// their messages.
#include "platform/dialogs/dialogs_control.h"
#include "platform/dialogs/dialogs_internal.h"
#include "platform/gdi/font_face.h"

#include <algorithm>
#include <map>

namespace
{
// Builds dialogs from registered templates, gives them windows and controls, and routes window
// messages to ImGui-drawn frames and to the caller's dialog procedure. A template has to be
// registered before CreateDialogParamA can find it by id; that call then makes the font, the
// window, the frames and the controls, in that order, because each step uses the one before.
// DialogWindowProc finds the dialog of a window through the shared list gDialogs, and its
// WM_DESTROY branch releases the dialog. DialogBoxParamA adds a modal loop on top, which runs
// until EndDialog marks the dialog or its window is gone.
constexpr const char* DIALOG_CLASS = "#32770";
constexpr const char* BUTTON_CLASS = "BUTTON";
constexpr const char* LISTBOX_CLASS = "LISTBOX";
constexpr const char* STATIC_CLASS = "STATIC";
// The screen the dialog fonts are sized for, in dots an inch.
constexpr int DIALOG_DPI = 120;
constexpr int POINTS_PER_INCH = 72;

// Holds the pointers as given, without copying, so a registered resource must outlive its use
// here. Registering an id again replaces the earlier entry.
std::map<WORD, const TDialogResource*> gResources;
// Owns the dialogs. Each sits behind a unique_ptr, so a TDialog pointer stays good while the
// vector grows, until Forget erases that dialog.
std::vector<std::unique_ptr<TDialog>> gDialogs;
// The dialog being made: its window's first messages arrive before CreateWindowExA returns.
TDialog* gCreating = nullptr;
bool gClassesRegistered = false;

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool RegisterClasses()
{
    if (gClassesRegistered)
    {
        return true;
    }
    WNDCLASSEXA dialogClass = {};
    dialogClass.cbSize = sizeof(dialogClass);
    dialogClass.lpfnWndProc = DialogWindowProc;
    dialogClass.lpszClassName = DIALOG_CLASS;
    WNDCLASSEXA control = dialogClass;
    control.lpfnWndProc = dialogs::ButtonProc;
    control.lpszClassName = BUTTON_CLASS;
    WNDCLASSEXA list = control;
    list.lpfnWndProc = dialogs::ListBoxProc;
    list.lpszClassName = LISTBOX_CLASS;
    WNDCLASSEXA text = control;
    text.lpfnWndProc = dialogs::StaticProc;
    text.lpszClassName = STATIC_CLASS;
    // The && stops at the first class that fails, and the flag turns true only when all four are
    // registered.
    gClassesRegistered = RegisterClassExA(&dialogClass) != 0 && RegisterClassExA(&control) != 0 &&
                         RegisterClassExA(&list) != 0 && RegisterClassExA(&text) != 0;
    return gClassesRegistered;
}

// Turns dialog units into pixels: a horizontal unit is a quarter of baseX, a vertical one an
// eighth of baseY. Division drops the remainder, so 10 units with a base of 7 and a divisor of 4
// give 70 / 4 = 17.
int ToPixels(int units, int base, int divisor)
{
    return units * base / divisor;
}

// Frees the dialog together with its control records, so no pointer to either may be used
// afterwards. The font is not deleted here; callers do that first.
void Forget(TDialog* dialog)
{
    gDialogs.erase(std::remove_if(gDialogs.begin(), gDialogs.end(),
                                  [dialog](const auto& held) { return held.get() == dialog; }),
                   gDialogs.end());
}

bool IsMouseMessage(UINT message)
{
    switch (message)
    {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// A mouse message changes the dialog's picture of the mouse. A move waits for the next frame;
// a button or the wheel is drawn at once, so that ImGui sees each press and each release in a
// frame of its own, after a frame that saw the mouse arrive where it is pressed.
void TakeMouse(TDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL)
    {
        // The high word is signed: 0xFF88 read as a short is -120, one notch back, and adds -1.
        // The wheel returns before the position is read because its lParam holds screen
        // coordinates, not client ones.
        dialog.wheel += float(static_cast<short>(HIWORD(wParam))) / WHEEL_DELTA;
        dialogs::DrawFrame(dialog);
        return;
    }
    const float x = float(GET_X_LPARAM(lParam));
    const float y = float(GET_Y_LPARAM(lParam));
    // Compared with the drawn position rather than mouseX, so a move that was stored but is still
    // waiting for its frame counts as a move here.
    const bool moved = !dialog.mouseIn || x != dialog.drawnMouseX || y != dialog.drawnMouseY;
    dialog.mouseX = x;
    dialog.mouseY = y;
    dialog.mouseIn = true;
    if (message == WM_MOUSEMOVE)
    {
        InvalidateRect(dialog.window, nullptr, FALSE);
        return;
    }
    if (moved)
    {
        dialogs::DrawFrame(dialog);
    }
    // The buttons come from the MK_ flags, not from which message arrived, so any button message
    // refreshes all three.
    dialog.mouseDown[0] = (wParam & MK_LBUTTON) != 0;
    dialog.mouseDown[1] = (wParam & MK_RBUTTON) != 0;
    dialog.mouseDown[2] = (wParam & MK_MBUTTON) != 0;
    dialogs::DrawFrame(dialog);
}

LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TDialog* dialog = dialogs::FindDialog(window);
    // Adopts the window for the dialog being made. Once gCreating has its window the test fails,
    // so a second window cannot take its place.
    if (dialog == nullptr && gCreating != nullptr && gCreating->window == nullptr)
    {
        gCreating->window = window;
        dialog = gCreating;
    }
    if (dialog == nullptr)
    {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (IsMouseMessage(message))
    {
        TakeMouse(*dialog, message, wParam, lParam);
        // The controls have had it; a dialog that ended meanwhile is gone.
        if (dialogs::FindDialog(window) == dialog && dialog->proc != nullptr)
        {
            dialog->proc(window, message, wParam, lParam);
        }
        return 0;
    }
    if (message == WM_CLOSE)
    {
        // As the Win32 dialog manager does: the dialog's procedure sees the close first, and
        // one that leaves it unhandled gets Cancel.
        if (dialog->proc == nullptr || !dialog->proc(window, message, wParam, lParam))
        {
            // Comes back through this procedure as an ordinary WM_COMMAND and so reaches the
            // dialog's procedure. That may destroy the dialog, so nothing touches it afterwards.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return 0;
    }
    if (message == WM_PAINT)
    {
        // Validated before drawing, so an invalidation made while the frame is drawn survives and
        // brings another WM_PAINT. With no validation at all, WM_PAINT would keep coming.
        ValidateRect(window, nullptr);
        dialogs::DrawFrame(*dialog);
        return 0;
    }
    // The dialog's procedure runs before the handling below, so on WM_DESTROY it still finds its
    // dialog, controls and font in place.
    const INT_PTR handled =
        dialog->proc != nullptr ? dialog->proc(window, message, wParam, lParam) : 0;
    if (message == WM_SIZE)
    {
        InvalidateRect(window, nullptr, FALSE);
    }
    if (message == WM_DESTROY)
    {
        // Order matters: frames and font are released through the dialog, and Forget then frees
        // it. From here on FindDialog returns null for this window, which is how the modal loop
        // notices.
        dialogs::EndFrames(*dialog);
        if (dialog->font != nullptr)
        {
            DeleteObject(dialog->font);
        }
        Forget(dialog);
    }
    return handled;
}

const char* ClassOf(eDialogControlClass kind)
{
    switch (kind)
    {
    case eDialogListBox:
        return LISTBOX_CLASS;
    case eDialogStatic:
        return STATIC_CLASS;
    // Push buttons and check boxes share this class; MakeControls sets check boxes apart with
    // BS_AUTOCHECKBOX.
    default:
        return BUTTON_CLASS;
    }
}

void MakeControls(TDialog& dialog, const TDialogResource& resource, HINSTANCE instance)
{
    for (WORD i = 0; i < resource.controlCount; ++i)
    {
        const TDialogControl& item = resource.controls[i];
        const int x = ToPixels(item.x, dialog.baseX, 4);
        const int y = ToPixels(item.y, dialog.baseY, 8);
        const int width = ToPixels(item.width, dialog.baseX, 4);
        const int height = ToPixels(item.height, dialog.baseY, 8);
        const DWORD style = item.style | WS_CHILD | WS_VISIBLE |
                            (item.kind == eDialogCheckBox ? BS_AUTOCHECKBOX : 0);
        // For a child window the menu argument carries the control id, which GetDlgItem and
        // GetDlgCtrlID later read back.
        HWND window = CreateWindowExA(
            0, ClassOf(item.kind), item.text, style, x, y, width, height, dialog.window,
            reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        TDialogControlState* control = dialogs::FindControl(window);
        // The record is looked up, not made, here; a window without one is skipped and gets
        // neither text nor font.
        if (control == nullptr)
        {
            continue;
        }
        control->text = item.text != nullptr ? item.text : "";
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.font), FALSE);
    }
}

// The dialog's font and the base units it gives.
bool MakeFont(TDialog& dialog, const TDialogResource& resource)
{
    // Points to pixels, rounded to nearest by adding half the divisor: 10 points give (1200 + 36)
    // / 72 = 17, where plain division would give 16.
    const int height = (resource.pointSize * DIALOG_DPI + POINTS_PER_INCH / 2) / POINTS_PER_INCH;
    dialog.font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                              VARIABLE_PITCH, resource.font);
    CFontFace* face = GdiFontFace(dialog.font);
    // The font handle stays in the dialog on failure, and the caller deletes it.
    if (face == nullptr)
    {
        return false;
    }
    dialog.baseX = face->AverageWidth();
    dialog.baseY = face->LineHeight();
    dialog.faces.push_back(dialogs::FaceOf(dialog, nullptr));
    return true;
}
} // namespace

namespace dialogs
{
// Also serves as the test of whether a dialog still exists. The null check matters because a
// dialog being made has a null window and would otherwise match a null handle.
TDialog* FindDialog(HWND window)
{
    for (const auto& dialog : gDialogs)
    {
        if (dialog->window == window && window != nullptr)
        {
            return dialog.get();
        }
    }
    return nullptr;
}

// Searches the controls of all dialogs. The owner is optional and is written only when a control
// is found.
TDialogControlState* FindControl(HWND window, TDialog** owner)
{
    for (const auto& dialog : gDialogs)
    {
        for (const auto& control : dialog->controls)
        {
            if (control->window == window)
            {
                if (owner != nullptr)
                {
                    *owner = dialog.get();
                }
                return control.get();
            }
        }
    }
    return nullptr;
}

void Invalidate(HWND control)
{
    InvalidateRect(control, nullptr, FALSE);
}

// Records keep the order in which they are added; CreateDialogParamA passes the first one's window
// to WM_INITDIALOG. The returned pointer stays owned by the dialog.
TDialogControlState* AddControl(TDialog& dialog, HWND window, eDialogControlClass kind, DWORD style)
{
    auto control = std::make_unique<TDialogControlState>();
    control->window = window;
    control->kind = kind;
    control->id = WORD(GetDlgCtrlID(window));
    control->style = style;
    control->font = dialog.font;
    dialog.controls.push_back(std::move(control));
    return dialog.controls.back().get();
}
} // namespace dialogs

void RegisterDialogResource(const TDialogResource* resource)
{
    if (resource != nullptr)
    {
        gResources[resource->id] = resource;
    }
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR resourceName, HWND parent, DLGPROC proc,
                        LPARAM initParam)
{
    // The name is taken as an integer resource, as MAKEINTRESOURCE makes it, and never read as a
    // string; only its low 16 bits count.
    const WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(resourceName));
    const auto found = gResources.find(id);
    if (found == gResources.end() || !RegisterClasses())
    {
        return nullptr;
    }
    const TDialogResource& resource = *found->second;
    gDialogs.push_back(std::make_unique<TDialog>());
    TDialog* dialog = gDialogs.back().get();
    dialog->proc = proc;
    if (!MakeFont(*dialog, resource))
    {
        // No window exists yet, so no WM_DESTROY will clean up; the font and the record are
        // released by hand.
        DeleteObject(dialog->font);
        Forget(dialog);
        return nullptr;
    }
    gCreating = dialog;
    // Visibility is held back so that the window appears only after its controls exist and
    // WM_INITDIALOG has been handled.
    const DWORD style = (resource.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND window = CreateWindowExA(0, DIALOG_CLASS, resource.caption, style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, ToPixels(resource.width, dialog->baseX, 4),
                                  ToPixels(resource.height, dialog->baseY, 8), parent, nullptr,
                                  instance, nullptr);
    // Cleared at once, since the dialog may be forgotten just below and the pointer would then
    // dangle.
    gCreating = nullptr;
    if (window == nullptr || !dialogs::StartFrames(*dialog))
    {
        if (window != nullptr)
        {
            // Destroying the window runs the WM_DESTROY branch, which frees the font and the
            // record. Clearing the procedure first keeps the caller from hearing about a dialog
            // that was never initialised.
            dialog->proc = nullptr;
            DestroyWindow(window);
        }
        else
        {
            DeleteObject(dialog->font);
            Forget(dialog);
        }
        return nullptr;
    }
    MakeControls(*dialog, resource, instance);
    const HWND first = dialog->controls.empty() ? nullptr : dialog->controls.front()->window;
    if (proc != nullptr)
    {
        // Sent after the controls are made, so the procedure can fill them in. Its return value is
        // not used.
        proc(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    }
    if ((resource.style & WS_VISIBLE) != 0)
    {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

BOOL IsDialogMessageA(HWND dialog, MSG* message)
{
    if (message == nullptr || dialogs::FindDialog(dialog) == nullptr)
    {
        return FALSE;
    }
    HWND target = message->hwnd;
    // Climbs from the message's window through its parents; reaching null means the message
    // belongs elsewhere and is left to the caller.
    while (target != nullptr && target != dialog)
    {
        target = GetParent(target);
    }
    if (target == nullptr)
    {
        return FALSE;
    }
    if (message->message == WM_KEYDOWN &&
        (message->wParam == WPARAM(VK_ESCAPE) || message->wParam == WPARAM(VK_RETURN)))
    {
        // Escape and Enter become Cancel and OK commands whichever control the key was meant for.
        const int id = message->wParam == WPARAM(VK_ESCAPE) ? IDCANCEL : IDOK;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        return TRUE;
    }
    // The message is dispatched here, so a caller that gets TRUE must not dispatch it again.
    DispatchMessageA(message);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

// On false the outputs are left untouched; on true all three are written, so none may be null.
bool DialogLastFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height)
{
    const TDialog* dialog = dialogs::FindDialog(window);
    if (dialog == nullptr || dialog->lastFrame.empty())
    {
        return false;
    }
    *pixels = dialog->lastFrame;
    *width = dialog->frameWidth;
    *height = dialog->frameHeight;
    return true;
}

int DialogListRowHeight(HWND list)
{
    TDialog* dialog = nullptr;
    const TDialogControlState* control = dialogs::FindControl(list, &dialog);
    return control != nullptr && control->kind == eDialogListBox
               ? dialogs::RowHeight(*dialog, *control)
               : 0;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR resource, HWND owner, DLGPROC proc,
                        LPARAM initParam)
{
    HWND window = CreateDialogParamA(instance, resource, owner, proc, initParam);
    TDialog* dialog = dialogs::FindDialog(window);
    // Covers failed creation too, since FindDialog gives null for a null window.
    if (dialog == nullptr)
    {
        return -1;
    }
    ShowWindow(window, SW_SHOW);
    InvalidateRect(window, nullptr, FALSE);
    MSG message{};
    INT_PTR result = IDCANCEL;
    // Existence is checked before the ended flag is read, because a handled message may have
    // destroyed the dialog and left this pointer dangling.
    while (dialogs::FindDialog(window) == dialog && !dialog->ended)
    {
        // No window filter, so other windows of this thread keep getting their messages while the
        // dialog is up.
        if (!GetMessageA(&message, nullptr, 0, 0))
        {
            // The quit message is for the loop outside: put it back and end as cancelled.
            PostQuitMessage(int(message.wParam));
            break;
        }
        if (!IsDialogMessageA(window, &message))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (dialogs::FindDialog(window) == dialog)
    {
        // Read before DestroyWindow, which frees the dialog. If the window already went away
        // during the loop, the result stays IDCANCEL.
        result = dialog->ended ? dialog->result : IDCANCEL;
        DestroyWindow(window);
    }
    return result;
}

// Only marks and hides the dialog, so its procedure can call this while handling a message.
// DialogBoxParamA destroys the window afterwards; a dialog made with CreateDialogParamA alone
// stays until its owner destroys it.
BOOL EndDialog(HWND window, INT_PTR result)
{
    TDialog* dialog = dialogs::FindDialog(window);
    if (dialog == nullptr)
    {
        return FALSE;
    }
    dialog->ended = true;
    dialog->result = result;
    ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    // TRUE says that the control exists, not what it answered to BM_SETCHECK.
    return GetDlgItem(dialog, id) != nullptr
               ? (SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0), TRUE)
               : FALSE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    // A missing control gives 0, the same as an unchecked one.
    return UINT(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SetWindowTextW(control, text) : FALSE;
}
