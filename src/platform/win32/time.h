// Tick counts, the performance counter and Sleep. Every reading comes from one clock source,
// the steady system clock unless a test has installed a clock of its own, so code that times
// itself (resends, keep-alives, time-outs, the UI tick) can be tested without waiting.
#pragma once

#include "platform/win32/win32_types.h"

union LARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
};

// Milliseconds since the clock started, wrapping at 2^32.
DWORD GetTickCount();
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);

// A clock in microseconds; null restores the system clock.
typedef uint64_t (*TClockSource)();
void SetClockSource(TClockSource source);
