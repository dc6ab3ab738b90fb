// The unhandled-exception filter, the exception report and the stack walk.
#include "app/crash_report.h"

#include "kernel/report.h"
#include "platform/win32/win32.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Turns an exception into a debug-log report with a stack trace, using dbghelp functions looked up
// at run time. LoadDebugHelp must run before any walk, because the walk calls through gDebugHelp
// without testing most of its pointers. UnhandledExceptionHandler calls ReportException, which
// passes a thread handle and a context to WalkStack; that sets up symbols on first use and gives
// each frame with a program counter to ReportFrame. The symbol record, the search path and the
// final message live in shared globals, with no lock around them.
typedef BOOL (*TSymCleanup)(HANDLE);
typedef void* (*TSymFunctionTableAccess64)(HANDLE, DWORD64);
typedef BOOL (*TSymGetLineFromAddr64)(HANDLE, DWORD64, DWORD*, IMAGEHLP_LINE64*);
typedef DWORD64 (*TSymGetModuleBase64)(HANDLE, DWORD64);
typedef BOOL (*TSymGetModuleInfo64)(HANDLE, DWORD64, IMAGEHLP_MODULE64*);
typedef DWORD (*TSymGetOptions)();
typedef BOOL (*TSymGetSymFromAddr64)(HANDLE, DWORD64, DWORD64*, IMAGEHLP_SYMBOL64*);
typedef BOOL (*TSymInitialize)(HANDLE, LPCSTR, BOOL);
typedef DWORD (*TSymSetOptions)(DWORD);
typedef BOOL (*TStackWalk64)(DWORD, HANDLE, HANDLE, STACKFRAME64*, void*,
                             PREAD_PROCESS_MEMORY_ROUTINE64, PFUNCTION_TABLE_ACCESS_ROUTINE64,
                             PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64);
typedef DWORD (*TUnDecorateSymbolName)(LPCSTR, LPSTR, DWORD, DWORD);
typedef DWORD64 (*TSymLoadModule64)(HANDLE, HANDLE, LPCSTR, LPCSTR, DWORD64, DWORD);

// The dbghelp entry points, null until LoadDebugHelp fills them. Each field has the signature of
// the export it is looked up by, so a wrong typedef would compile and fail only when called.
struct TDebugHelp
{
    TSymCleanup mSymCleanup;
    TSymFunctionTableAccess64 mSymFunctionTableAccess64;
    TSymGetLineFromAddr64 mSymGetLineFromAddr64;
    TSymGetModuleBase64 mSymGetModuleBase64;
    TSymGetModuleInfo64 mSymGetModuleInfo64;
    TSymGetOptions mSymGetOptions;
    TSymGetSymFromAddr64 mSymGetSymFromAddr64;
    TSymInitialize mSymInitialize;
    TSymSetOptions mSymSetOptions;
    TStackWalk64 mStackWalk64;
    TUnDecorateSymbolName mUnDecorateSymbolName;
    TSymLoadModule64 mSymLoadModule64;
};

TDebugHelp gDebugHelp;
HMODULE gDebugHelpModule = nullptr;
// Stays true until SetUpSymbols succeeds, so a failed set-up is tried again on the next walk.
bool gFirstTrace = true;
// One record reused for every frame: each lookup overwrites the name of the frame before.
IMAGEHLP_SYMBOL64* gSymbol = nullptr;
char gSymbolPath[CRASH_SYMBOL_PATH_SIZE];
char gReport[CRASH_REPORT_SIZE];
// IMAGEHLP_SYMBOL64 ends in a one-character name array; the extra bytes let the name run on past
// the end of the struct.
constexpr DWORD SYMBOL_RECORD_SIZE = sizeof(IMAGEHLP_SYMBOL64) + CRASH_SYMBOL_NAME_LENGTH;

// T is deduced from the field, so the cast follows the field's type. A missing export stores null,
// which LoadDebugHelp tests for afterwards.
template <typename T> void Look(const char* name, T* entry)
{
    *entry = reinterpret_cast<T>(GetProcAddress(gDebugHelpModule, name));
}

// Appends a piece and its ';' when the piece is not empty.
void AppendPiece(char* path, const char* piece)
{
    if (piece[0] == 0)
    {
        return;
    }
    // Appending needs a path that is already terminated; BuildSymbolSearchPath empties it before
    // the first piece.
    strcat(path, piece);
    strcat(path, ";");
}

void AppendVariable(char* path, const char* name)
{
    char value[CRASH_ENV_VALUE_LIMIT];
    const DWORD length = GetEnvironmentVariableA(name, value, CRASH_ENV_VALUE_LIMIT);
    // GetEnvironmentVariableA returns 0 for a variable that is not set and the needed size when
    // the buffer is too small, so a value that does not fit is left out whole rather than cut
    // short.
    if (length > 0 && length < CRASH_ENV_VALUE_LIMIT)
    {
        AppendPiece(path, value);
    }
}

