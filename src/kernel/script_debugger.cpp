// The script debugger window: a modeless dialog beside the game window showing a script's
// source with its current line and breakpoints, and its variables, with Run, Step and Toggle
// Break. It works on scripts compiled with their source kept; while it steps, the game waits
// inside CScript::RunBlock, which pumps the window messages here.
#include "kernel/report.h"
#include "kernel/script.h"
#include "kernel/shell_state.h"
#include "platform/dialogs/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/user.h"

#include <cstdio>
#include <cstring>

namespace
{
// Dialog resource 103 and its controls.
constexpr WORD IDD_SCRIPT_DEBUGGER = 103;
constexpr WORD IDC_SCRIPT_SOURCE = 1005;
constexpr WORD IDC_SCRIPT_VARIABLES = 1007;
constexpr WORD IDC_SCRIPT_STEP = 1008;
constexpr WORD IDC_SCRIPT_RUN = 1009;
constexpr WORD IDC_SCRIPT_TOGGLE = 1010;

// LBS_NOTIFY makes a click on a row arrive as WM_COMMAND with LBN_SELCHANGE, which
// OnDebuggerMessage relies on. LBS_NOINTEGRALHEIGHT lets the lists keep the exact heights
// LayoutDebugger gives them.
constexpr DWORD LIST_STYLES = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
// The source list draws its own rows, and LBS_HASSTRINGS makes it keep their text, which
// DrawSourceRow reads back. It must not be sorted, because a row number doubles as an index into
// mLineTable.
const TDialogControl DEBUGGER_CONTROLS[] = {
    {eDialogPushButton, "Run", IDC_SCRIPT_RUN, 7, 7, 50, 14, WS_TABSTOP},
    {eDialogPushButton, "Toggle Break", IDC_SCRIPT_TOGGLE, 67, 7, 50, 14, WS_TABSTOP},
    {eDialogPushButton, "Step", IDC_SCRIPT_STEP, 151, 7, 50, 14, WS_TABSTOP},
    {eDialogListBox, "", IDC_SCRIPT_SOURCE, 7, 24, 194, 169,
     LIST_STYLES | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS},
    {eDialogListBox, "", IDC_SCRIPT_VARIABLES, 7, 201, 194, 102, LIST_STYLES | LBS_SORT},
};
const TDialogResource DEBUGGER_DIALOG = {
    IDD_SCRIPT_DEBUGGER,
    "Debugger",
    208,
    310,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT,
    "MS Shell Dlg",
    8,
    DEBUGGER_CONTROLS,
    sizeof(DEBUGGER_CONTROLS) / sizeof(DEBUGGER_CONTROLS[0]),
};

// The commands the buttons set, cleared before each wait.
constexpr u32 DEBUG_COMMAND_STEP = 1;
constexpr u32 DEBUG_COMMAND_RUN = 2;
// MakeSourceRow adds this bit to a space to form a row's first character, so a breakpoint row is
// stored with '!' there.
constexpr u4 BREAKPOINT_FLAG = 1;
// Colours of the current line and of breakpoint lines.
constexpr COLORREF CURRENT_LINE_COLOUR = RGB(255, 255, 0);
constexpr COLORREF BREAKPOINT_COLOUR = RGB(200, 150, 150);
// The variables list's font.
constexpr int VARIABLES_FONT_HEIGHT = 15;
constexpr const char* VARIABLES_FONT = "Courier New";
// Spaces a tab becomes in a source row.
constexpr int TAB_SPACES = 4;
// Characters of a source row, its flag character and separating space included: longer lines
// are cut.
constexpr size_t SOURCE_ROW_SIZE = 256;
// The widest row for a short name is 30 characters of padded name, 3 of separator, 11 of number
// and the terminator, 45 in all, so 48 beyond the name limit is enough for long names too.
constexpr size_t VARIABLE_ROW_SIZE = SCRIPT_MAX_NAME + 48;

// The lists' places for a client area of right edge R and bottom B: the source list takes three
// fifths of what the buttons leave, the variables list the rest.
void LayoutDebugger(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    const LONG right = client.right;
    const LONG bottom = client.bottom;
    // With bottom = 513 the source list is (1539 - 189) / 5 = 270 high from 42 to 312, and the
    // variables list is (1026 - 126) / 5 = 180 high from 318 to 498, leaving a margin of 15.
    const LONG sourceHeight = (3 * bottom - 189) / 5;
    MoveWindow(GetDlgItem(window, IDC_SCRIPT_SOURCE), 15, 42, right - 29, sourceHeight, TRUE);
    MoveWindow(GetDlgItem(window, IDC_SCRIPT_VARIABLES), 15, 48 + sourceHeight, right - 29,
               (2 * bottom - 126) / 5, TRUE);
}

// Creation and destruction are handled without the script, since its pointer is stored in the
// window only after CreateDialogA returns. Messages that come before that find a null pointer and
// get FALSE, the default handling.
INT_PTR DebuggerDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        SetWindowPos(window, nullptr, gScreenWidth, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HFONT font = CreateFontA(VARIABLES_FONT_HEIGHT, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 ANTIALIASED_QUALITY, VARIABLE_PITCH, VARIABLES_FONT);
        SendDlgItemMessageA(window, IDC_SCRIPT_VARIABLES, WM_SETFONT,
                            reinterpret_cast<WPARAM>(font), FALSE);
        LayoutDebugger(window);
        // FALSE tells the dialog manager not to set the keyboard focus itself.
        return FALSE;
    }
    if (message == WM_DESTROY)
    {
        // The variables list's font goes with the window.
        HFONT font = reinterpret_cast<HFONT>(
            SendDlgItemMessageA(window, IDC_SCRIPT_VARIABLES, WM_GETFONT, 0, 0));
        // WM_DESTROY reaches the dialog while its child controls still exist, so the list can be
        // asked for its font and parted from it before the font is deleted.
        SendDlgItemMessageA(window, IDC_SCRIPT_VARIABLES, WM_SETFONT, 0, FALSE);
        if (font != nullptr)
        {
            DeleteObject(font);
        }
        return FALSE;
    }
    CScript* script = reinterpret_cast<CScript*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return script != nullptr ? script->OnDebuggerMessage(window, message, wParam, lParam) : FALSE;
}

