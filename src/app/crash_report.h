// The crash reporter: an exception nobody handles (a fault, a stack overflow, the breakpoint of
// a failed assertion) ends here. It logs the exception and a symbolic stack trace of the failing
// thread through DebugPrint (debugger output, the error log and the debug console), then shows
// the short report "*** Unhandled Exception! ..." and ends the process.
//
// The symbol functions come from the debug-help library, loaded at run time as the very first
// step of start-up; the program does not start without it. The symbol handler is set up on the
// first trace only; its search path is the working folder, the executable's folder and the
// symbol-path variables of the environment.
#pragma once

#include "platform/dbghelp/dbghelp.h"
#include "platform/win32/debug.h"
#include "platform/win32/win32_types.h"

constexpr const char* DEBUG_HELP_LIBRARY = "dbghelp.dll";
// Characters of a symbol name in the symbol record and the undecorated-name buffers.
constexpr DWORD CRASH_SYMBOL_NAME_LENGTH = 1024;
// Characters of an environment variable's value in the symbol search path.
constexpr DWORD CRASH_ENV_VALUE_LIMIT = 8192;
// The search path holds at most two folders and three variables, each with its ';'.
constexpr DWORD CRASH_SYMBOL_PATH_SIZE = 2 * (MAX_PATH + 1) + 3 * (CRASH_ENV_VALUE_LIMIT + 1);
constexpr DWORD CRASH_REPORT_SIZE = 500;
// The walk is made for the machine the program runs on.
constexpr DWORD CRASH_WALK_MACHINE = IMAGE_FILE_MACHINE_AMD64;

// Loads the debug-help library and looks up its entry points; a missing library or entry point
// is a fatal error.
void LoadDebugHelp();
// The unhandled-exception filter: reports and ends the process; it does not return.
LONG UnhandledExceptionHandler(EXCEPTION_POINTERS* exception);
// Logs the exception line and the stack of the current thread; returns
// EXCEPTION_EXECUTE_HANDLER.
LONG ReportException(EXCEPTION_POINTERS* exception);
// Logs the stack trace of a thread from a context record.
void WalkStack(HANDLE thread, const CONTEXT* context, HANDLE process);

// The symbol search path into path (CRASH_SYMBOL_PATH_SIZE bytes): the working folder, the
// executable's folder, "_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH" and "SYSTEMROOT", each
// followed by ';' and left out when empty or unavailable, without the last ';'.
void BuildSymbolSearchPath(char* path);
// The folder part of an executable's path: cut before its last '\', '/' or ':', keeping a ':'.
void ExecutableFolder(const char* modulePath, char* folder, DWORD size);
