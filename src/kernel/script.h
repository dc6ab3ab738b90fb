// One compiled script file: battle scripts (".BSF") and card scripts (".CSF").
//
// A script is one statement a line: INT declarations, assignments and calls, IF blocks with an
// optional ELSE, and FOR loops with an initial statement, a condition and a step. Each block's
// "{" stands alone on the line after its header. Conditions join two tests with && or ||
// (longer chains need parentheses) and stop early as C does. LoadScriptFile compiles a file in
// one pass; the host then calls Run again and again (once per model tick), so a script is a set
// of rules re-evaluated every tick, keeping its variable values from run to run. The variable
// "gTick" holds the run count at the start of each run.
//
// Blocks are stored when their closing brace is read, so nested blocks come before their
// parent and the root block is the last. A statement word is a block index tagged with
// CS_MASK_BLOCK or an expression index of the script's CScriptHelper.
//
// A script compiled with its source kept has a debugger (script_debugger.cpp): a window beside
// the game's showing the source with the current line and the variables, where the developer
// steps statement by statement, runs on, and toggles breakpoints, which stay with the
// statements after the window closes. A statement with a breakpoint opens the window; while
// it steps, RunBlock waits before each statement and pumps the window messages itself.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/script_helper.h"
#include "kernel/types.h"
#include "platform/dialogs/dialogs.h"

#include <memory>

constexpr s4 CS_MASK_BLOCK = static_cast<s4>(0xF0000000u);
constexpr s4 CS_MASK_FOR = 0x0F000000;
// Block, condition and loop indices stay below this.
constexpr u32 CS_MAX_INDEX = 0x01000000;
// The buffer one source line is read into, terminator included.
constexpr u32 SCRIPT_LINE_BUFFER = 1024;
// The buffer of one test text or one FOR header segment, terminator included.
constexpr u32 SCRIPT_MAX_TEST = 256;
// How deep IF, ELSE and FOR blocks may nest.
constexpr s4 SCRIPT_MAX_NESTING = 64;

// One variable a host creates before compiling; a list of them ends with an empty name.
struct TScriptPredefined
{
    char name[SCRIPT_MAX_NAME];
    s4 value;
};

struct TScriptLine
{
    s4 line;  // 1-based source line of the statement
    u4 flags; // bit 0: breakpoint
};

struct TScriptBlock
{
    s4 test; // CS_MASK_BLOCK, CS_MASK_FOR | loop index, or an IF condition index
    u4 numStatements;
    s4 elseBlock; // block index, or CS_MASK_BLOCK for none
    s4* statements;
    TScriptLine* lines; // only when the source is kept
};

struct TScriptCondition
{
    s4 lhs; // test expression index, or CS_MASK_BLOCK | sub-condition index
    s4 op;  // 0 none, 1 and, 2 or
    s4 rhs; // second condition when op is 1 or 2
};

struct TScriptFor
{
    s4 init;
    s4 test;
    s4 step;
};

// The blocks of a script. It frees each block's arrays itself, so that nothing is lost when a
// fatal error that a test or fuzz hook survives ends compiling part-way.
class CScriptBlockList : public KernelArray<TScriptBlock>
{
public:
    CScriptBlockList() = default;
    ~CScriptBlockList();
};

// One line of a kept source, for the debugger: where it starts in the source, and the record of
// the statement on it, or null for a line that holds none.
struct TDebugLine
{
    const char* start;
    TScriptLine* record;
};

class CScript
{
public:
    s4 mRootBlock;
    s4 mRunCount;
    std::unique_ptr<CScriptHelper> mHelper;
    TScriptVariable* mTickVar;
    std::unique_ptr<char[]> mSource; // null unless the source is kept
    CScriptBlockList mBlocks;
    KernelArray<TScriptCondition> mConditions;
    KernelArray<TScriptFor> mForLoops;

    // The debugger: its window (null while closed), the brushes of the current line and of
    // breakpoint lines, stepping, the Step (bit 0) and Run (bit 1) commands, the current line
    // (1-based; while compiling, the line counter), the line shown last (-1 forces a refill),
    // the source list's selected row and first visible row to restore (-1 for none), and the
    // table of source lines.
    HWND mDebugWindow = nullptr;
    HBRUSH mLineBrush = nullptr;
    HBRUSH mBreakBrush = nullptr;
    bool mStepping = false;
    u32 mDebugCommands = 0;
    s4 mLine;
    s4 mShownLine = -1;
    s4 mSelectedRow = -1;
    s4 mTopRow = -1;
    std::unique_ptr<TDebugLine[]> mLineTable;
    s4 mNumLines = 0;

    // Compiles the text; sourceName (may be null) names it in messages.
    CScript(const char* text, CScriptFunctionHandler* handler, const TScriptPredefined* list,
            bool keepSource, const char* sourceName = nullptr);
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    void Run();
    void RunBlock(s4 index);
    bool TestCondition(s4 index);

    s4 ParseBlock(s4 nest, s4 test);
    s4 ParseCondition(const char** cursor, bool nested);
    s4 ParseFor(const char** cursor);
    void CountLines(const char* position);
    s4 AddBlock(const TScriptBlock& block);

    // The debugger window (script_debugger.cpp).
    void OpenDebugger();
    void PrepareDebugLines();
    void MapBlockLines(s4 index);
    void RefreshDebugger();
    // One wait step: true once the statement may run.
    bool DebuggerPump();
    INT_PTR OnDebuggerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // What WM_CLOSE does: the cursor hidden again, the brushes deleted, the window destroyed.
    void CloseDebugger();

private:
    // Compile state, meaningful only inside the constructor.
    const char* mText;
    const char* mLineStart;
    const char* mCounted;
    const char* mSourceName;
    bool mKeepSource;

    u32 ReadSourceLine(char* line);
    void OpenBlock(s4 nest);
    void ParseElse(s4 previous, s4 nest, const char* line);
    s4 ParseLoopSegment(const char** cursor, const char* header, char end, char* segment);
    void ExecuteStatement(s4 index);
    // The debugger's hooks before a statement that has a line record.
    void DebugStatement(const TScriptLine& line);
    void ToggleBreakpoint();
    void DrawSourceRow(const DRAWITEMSTRUCT& item);
};

// Reads and compiles a script file; null when it cannot be read. The caller owns the script.
CScript* LoadScriptFile(const char* path, CScriptFunctionHandler* handler,
                        const TScriptPredefined* list, bool keepSource);
