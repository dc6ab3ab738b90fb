// Reporting: every subsystem ends a failed invariant in AssertFailed and an unrecoverable data
// error in FatalError, and reports what goes on with LogWarning and DebugPrint. All text goes to
// the debugger output and to the error log, whose writer the application shell installs.
//
// An assertion shows the cursor, logs "ERROR\n", the expression and "%s(%d) : Failed\nERROR\n",
// shows a message box captioned "ERROR" and breaks into the debugger, whose absence hands the
// break to the crash reporter; the process then ends. Assertions stay on in every build.
//
// Tests and fuzzers observe the end through gAssertEndHook, called once the failure is logged
// and before the message box: a fuzzer's hook leaves by throwing, so a reported fatal error on
// bad input is a clean end of that input rather than a crash.
#pragma once

#include "kernel/types.h"

#include <cstddef>

constexpr size_t LOG_BUFFER_SIZE = 1024;

// The text formatted by FatalError, LogWarning and DebugPrint; it stays there after the call.
extern char gLogBuffer[LOG_BUFFER_SIZE];

typedef void (*TDebugLogHook)(const char* line);
typedef void (*TErrorLogWriter)(const char* text);
typedef void (*TAssertEndHook)(const char* expression, const char* file, int line);

// Receives each DebugPrint line without its newline (the in-game debug console).
extern TDebugLogHook gDebugLogHook;
// Appends text to the error log; null until the application shell installs WriteErrorLog.
extern TErrorLogWriter gErrorLogWriter;
// Called by AssertFailed after logging; when it returns, the assertion goes on to its end.
extern TAssertEndHook gAssertEndHook;

[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Resizes a malloc block under the process-wide allocator lock; a null block acts as malloc.
// Returns null, leaving the old block untouched, when the allocation fails.
void* ReallocLocked(void* block, u32 newSize);

#define VASSERT(condition)                                                                         \
    ((condition) ? static_cast<void>(0) : AssertFailed(#condition, __FILE__, __LINE__))
