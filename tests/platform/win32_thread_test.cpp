// Threads of the Win32 stand-in: start, wait with and without a time-out, exit codes, closing
// the handle of a thread that still runs, and the reserve signal stack of every thread the
// program starts.
#include "platform/dbghelp/fault_signals.h"
#include "platform/miles/mss.h"
#include "platform/win32/thread.h"
#include "platform/win32/win32.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Starts threads through CreateThread, StartThread and the sound timer, and checks how they are
// waited for, closed and equipped with a signal stack. Thread functions and tests talk through the
// atomics here: gRelease holds a thread back until the test sets it, while gProbes and
// gSeenReserve bring back what a probe saw. Since they are shared by the whole file, a test resets
// the ones it uses before it starts a thread.
std::atomic<int> gRelease{0};

// Polls gRelease once a millisecond, then stores 1 through the argument and ends with exit code
// 42. The argument must point to an atomic int that is still alive when the release comes.
DWORD WaitForRelease(LPVOID argument)
{
    while (gRelease.load() == 0)
    {
        Sleep(1);
    }
    static_cast<std::atomic<int>*>(argument)->store(1);
    return 42;
}

TEST(Win32Thread, WaitTimesOutUntilTheThreadEndsThenGivesItsExitCode)
{
    gRelease = 0;
    std::atomic<int> ran{0};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitForRelease, &ran, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // While the thread is held back, asking for its exit code succeeds but gives STILL_ACTIVE
    // instead of a real code.
    EXPECT_EQ(code, STILL_ACTIVE);

    gRelease = 1;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Win32Thread, ClosingARunningThreadLetsItFinish)
{
    gRelease = 0;
    // Static because nothing joins the thread once its handle is closed. If the wait below runs
    // out, the thread may still write here after the test has returned. The separate reset is
    // needed when the test is repeated in one process.
    static std::atomic<int> ran{0};
    ran = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitForRelease, &ran, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    gRelease = 1;
    for (int i = 0; i < 5000 && ran.load() == 0; ++i)
    {
        Sleep(1);
    }
    EXPECT_EQ(ran.load(), 1);
}

TEST(Win32Thread, BadCallsFailWithTheirErrors)
{
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The null argument is never read, because a suspended start is refused and no thread runs.
    EXPECT_EQ(CreateThread(nullptr, 0, WaitForRelease, nullptr, CREATE_SUSPENDED, nullptr),
              nullptr);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
}
// The size of the calling thread's reserve signal stack; 0 without one.
size_t ReserveStackSize()
{
    stack_t current{};
    // A null first argument makes sigaltstack only report the current stack without changing it.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0)
    {
        return 0;
    }
    return current.ss_size;
}

std::atomic<size_t> gSeenReserve{0};
std::atomic<int> gProbes{0};

DWORD ProbeThread(LPVOID)
{
    // Stored before gProbes is raised, so whoever sees the new count also sees the size that
    // belongs to it.
    gSeenReserve = ReserveStackSize();
    ++gProbes;
    return 0;
}

// The timer can fire more than once before it is released. The check keeps gProbes at 1, the exact
// count the test expects.
void ProbeTimer(uintptr_t)
{
    if (gProbes.load() == 0)
    {
        ProbeThread(nullptr);
    }
}

TEST(Win32Thread, EveryThreadTheProgramStartsHasAReserveStack)
{
    struct TCase
    {
        const char* mName;
        void (*mRun)();
    };
    const TCase cases[] = {
        {"CreateThread",
         []()
         {
             HANDLE thread = CreateThread(nullptr, 0, ProbeThread, nullptr, 0, nullptr);
             ASSERT_NE(thread, nullptr);
             WaitForSingleObject(thread, INFINITE);
             CloseHandle(thread);
         }},
        {"StartThread", []() { StartThread([]() { ProbeThread(nullptr); }).join(); }},
        {"the sound timer",
         []()
         {
             HTIMER timer = AIL_register_timer(ProbeTimer);
             ASSERT_NE(timer, AIL_NO_TIMER);
             AIL_set_timer_period(timer, 1000);
             AIL_start_timer(timer);
             // A timer has no handle to wait on, so the count is polled for up to 5000 sleeps of 1
             // ms.
             for (int wait = 0; wait < 5000 && gProbes.load() == 0; ++wait)
             {
                 Sleep(1);
             }
             AIL_release_timer_handle(timer);
         }},
    };
    for (const TCase& c : cases)
    {
        gSeenReserve = 0;
        gProbes = 0;
        c.mRun();
        EXPECT_EQ(gProbes.load(), 1) << c.mName;
        EXPECT_EQ(gSeenReserve.load(), FAULT_RESERVE_STACK_SIZE) << c.mName;
    }
}

TEST(Win32Thread, AReserveStackGivesBackTheOneItReplaced)
{
    auto current = []()
    {
        stack_t stack{};
        sigaltstack(nullptr, &stack);
        return stack;
    };
    // The test thread may already have a signal stack of its own, so the end state is compared
    // with this one instead of with "none".
    const stack_t before = current();
    {
        CReserveStack outer;
        ASSERT_TRUE(outer.Installed());
        const stack_t mine = current();
        EXPECT_EQ(ReserveStackSize(), FAULT_RESERVE_STACK_SIZE);
        EXPECT_NE(mine.ss_sp, before.ss_sp);
        {
            // Nested reserves behave like a stack: the inner one takes over, and the end of its
            // scope brings the outer one back, not the state from before both.
            CReserveStack inner;
            EXPECT_NE(current().ss_sp, mine.ss_sp);
        }
        EXPECT_EQ(current().ss_sp, mine.ss_sp);
        EXPECT_EQ(ReserveStackSize(), FAULT_RESERVE_STACK_SIZE);
    }
    const stack_t after = current();
    EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
    // Address and size mean something only for an enabled stack, so they are compared only then.
    if ((before.ss_flags & SS_DISABLE) == 0)
    {
        EXPECT_EQ(after.ss_sp, before.ss_sp);
        EXPECT_EQ(after.ss_size, before.ss_size);
    }
}
} // namespace
