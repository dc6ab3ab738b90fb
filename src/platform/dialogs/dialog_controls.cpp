// The controls' window procedures: push buttons, check boxes, statics and list boxes keep their
// state here and answer the messages the program sends them.
#include "platform/dialogs/dialogs_internal.h"
#include "platform/gdi/font_face.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// Pixels between the rows of a list box beyond the font's own line height.
constexpr int ROW_SPACING = 1;

// Answers list messages from the stored rows; a change to rows, selection or top row also
// invalidates the window so that a new frame shows it.
LRESULT ListBoxMessage(TDialog& dialog, TDialogControlState& list, UINT message, WPARAM wParam,
                       LPARAM lParam)
{
    const int count = int(list.rows.size());
    // WPARAM is unsigned: the signed cast turns an index passed as -1 back into -1, which the
    // range checks below then catch.
    const int index = int(static_cast<intptr_t>(wParam));
    switch (message)
    {
    case LB_ADDSTRING:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        const std::string row = text != nullptr ? text : "";
        auto at = list.rows.end();
        if ((list.style & LBS_SORT) != 0)
        {
            // Finds the first row that sorts after the new one, ignoring case, so equal texts keep
            // their order of arrival. With rows "a" and "C", adding "B" gives index 1.
            at = std::find_if(list.rows.begin(), list.rows.end(),
                              [&row](const std::string& other)
                              { return strcasecmp(other.c_str(), row.c_str()) > 0; });
        }
        // Taken before the insertion, which invalidates the iterator.
        const LRESULT added = at - list.rows.begin();
        list.rows.insert(at, row);
        // The selection stays on its row: with row 1 selected, an insertion at 1 moves it to 2. No
        // selection (-1) is below any added index and stays as it is.
        if (list.selected >= added)
        {
            ++list.selected;
        }
        dialogs::Invalidate(list.window);
        return added;
    }
    case LB_RESETCONTENT:
        list.rows.clear();
        list.selected = -1;
        list.top = 0;
        // While this count is above zero DrawListBox scrolls to top; afterwards it reads top back
        // from the scroll position, which would overwrite a value set here.
        list.scrollFrames = 2;
        dialogs::Invalidate(list.window);
        return 0;
    case LB_SETCURSEL:
    {
        if (index < 0 || index >= count)
        {
            list.selected = -1;
            dialogs::Invalidate(list.window);
            return LB_ERR;
        }
        list.selected = index;
        const int visible = dialogs::VisibleRows(dialog, list);
        if (index < list.top || index >= list.top + visible)
        {
            // Scrolls just far enough. A row above the view becomes the top one; a row below
            // becomes the last visible one: index 7 with 5 visible rows gives top 3, showing rows
            // 3 to 7.
            list.top = index < list.top ? index : std::max(0, index - visible + 1);
            list.scrollFrames = 2;
        }
        dialogs::Invalidate(list.window);
        return index;
    }
    case LB_GETCURSEL:
        return list.selected >= 0 ? list.selected : LB_ERR;
    case LB_GETTEXT:
        if (index < 0 || index >= count || lParam == 0)
        {
            return LB_ERR;
        }
        // Copies the terminator too, so the caller's buffer needs one byte more than LB_GETTEXTLEN
        // reports.
        memcpy(reinterpret_cast<char*>(lParam), list.rows[size_t(index)].c_str(),
               list.rows[size_t(index)].size() + 1);
        return LRESULT(list.rows[size_t(index)].size());
    case LB_GETTEXTLEN:
        return index >= 0 && index < count ? LRESULT(list.rows[size_t(index)].size()) : LB_ERR;
    case LB_GETCOUNT:
        return count;
    case LB_GETTOPINDEX:
        return list.top;
    case LB_SETTOPINDEX:
        // An empty list accepts any index from 0 up; the clamp below then makes it 0.
        if (index < 0 || (index >= count && count > 0))
        {
            return LB_ERR;
        }
        // The last page stays full: 10 rows with 4 visible allow a top of at most 6.
        list.top = std::min(index, std::max(0, count - dialogs::VisibleRows(dialog, list)));
        list.scrollFrames = 2;
        dialogs::Invalidate(list.window);
        return 0;
    default:
        return DefWindowProcA(list.window, message, wParam, lParam);
    }
}
} // namespace

