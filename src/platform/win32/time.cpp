// Time readings over std::chrono's steady clock.
#include "platform/win32/time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Turns one microsecond reading into the Win32 tick count and performance counter. Both go through
// NowMicroseconds, which asks the installed clock or, when there is none, the steady clock. Sleep
// takes no notice of an installed clock and waits in real time.
std::atomic<TClockSource> gClockSource{nullptr};

uint64_t SystemMicroseconds()
{
    // Set by the first call, so system readings count from their first use.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

uint64_t NowMicroseconds()
{
    TClockSource source = gClockSource.load();
    return source != nullptr ? source() : SystemMicroseconds();
}

constexpr int64_t PERFORMANCE_FREQUENCY = 1000000;
} // namespace

DWORD GetTickCount()
{
    // The cast keeps the low 32 bits: 4294967296000 microseconds are 4294967296 milliseconds and
    // read as 0.
    return static_cast<DWORD>(NowMicroseconds() / 1000);
}

DWORD timeGetTime()
{
    return GetTickCount();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    count->QuadPart = static_cast<int64_t>(NowMicroseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = PERFORMANCE_FREQUENCY;
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
    {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetClockSource(TClockSource source)
{
    gClockSource.store(source);
}
