// The debug console, the runtime statistics dump and the script test.
#include "app/developer_tools.h"

#include "app/main_window.h"

#include "battle/battle_script_handler.h"
#include "kernel/file_list.h"
#include "kernel/report.h"
#include "kernel/script_function_handler.h"
#include "kernel/wide_string.h"
#include "platform/granny/granny.h"
#include "platform/win32/crt.h"
#include "platform/win32/debug.h"
#include "ui/ui_list_box.h"
#include "ui/ui_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>

// The zeros are placeholder values. The empty name must stay last, since it marks the end of the
// table.
const TScriptPredefined gCardScriptPredefined[CARD_SCRIPT_PREDEFINED_COUNT] = {
    {"gCardSquad", 0}, {"gCardX", 0},         {"gCardY", 0},
    {"gCardSide", 0},  {"gCardEnemySide", 0}, {"", 0},
};

namespace
{
CScriptFunctionHandler* MakeBattleScriptHandler()
{
    return new CBattleScriptHandler();
}
} // namespace

TScriptHandlerMaker gBattleScriptHandlerMaker = MakeBattleScriptHandler;

namespace
{
constexpr size_t SCRIPT_PATH_SIZE = 1024;

// The UI tick count at the last statistics dump.
u32 gLastStatsTick = 0;

// The type tag is checked before the downcast, so a control of another type that bears the list's
// name gives null.
CUIListBox* AsConsoleList(CUIObject* control)
{
    return control != nullptr && control->mType == eUITypeListBox
               ? static_cast<CUIListBox*>(control)
               : nullptr;
}

// The screen's console list: its root when the root is the list, else the first list found
// under one of the root's children, in child order.
CUIObject* ConsoleListOf(CUIObject* root)
{
    if (root == nullptr)
    {
        return nullptr;
    }
    if (_stricmp(root->mName, DEBUG_CONSOLE_LIST) == 0)
    {
        return root;
    }
    for (CUIObject* child = root->mFirstChild; child != nullptr; child = child->mNextSibling)
    {
        if (CUIObject* found = child->FindObject(DEBUG_CONSOLE_LIST))
        {
            return found;
        }
    }
    return nullptr;
}

bool HasScriptExtension(const char* name, const char* extension)
{
    // The length test keeps the subtraction from wrapping on short names, and being strict it also
    // refuses a bare ".BSF". For "A.BSF" the length is 5, so the compare starts at index 1; case
    // is ignored.
    const size_t length = strlen(name);
    return length > SCRIPT_EXTENSION_LENGTH &&
           _stricmp(name + length - SCRIPT_EXTENSION_LENGTH, extension) == 0;
}

void TestScriptFile(const char* path, CScriptFunctionHandler* handler, bool cardScript)
{
    DebugPrint(SCRIPT_TEST_LINE, path);
    CScript* script =
        LoadScriptFile(path, handler, cardScript ? gCardScriptPredefined : nullptr, true);
    if (script == nullptr)
    {
        FatalError(SCRIPT_TEST_FAILED, path, SCRIPT_TEST_UNREADABLE);
    }
    delete script;
}

// Walks the tree depth first: "DATA" is listed as "DATA\*.*", and an entry "X" in it becomes
// "DATA\X". Each level keeps its own two path buffers on the stack and frees its own list;
// snprintf cuts a path that would not fit.
void TestScriptFolder(const char* folder, CScriptFunctionHandler* handler)
{
    char pattern[SCRIPT_PATH_SIZE];
    snprintf(pattern, sizeof(pattern), "%s\\*.*", folder);
    KernelArray<WIN32_FIND_DATAA>* entries = GetFileList(pattern, false);
    for (u32 i = 0; i < entries->NumElements(); ++i)
    {
        const WIN32_FIND_DATAA& entry = (*entries)[i];
        char path[SCRIPT_PATH_SIZE];
        snprintf(path, sizeof(path), "%s\\%s", folder, entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            TestScriptFolder(path, handler);
        }
        else if (HasScriptExtension(entry.cFileName, BATTLE_SCRIPT_EXTENSION) ||
                 HasScriptExtension(entry.cFileName, CARD_SCRIPT_EXTENSION))
        {
            // The branch has let in only the two extensions, so a false result here means a battle
            // script, which gets no predefined variables.
            TestScriptFile(path, handler,
                           HasScriptExtension(entry.cFileName, CARD_SCRIPT_EXTENSION));
        }
    }
    delete entries;
}
} // namespace

// The first screen with a control of that name decides: if it is not a list box the result is
// null, and later screens are not searched.
CUIListBox* FindDebugConsoleList()
{
    if (gUIManager == nullptr)
    {
        return nullptr;
    }
    for (TUIScreen* screen = gUIManager->mScreens; screen != nullptr; screen = screen->next)
    {
        if (CUIObject* found = ConsoleListOf(screen->root))
        {
            return AsConsoleList(found);
        }
    }
    return nullptr;
}

void ShowDebugConsole(bool shown)
{
    if (gUIManager == nullptr)
    {
        return;
    }
    if (shown)
    {
        gUIManager->ShowScreen(DEBUG_CONSOLE_SCREEN);
    }
    else
    {
        gUIManager->HideScreen(DEBUG_CONSOLE_SCREEN);
    }
}

// Being the log hook, this can run before the UI exists or after it is gone; the line is then
// dropped here.
void FillDebugConsoleList(const char* line)
{
    CUIListBox* list = FindDebugConsoleList();
    if (list == nullptr)
    {
        return;
    }
    // Drawn, but hidden from the mouse.
    list->mDrawHidden = 1;
    list->mNoScrollBar = 1;
    list->SetVisible(false, true);
    list->AddItem(CWideString(line), 0, 0, nullptr, nullptr);
    // The new item must already be in the list: with 3 items the scroll becomes 2, the last index,
    // and ClampScroll then brings it into the list's range.
    list->mScroll = s32(list->mItems.NumElements()) - 1;
    list->ClampScroll();
}

void DumpGrannyStats()
{
    const u32 ticks = gUIManager != nullptr ? gUIManager->mTickCount : 0;
    // The library is given the ticks since the last dump: at 4500 after a dump at 1000 it gets
    // 3500. The first dump counts from 0.
    granny_stats* stats = GrannyCaptureCurrentStats(granny_int32x(ticks - gLastStatsTick));
    gLastStatsTick = ticks;
    char** lines = GrannyDumpStatHUD(stats);
    // The text lines come as an array ended by a null pointer; a null array prints nothing.
    for (char** line = lines; line != nullptr && *line != nullptr; ++line)
    {
        OutputDebugStringA(*line);
        OutputDebugStringA("\n");
    }
    GrannyFreeStatHUDDump(lines);
    GrannyFreeStats(stats);
    // Resetting after the capture makes the next dump's counts cover the same interval as its tick
    // difference.
    GrannyResetCounters();
}

void TestScriptAssets(const char* folder)
{
    // One handler serves every script of the run and is freed on return; the functions below only
    // borrow it and pass a null one on unchanged.
    std::unique_ptr<CScriptFunctionHandler> handler(
        gBattleScriptHandlerMaker != nullptr ? gBattleScriptHandlerMaker() : nullptr);
    TestScriptFolder(folder, handler.get());
}