// A source row: the flag character, a space, and the line up to its end with tabs expanded.
void MakeSourceRow(const char* line, const TScriptLine* record, char* row)
{
    size_t length = 0;
    row[length++] = static_cast<char>(' ' + (record != nullptr ? record->flags : 0));
    row[length++] = ' ';
    // The limit keeps one byte for the terminator, so a row holds at most 255 characters. Stopping
    // at '\r' as well keeps it out of the row when lines end in "\r\n".
    for (; *line != 0 && *line != '\n' && *line != '\r' && length + 1 < SOURCE_ROW_SIZE; ++line)
    {
        if (*line == '\t')
        {
            for (int i = 0; i < TAB_SPACES && length + 1 < SOURCE_ROW_SIZE; ++i)
            {
                row[length++] = ' ';
            }
        }
        else
        {
            row[length++] = *line;
        }
    }
    row[length] = 0;
}
} // namespace

// Starts stepping, with the window opened first if need be. Each breakpoint that is hit comes
// through here, so with the window already open only the stepping state and the display state are
// reset.
void CScript::OpenDebugger()
{
    if (mSource == nullptr)
    {
        return;
    }
    if (mDebugWindow == nullptr)
    {
        RegisterDialogResource(&DEBUGGER_DIALOG);
        mDebugWindow = CreateDialogA(gInstance, MAKEINTRESOURCEA(IDD_SCRIPT_DEBUGGER), gMainWindow,
                                     DebuggerDlgProc);
        if (mDebugWindow == nullptr)
        {
            // Without its window nothing could release a stepping script: it runs on.
            LogWarning("The script debugger window cannot be opened");
            return;
        }
        SetWindowLongPtrA(mDebugWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(mDebugWindow, SW_SHOW);
        mLineBrush = CreateSolidBrush(CURRENT_LINE_COLOUR);
        mBreakBrush = CreateSolidBrush(BREAKPOINT_COLOUR);
        // ShowCursor keeps a counter, so this call has to be matched by exactly one
        // ShowCursor(FALSE), which CloseDebugger makes.
        ShowCursor(TRUE);
    }
    mStepping = true;
    mShownLine = -1;
    mSelectedRow = -1;
    mTopRow = -1;
    PrepareDebugLines();
}

// Builds the table once and keeps it for later openings. The breakpoints themselves live in the
// blocks' line records, and the table only points at them.
void CScript::PrepareDebugLines()
{
    if (mLineTable != nullptr)
    {
        return;
    }
    // Counting starts at one because the last line has no newline after it: "a\nb" has one newline
    // and two lines.
    mNumLines = 1;
    for (const char* c = mSource.get(); *c != 0; ++c)
    {
        mNumLines += *c == '\n' ? 1 : 0;
    }
    mLineTable.reset(new TDebugLine[static_cast<size_t>(mNumLines)]);
    const char* line = mSource.get();
    for (s4 i = 0; i < mNumLines; ++i)
    {
        mLineTable[static_cast<size_t>(i)] = TDebugLine{line, nullptr};
        line = strchr(line, '\n');
        // strchr finds nothing only on the last line, so the empty string ends the loop without
        // going into the table.
        line = line != nullptr ? line + 1 : "";
    }
    MapBlockLines(mRootBlock);
}

void CScript::MapBlockLines(s4 index)
{
    const TScriptBlock& block = mBlocks[static_cast<u32>(index)];
    for (u4 i = 0; i < block.numStatements && block.lines != nullptr; ++i)
    {
        const s4 statement = block.statements[i];
        // A tagged word is a nested block, whose statements are mapped by recursion. The line of
        // its header gets no record from this, so a breakpoint cannot be set there.
        if ((statement & CS_MASK_BLOCK) != 0)
        {
            MapBlockLines(statement & ~CS_MASK_BLOCK);
            continue;
        }
        const s4 line = block.lines[i].line;
        if (line >= 1 && line <= mNumLines)
        {
            // The table points at the very record that RunBlock hands to DebugStatement, so a
            // toggle in the window takes effect the next time the statement is reached.
            mLineTable[static_cast<size_t>(line - 1)].record = &block.lines[i];
        }
    }
    // The statements of an ELSE block take breakpoints as those of its IF block do.
    if (block.elseBlock != CS_MASK_BLOCK)
    {
        // elseBlock holds a plain index, so unlike a statement word it has no tag to remove.
        MapBlockLines(block.elseBlock);
    }
}

// DebuggerPump calls this on every turn of its wait, so the lists are refilled only when the line
// differs from the one shown. Setting mShownLine to -1 forces a refill on the same line.
void CScript::RefreshDebugger()
{
    if (mDebugWindow == nullptr || mLine == mShownLine)
    {
        return;
    }
    mShownLine = mLine;
    SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_SOURCE, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_VARIABLES, LB_RESETCONTENT, 0, 0);
    char row[SOURCE_ROW_SIZE];
    for (s4 i = 0; i < mNumLines; ++i)
    {
        const TDebugLine& line = mLineTable[static_cast<size_t>(i)];
        MakeSourceRow(line.start, line.record, row);
        SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_SOURCE, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(row));
    }
    // Emptying the list lost its scroll position. The saved one is used once and then dropped, so
    // that on the next statement the selection decides what is in view.
    if (mTopRow != -1)
    {
        SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_SOURCE, LB_SETTOPINDEX, WPARAM(mTopRow), 0);
        mTopRow = -1;
    }
    // A row of -1 clears the selection. The cast through intptr_t keeps the sign when WPARAM is
    // wider than 32 bits.
    SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_SOURCE, LB_SETCURSEL,
                        static_cast<WPARAM>(static_cast<intptr_t>(mSelectedRow)), 0);
    char variable[VARIABLE_ROW_SIZE];
    for (u32 i = 0; i < mHelper->mVars.NumElements(); ++i)
    {
        const TScriptVariable& v = mHelper->mVars[i];
        snprintf(variable, sizeof(variable), "%-30s : %d", v.name, v.value);
        SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_VARIABLES, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(variable));
    }
}

