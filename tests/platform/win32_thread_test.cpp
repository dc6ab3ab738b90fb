// Threads of the Win32 stand-in: start, wait with and without a time-out, exit codes, closing
// the handle of a thread that still runs.
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
std::atomic<int> gRelease{0};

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
    EXPECT_EQ(CreateThread(nullptr, 0, WaitForRelease, nullptr, CREATE_SUSPENDED, nullptr),
              nullptr);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
}
} // namespace
