// The clocks the benchmarks read their own counters from: the wall clock, the calling thread's
// processor time and the whole process's (every thread's, the driver's own too), in nanoseconds.
#pragma once

#include "kernel/types.h"

#include <time.h>

inline u64 BenchNanoseconds(clockid_t clock)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return u64(now.tv_sec) * 1000000000u + u64(now.tv_nsec);
}

inline u64 Now()
{
    return BenchNanoseconds(CLOCK_MONOTONIC);
}

inline u64 ThreadNanoseconds()
{
    return BenchNanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

inline u64 ProcessNanoseconds()
{
    return BenchNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
}