// Takes at most one message a turn and does not block, so DebugStatement calls it in a loop until
// it returns true.
bool CScript::DebuggerPump()
{
    RefreshDebugger();
    // Clearing before the message is handled makes one Step click release one statement. The
    // handler sets the bits again during the dispatch below.
    mDebugCommands = 0;
    MSG message;
    // The null window takes messages for all windows of this thread, so the game window is still
    // served while the script waits.
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            mStepping = false;
            // The main loop still has to see it to end the program.
            PostQuitMessage(static_cast<int>(message.wParam));
        }
        else if (mDebugWindow == nullptr || !IsDialogMessageA(mDebugWindow, &message))
        {
            // IsDialogMessageA dispatches what it handles, so only messages it turned down may be
            // dispatched here.
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if ((mDebugCommands & DEBUG_COMMAND_RUN) != 0)
    {
        mStepping = false;
    }
    // Run, closing the window and WM_QUIT all end the wait by clearing mStepping. Step leaves it
    // set, so the next statement waits again.
    return !mStepping || (mDebugCommands & DEBUG_COMMAND_STEP) != 0;
}

void CScript::DebugStatement(const TScriptLine& line)
{
    if ((line.flags & BREAKPOINT_FLAG) != 0)
    {
        OpenDebugger();
    }
    if (!mStepping)
    {
        return;
    }
    mLine = line.line;
    mSelectedRow = line.line - 1;
    while (!DebuggerPump())
    {
    }
}

