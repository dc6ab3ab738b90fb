// Debugger output, breakpoints and the unhandled-exception filter. Debugger output goes to
// standard error. DebugBreak stops in a debugger when one is attached; otherwise it hands a
// breakpoint exception to the installed filter, as Windows does for a program not being debugged.
#pragma once

#include "platform/win32/win32_types.h"

constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003u;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    uintptr_t ExceptionInformation[15];
};

struct CONTEXT;

struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exception);

void OutputDebugStringA(LPCSTR text);
BOOL IsDebuggerPresent();
void DebugBreak();

// Installs the filter that receives exceptions nobody handles; returns the previous one.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// The installed filter, for the signal handlers that raise exceptions into it.
LPTOP_LEVEL_EXCEPTION_FILTER GetUnhandledExceptionFilter();
