// The clocks the benchmarks read their own counters from: the wall clock, the calling thread's
// processor time, the whole process's (every thread's, the driver's own too) and the processor
// time of the process's threads of one name (the driver's own), in nanoseconds.
#pragma once

#include "kernel/types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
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

// The processor time of the process's threads whose name ends in the suffix (Mesa names its
// queue's thread "<program>:gl0"); 0 where there is none. Linux gives every thread a processor
// clock of its own, named by its id.
inline u64 NamedThreadsNanoseconds(const char* suffix)
{
    constexpr clockid_t THREAD_CLOCK_KIND = 6;
    constexpr u32 CLOCK_ID_SHIFT = 3;
    u64 total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
    {
        return 0;
    }
    while (const dirent* entry = readdir(tasks))
    {
        const std::string id = entry->d_name;
        if (id[0] == '.')
        {
            continue;
        }
        char name[64] = {};
        if (FILE* comm = fopen(("/proc/self/task/" + id + "/comm").c_str(), "r"))
        {
            if (fgets(name, sizeof(name), comm) == nullptr)
            {
                name[0] = 0;
            }
            fclose(comm);
        }
        const size_t length = strcspn(name, "\n");
        const size_t suffixLength = strlen(suffix);
        if (length < suffixLength ||
            memcmp(name + length - suffixLength, suffix, suffixLength) != 0)
        {
            continue;
        }
        const clockid_t clock = clockid_t(
            (~clockid_t(strtol(id.c_str(), nullptr, 10)) << CLOCK_ID_SHIFT) | THREAD_CLOCK_KIND);
        total += BenchNanoseconds(clock);
    }
    closedir(tasks);
    return total;
}