// One-time set-up of the symbol handler; false when it failed.
bool SetUpSymbols(HANDLE process)
{
    gSymbol = static_cast<IMAGEHLP_SYMBOL64*>(malloc(SYMBOL_RECORD_SIZE));
    if (gSymbol == nullptr)
    {
        return false;
    }
    BuildSymbolSearchPath(gSymbolPath);
    // TRUE makes dbghelp load the symbols of the modules already in the process, so none are
    // registered by hand here.
    if (!gDebugHelp.mSymInitialize(process, gSymbolPath, TRUE))
    {
        DebugPrint("Failed to init sym");
        return false;
    }
    DebugPrint("%s", gSymbolPath);
    DWORD options = gDebugHelp.mSymGetOptions();
    // With SYMOPT_UNDNAME off, lookups return decorated names, which ReportFrame needs as input
    // for its own undecorating.
    options &= ~(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    options |= SYMOPT_LOAD_LINES;
    gDebugHelp.mSymSetOptions(options);
    gFirstTrace = false;
    return true;
}

// The symbol and source-line lines of one frame.
void ReportFrame(HANDLE process, DWORD64 programCounter, unsigned long frameIndex)
{
    // Stays empty when the symbol lookup fails; the source line can still be found, and is then
    // printed with empty brackets.
    char nameOnly[CRASH_SYMBOL_NAME_LENGTH] = "";
    char complete[CRASH_SYMBOL_NAME_LENGTH] = "";
    DWORD64 displacement = 0;
    if (!gDebugHelp.mSymGetSymFromAddr64(process, programCounter, &displacement, gSymbol))
    {
        DebugPrint("%lu: SymGetSymFromAddr64(): GetLastError = %lu", 0ul,
                   static_cast<unsigned long>(GetLastError()));
    }
    else
    {
        gDebugHelp.mUnDecorateSymbolName(gSymbol->Name, nameOnly, CRASH_SYMBOL_NAME_LENGTH,
                                         UNDNAME_NAME_ONLY);
        gDebugHelp.mUnDecorateSymbolName(gSymbol->Name, complete, CRASH_SYMBOL_NAME_LENGTH,
                                         UNDNAME_COMPLETE);
        DebugPrint("%s", gSymbol->Name);
    }
    // The one entry point that LoadDebugHelp lets be absent: without it the trace has symbols but
    // no source lines.
    if (gDebugHelp.mSymGetLineFromAddr64 == nullptr)
    {
        return;
    }
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof(line);
    DWORD lineDisplacement = 0;
    if (!gDebugHelp.mSymGetLineFromAddr64(process, programCounter, &lineDisplacement, &line))
    {
        const DWORD error = GetLastError();
        // An invalid-address error is passed over silently, as is any failure on frame 0; other
        // errors are logged, and the walk goes on either way.
        if (error != ERROR_INVALID_ADDRESS && frameIndex > 0)
        {
            DebugPrint("%lu: SymGetLineFromAddr(): GetLastError = %lu", 0ul,
                       static_cast<unsigned long>(error));
        }
        return;
    }
    DebugPrint("%s(%lu) :  %+ld bytes (%s)  %lu", line.FileName,
               static_cast<unsigned long>(line.LineNumber), static_cast<long>(lineDisplacement),
               nameOnly, 0ul);
}
} // namespace

// Cuts the path at its last separator and drops the separator, except that a colon is kept as part
// of the drive. "C:\Game\a.exe" has its last cut at index 7 and gives "C:\Game"; "C:a.exe" has it
// at index 1, and the added 1 gives "C:". The folder is left empty when there is no separator or
// the result does not fit.
void ExecutableFolder(const char* modulePath, char* folder, DWORD size)
{
    folder[0] = 0;
    const char* cut = nullptr;
    for (const char* c = modulePath; *c != 0; ++c)
    {
        if (*c == '\\' || *c == '/' || *c == ':')
        {
            cut = c;
        }
    }
    if (cut == nullptr)
    {
        return;
    }
    const size_t length = static_cast<size_t>(cut - modulePath) + (*cut == ':' ? 1 : 0);
    // Strictly less, to leave room for the terminating zero.
    if (length < size)
    {
        memcpy(folder, modulePath, length);
        folder[length] = 0;
    }
}

void BuildSymbolSearchPath(char* path)
{
    path[0] = 0;
    char folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
    // A result of MAX_PATH or more is the size needed, not a length written, so the folder is then
    // skipped.
    if (length > 0 && length < MAX_PATH)
    {
        AppendPiece(path, folder);
    }
    char module[MAX_PATH];
    if (GetModuleFileNameA(nullptr, module, MAX_PATH) > 0)
    {
        ExecutableFolder(module, folder, MAX_PATH);
        AppendPiece(path, folder);
    }
    AppendVariable(path, "_NT_SYMBOL_PATH");
    AppendVariable(path, "_NT_ALTERNATE_SYMBOL_PATH");
    AppendVariable(path, "SYSTEMROOT");
    const size_t end = strlen(path);
    // Each piece ends in ';', so the last one is removed: "A;B;" has length 4 and index 3 is
    // zeroed, leaving "A;B". The test keeps an empty path from writing before the buffer.
    if (end > 0)
    {
        path[end - 1] = 0;
    }
}