namespace dialogs
{
// Falls back from the control's font to the dialog's, and then to an empty file name with 0
// pixels, for which BuildFonts uses ImGui's own font.
TDialogFace FaceOf(const TDialog& dialog, HFONT font)
{
    CFontFace* face = GdiFontFace(font != nullptr ? font : dialog.font);
    if (face == nullptr)
    {
        face = GdiFontFace(dialog.font);
    }
    return face != nullptr ? TDialogFace{face->File(), face->LineHeight()} : TDialogFace{"", 0};
}

// At least 1 pixel plus the spacing, even without a face, since VisibleRows and DrawListBox divide
// by it. A line height of 13 gives rows of 14.
int RowHeight(const TDialog& dialog, const TDialogControlState& control)
{
    return std::max(FaceOf(dialog, control.font).pixels, 1) + ROW_SPACING;
}

// Counts whole rows only: a client height of 100 with rows of 14 gives 7. A list lower than one
// row still counts as showing one, which keeps the scroll arithmetic above valid.
int VisibleRows(const TDialog& dialog, const TDialogControlState& control)
{
    RECT client{};
    GetClientRect(control.window, &client);
    return std::max(1, int(client.bottom) / RowHeight(dialog, control));
}

namespace
{
eDialogControlClass ButtonKind(DWORD style)
{
    return (style & BS_TYPEMASK) == BS_AUTOCHECKBOX ? eDialogCheckBox : eDialogPushButton;
}

// A control made as a child of a dialog joins it when it is created.
void Adopt(HWND window, eDialogControlClass kind)
{
    TDialog* dialog = FindDialog(GetParent(window));
    // A window whose parent is no dialog is not adopted, and one already listed is not added
    // twice.
    if (dialog != nullptr && FindControl(window) == nullptr)
    {
        const DWORD style = DWORD(GetWindowLongPtrA(window, GWL_STYLE));
        AddControl(*dialog, window, kind == eDialogPushButton ? ButtonKind(style) : kind, style);
    }
}

LRESULT CheckBoxMessage(TDialogControlState& box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case BM_GETCHECK:
        return box.checked ? LRESULT(BST_CHECKED) : LRESULT(BST_UNCHECKED);
    case BM_SETCHECK:
        // Changes the state without queuing a command; BN_CLICKED comes only from a click seen by
        // DrawCheckBox.
        box.checked = wParam == BST_CHECKED;
        Invalidate(box.window);
        return 0;
    default:
        return DefWindowProcA(box.window, message, wParam, lParam);
    }
}

// The kind passed in matters only at WM_CREATE. Later messages go by the kind stored in the
// control, because a window of the button class may have become a check box.
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                    eDialogControlClass kind)
{
    if (message == WM_CREATE)
    {
        Adopt(window, kind);
        return 0;
    }
    TDialog* dialog = nullptr;
    TDialogControlState* control = FindControl(window, &dialog);
    // Windows that Adopt passed over have no state here and get the default handling.
    if (control == nullptr)
    {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_SETFONT)
    {
        control->font = reinterpret_cast<HFONT>(wParam);
        const TDialogFace face = FaceOf(*dialog, control->font);
        // The font atlas is built from this list, so a new face must be entered before it can be
        // drawn. A face already listed needs no rebuild.
        if (std::find(dialog->faces.begin(), dialog->faces.end(), face) == dialog->faces.end())
        {
            dialog->faces.push_back(face);
            dialog->facesChanged = true;
        }
        Invalidate(window);
        return 0;
    }
    if (message == WM_GETFONT)
    {
        return reinterpret_cast<LRESULT>(control->font);
    }
    if (message == WM_SETTEXT)
    {
        control->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        Invalidate(window);
        return TRUE;
    }
    if (control->kind == eDialogListBox)
    {
        return ListBoxMessage(*dialog, *control, message, wParam, lParam);
    }
    if (control->kind == eDialogCheckBox)
    {
        return CheckBoxMessage(*control, message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
} // namespace

// Serves push buttons and check boxes alike; Adopt tells them apart by the window style.
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc(window, message, wParam, lParam, eDialogPushButton);
}

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc(window, message, wParam, lParam, eDialogListBox);
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc(window, message, wParam, lParam, eDialogStatic);
}
} // namespace dialogs
