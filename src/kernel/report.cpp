// Assertions, fatal errors, warnings and log lines, and the locked reallocation.
#include "kernel/report.h"

#include "platform/win32/win32.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// One buffer serves every formatted message, so each call overwrites the text of the one before,
// and a format argument must not point into it.
char gLogBuffer[LOG_BUFFER_SIZE];
TDebugLogHook gDebugLogHook = nullptr;
TErrorLogWriter gErrorLogWriter = nullptr;
TAssertEndHook gAssertEndHook = nullptr;

namespace
{
CRITICAL_SECTION gAllocLock;
// Zero before any constructor runs, so a ReallocLocked call made during static set-up, ahead of
// gAllocLockSetup, goes on without the lock instead of entering one that is not initialized.
u8 gAllocLockReady = 0;

// Static set-up of the allocator lock, torn down by the exit routines.
struct TAllocLockSetup
{
    TAllocLockSetup()
    {
        InitializeCriticalSection(&gAllocLock);
        gAllocLockReady = 1;
    }
    ~TAllocLockSetup()
    {
        // Cleared before the lock is deleted, so that later calls during exit skip it.
        gAllocLockReady = 0;
        DeleteCriticalSection(&gAllocLock);
    }
} gAllocLockSetup;

void WriteLog(const char* text)
{
    if (gErrorLogWriter != nullptr)
    {
        gErrorLogWriter(text);
    }
}

void FormatIntoLogBuffer(const char* format, va_list args)
{
    _vsnprintf(gLogBuffer, LOG_BUFFER_SIZE, format, args);
}
} // namespace

void AssertFailed(const char* expression, const char* file, int line)
{
    // A buffer of its own, because expression may be gLogBuffer itself: FatalError passes it, and
    // the text is needed again for the hook and the message box.
    char buffer[LOG_BUFFER_SIZE];
    ShowCursor(TRUE);

    OutputDebugStringA("ERROR\n");
    OutputDebugStringA(expression);
    OutputDebugStringA("\n");
    WriteLog("ERROR\n");
    WriteLog(expression);
    WriteLog("\n");

    _snprintf(buffer, sizeof(buffer), "%s(%d) : Failed\nERROR\n", file, line);
    OutputDebugStringA(buffer);
    WriteLog(buffer);
    WriteLog("\n");

    if (gAssertEndHook != nullptr)
    {
        gAssertEndHook(expression, file, line);
    }

    _snprintf(buffer, sizeof(buffer), "%s\n%s(%d)", expression, file, line);
    MessageBoxA(nullptr, buffer, "ERROR", MB_OK);
    DebugBreak();
    // Reached when a debugger resumes after the break; it keeps the promise that the function does
    // not return.
    abort();
}

void FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatIntoLogBuffer(format, args);
    va_end(args);
    // The message takes the place of the expression, with no source position, so the log's second
    // part reads "(0) : Failed".
    AssertFailed(gLogBuffer, "", 0);
}

void LogWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatIntoLogBuffer(format, args);
    va_end(args);
    OutputDebugStringA("WARNING: ");
    OutputDebugStringA(gLogBuffer);
    OutputDebugStringA("\n");
    WriteLog("WARNING: ");
    WriteLog(gLogBuffer);
    WriteLog("\n");
}

void DebugPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatIntoLogBuffer(format, args);
    va_end(args);
    OutputDebugStringA(gLogBuffer);
    OutputDebugStringA("\n");
    WriteLog(gLogBuffer);
    WriteLog("\n");
    if (gDebugLogHook != nullptr)
    {
        gDebugLogHook(gLogBuffer);
    }
}

// Allocates, copies and frees rather than resizing in place, so a failed malloc leaves the old
// block whole and still owned by the caller.
void* ReallocLocked(void* block, u32 newSize)
{
    if (gAllocLockReady)
    {
        EnterCriticalSection(&gAllocLock);
    }
    void* fresh = malloc(newSize);
    if (fresh != nullptr && block != nullptr)
    {
        // The block's size comes from the heap, as the caller does not pass it; the smaller size
        // bounds the copy. Shrinking 64 bytes to 16 copies 16, growing 16 to 64 copies 16 and
        // leaves the rest unset.
        size_t keep = _msize(block);
        memcpy(fresh, block, keep < newSize ? keep : newSize);
        free(block);
    }
    if (gAllocLockReady)
    {
        LeaveCriticalSection(&gAllocLock);
    }
    return fresh;
}