void CScript::ToggleBreakpoint()
{
    const LRESULT row = SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_SOURCE, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when nothing is selected, and a row without a statement
    // has no record to mark.
    if (row < 0 || row >= mNumLines || mLineTable[static_cast<size_t>(row)].record == nullptr)
    {
        return;
    }
    mTopRow = s4(SendDlgItemMessageA(mDebugWindow, IDC_SCRIPT_SOURCE, LB_GETTOPINDEX, 0, 0));
    mSelectedRow = s4(row);
    mLineTable[static_cast<size_t>(row)].record->flags ^= BREAKPOINT_FLAG;
    // The current line has not changed, so without this the refresh would return early and the new
    // flag would not show.
    mShownLine = -1;
    RefreshDebugger();
}

void CScript::DrawSourceRow(const DRAWITEMSTRUCT& item)
{
    char text[SOURCE_ROW_SIZE] = {};
    // The buffer has the size MakeSourceRow fills at most, so the text fits. For an empty list the
    // item is -1, the call fails, and only the background is painted.
    const LRESULT length =
        SendMessageA(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
    const u4 flags = length > 0 ? static_cast<u4>(text[0] - ' ') : 0;
    text[0] = ' ';
    RECT area = item.rcItem;
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // The current line's colour wins over the breakpoint colour, but the 'B' is still written
    // below, so a current line with a breakpoint starts with "B>".
    if (s4(item.itemID) == mLine - 1)
    {
        brush = mLineBrush;
        text[1] = '>';
    }
    else if ((flags & BREAKPOINT_FLAG) != 0)
    {
        brush = mBreakBrush;
    }
    FillRect(item.hDC, &area, brush);
    if ((item.itemState & ODS_SELECTED) != 0)
    {
        // The hollow brush makes Rectangle draw just an outline, leaving the row's colour visible.
        SelectObject(item.hDC, GetStockObject(HOLLOW_BRUSH));
        Rectangle(item.hDC, area.left, area.top, area.right, area.bottom);
    }
    if (length > 0)
    {
        SetBkMode(item.hDC, TRANSPARENT);
        if ((flags & BREAKPOINT_FLAG) != 0)
        {
            text[0] = 'B';
        }
        // DT_NOPREFIX keeps the "&&" of conditions as written; otherwise DrawTextA would take '&'
        // as an underline mark.
        DrawTextA(item.hDC, text, -1, &area, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

INT_PTR CScript::OnDebuggerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SIZE:
    case WM_SIZING:
        LayoutDebugger(window);
        return TRUE;
    case WM_DRAWITEM:
        DrawSourceRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDC_SCRIPT_STEP:
            // The buttons only set a bit. DebuggerPump reads it once the dispatch that led here
            // returns.
            mDebugCommands |= DEBUG_COMMAND_STEP;
            break;
        case IDC_SCRIPT_RUN:
            mDebugCommands |= DEBUG_COMMAND_RUN;
            break;
        case IDC_SCRIPT_TOGGLE:
            ToggleBreakpoint();
            break;
        case IDC_SCRIPT_SOURCE:
            if (HIWORD(wParam) == LBN_SELCHANGE)
            {
                const LRESULT row =
                    SendMessageA(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0);
                if (row >= 0 && row < mNumLines)
                {
                    mTopRow =
                        s4(SendMessageA(reinterpret_cast<HWND>(lParam), LB_GETTOPINDEX, 0, 0));
                    mSelectedRow = s4(row);
                    // The refill this forces happens on the next turn of DebuggerPump, and
                    // restores the scroll position and row saved above.
                    mShownLine = -1;
                }
            }
            break;
        default:
            break;
        }
        return TRUE;
    case WM_CLOSE:
        CloseDebugger();
        return TRUE;
    default:
        return FALSE;
    }
}

void CScript::CloseDebugger()
{
    if (mDebugWindow == nullptr)
    {
        return;
    }
    ShowCursor(FALSE);
    DeleteObject(mLineBrush);
    DeleteObject(mBreakBrush);
    mLineBrush = nullptr;
    mBreakBrush = nullptr;
    HWND window = mDebugWindow;
    // Cleared before DestroyWindow, so code reached during the destruction sees the debugger as
    // closed and a second CloseDebugger returns at once.
    mDebugWindow = nullptr;
    DestroyWindow(window);
    // Releases a statement waiting in DebugStatement. The line table and the breakpoints stay for
    // the next opening.
    mStepping = false;
}