void LoadDebugHelp()
{
    gDebugHelpModule = LoadLibraryA(DEBUG_HELP_LIBRARY);
    if (gDebugHelpModule == nullptr)
    {
        FatalError("Failed to load dbghelp DLL");
    }
    Look("SymCleanup", &gDebugHelp.mSymCleanup);
    Look("SymFunctionTableAccess64", &gDebugHelp.mSymFunctionTableAccess64);
    Look("SymGetLineFromAddr64", &gDebugHelp.mSymGetLineFromAddr64);
    Look("SymGetModuleBase64", &gDebugHelp.mSymGetModuleBase64);
    Look("SymGetModuleInfo64", &gDebugHelp.mSymGetModuleInfo64);
    Look("SymGetOptions", &gDebugHelp.mSymGetOptions);
    Look("SymGetSymFromAddr64", &gDebugHelp.mSymGetSymFromAddr64);
    Look("SymInitialize", &gDebugHelp.mSymInitialize);
    Look("SymSetOptions", &gDebugHelp.mSymSetOptions);
    Look("StackWalk64", &gDebugHelp.mStackWalk64);
    Look("UnDecorateSymbolName", &gDebugHelp.mUnDecorateSymbolName);
    Look("SymLoadModule64", &gDebugHelp.mSymLoadModule64);
    const TDebugHelp& d = gDebugHelp;
    // SymGetLineFromAddr64 is deliberately not in this test, since ReportFrame checks for it
    // before use.
    if (!d.mSymCleanup || !d.mSymFunctionTableAccess64 || !d.mSymGetModuleBase64 ||
        !d.mSymGetModuleInfo64 || !d.mSymGetOptions || !d.mSymGetSymFromAddr64 ||
        !d.mSymInitialize || !d.mSymSetOptions || !d.mStackWalk64 || !d.mUnDecorateSymbolName ||
        !d.mSymLoadModule64)
    {
        FatalError("GetProcAddress(): some required function not found.\n");
    }
}

void WalkStack(HANDLE thread, const CONTEXT* context, HANDLE process)
{
    if (gFirstTrace && !SetUpSymbols(process))
    {
        return;
    }
    // Cleared at each walk, so the size and name limit below must be set again before the first
    // lookup.
    memset(gSymbol, 0, SYMBOL_RECORD_SIZE);
    gSymbol->SizeOfStruct = sizeof(IMAGEHLP_SYMBOL64);
    gSymbol->MaxNameLength = CRASH_SYMBOL_NAME_LENGTH;

    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context->Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context->Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context->Rbp;
    frame.AddrStack.Mode = AddrModeFlat;
    // The walk has no frame limit: it ends when StackWalk64 fails or a frame has no return
    // address. A zero program counter is logged but does not end it.
    for (unsigned long n = 0;; ++n)
    {
        if (!gDebugHelp.mStackWalk64(CRASH_WALK_MACHINE, process, thread, &frame, nullptr, nullptr,
                                     gDebugHelp.mSymFunctionTableAccess64,
                                     gDebugHelp.mSymGetModuleBase64, nullptr))
        {
            break;
        }
        if (frame.AddrPC.Offset == 0)
        {
            DebugPrint("%lu: (-nosymbols- PC == 0)", 0ul);
        }
        else
        {
            ReportFrame(process, frame.AddrPC.Offset, n);
        }
        if (frame.AddrReturn.Offset == 0)
        {
            SetLastError(0);
            break;
        }
    }
}

LONG ReportException(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    DebugPrint(
        "######## EXCEPTION: 0x%8.8X at address: 0x%8.8llX",
        static_cast<unsigned>(record->ExceptionCode),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress)));
    // A breakpoint raised in code (a failed assertion) has no context: walk from here.
    CONTEXT here{};
    const CONTEXT* context = exception->ContextRecord;
    if (context == nullptr)
    {
        RtlCaptureContext(&here);
        context = &here;
    }
    HANDLE thread = nullptr;
    // GetCurrentThread gives a pseudo-handle that means whichever thread uses it; duplicating it
    // yields a real handle to this thread, which has to be closed. If that fails, thread stays
    // null and the walk is still attempted.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    WalkStack(thread, context, GetCurrentProcess());
    if (thread != nullptr)
    {
        CloseHandle(thread);
    }
    // The value lets this function serve directly as an exception filter whose handler block then
    // runs.
    return EXCEPTION_EXECUTE_HANDLER;
}

LONG UnhandledExceptionHandler(EXCEPTION_POINTERS* exception)
{
    // A stack overflow is already on the reserve stack: the fault handler runs on it.
    ReportException(exception);
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    // The message is built in a static buffer, which spares the stack when little of it is left.
    _snprintf(
        gReport, sizeof(gReport),
        "*** Unhandled Exception!\n   ExpCode: 0x%8.8X\n   ExpFlags: %d\n   ExpAddress: "
        "0x%8.8llX\n   Please report!",
        static_cast<unsigned>(record->ExceptionCode), static_cast<int>(record->ExceptionFlags),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress)));
    // FatalAppExitA shows the message and ends the process, so no value is returned after it.
    FatalAppExitA(static_cast<UINT>(-1), gReport);
}
