// Debugger output and breakpoints over standard error and signals.
#include "platform/win32/debug.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Sends debug text to standard error and turns a breakpoint into SIGTRAP or a call to one
// process-wide filter. SetUnhandledExceptionFilter stores that filter here, and DebugBreak uses it
// when no tracer is found; with neither, DebugBreak just returns.
LPTOP_LEVEL_EXCEPTION_FILTER gUnhandledFilter = nullptr;
}

void OutputDebugStringA(LPCSTR text)
{
    if (text != nullptr)
    {
        fputs(text, stderr);
        fflush(stderr);
    }
}

BOOL IsDebuggerPresent()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr)
    {
        return FALSE;
    }
    char line[256];
    int tracer = 0;
    while (fgets(line, sizeof(line), status) != nullptr)
    {
        // The kernel writes the tracing process's id after this label, 0 for none; atoi skips the
        // tab between.
        if (strncmp(line, "TracerPid:", 10) == 0)
        {
            tracer = atoi(line + 10);
            break;
        }
    }
    fclose(status);
    return tracer != 0 ? TRUE : FALSE;
}

void DebugBreak()
{
    if (IsDebuggerPresent())
    {
        raise(SIGTRAP);
        return;
    }
    if (gUnhandledFilter != nullptr)
    {
        EXCEPTION_RECORD record{};
        record.ExceptionCode = EXCEPTION_BREAKPOINT;
        record.ExceptionAddress = __builtin_return_address(0);
        // No registers are captured, so the filter must accept a null ContextRecord. Its result is
        // ignored.
        EXCEPTION_POINTERS pointers{&record, nullptr};
        gUnhandledFilter(&pointers);
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previous = gUnhandledFilter;
    gUnhandledFilter = filter;
    return previous;
}

LPTOP_LEVEL_EXCEPTION_FILTER GetUnhandledExceptionFilter()
{
    return gUnhandledFilter;
}
