// The Win32 stand-in's C library extensions, known folders, message boxes, debugger calls and
// critical sections.
#include "common/test_support.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Exercises the small Win32 calls one by one: string helpers, the documents folder, message boxes,
// the cursor count, debugger calls, critical sections and the clock. Several tests install a
// process-wide hook, such as the message box log, the exception filter or the clock source. Those
// hooks outlive a test, so each such test puts the old one or null back before it ends.
TEST(Win32Crt, VsnprintfCutsAndTerminates)
{
    char buffer[8];
    EXPECT_EQ(_snprintf(buffer, sizeof(buffer), "%s", "1234567"), 7);
    EXPECT_STREQ(buffer, "1234567");
    // Nine characters do not fit in eight bytes: seven are kept, the terminator takes the last
    // byte, and the result is -1 instead of the needed length that standard snprintf gives.
    EXPECT_EQ(_snprintf(buffer, sizeof(buffer), "%s", "123456789"), -1);
    EXPECT_STREQ(buffer, "1234567");
}

TEST(Win32Crt, CaseBlindComparesAreAsciiOnly)
{
    EXPECT_EQ(_stricmp("Data\\Text", "DATA\\TEXT"), 0);
    EXPECT_LT(_stricmp("abc", "ABD"), 0);
    EXPECT_GT(_stricmp("abcd", "ABC"), 0);
    // These bytes are a lower and upper case pair in Latin-1. They must compare as different,
    // because only ASCII letters are folded.
    EXPECT_NE(_stricmp("\xE9", "\xC9"), 0);
    EXPECT_EQ(_strnicmp("SQUAD12", "squad99", 5), 0);
}

TEST(Win32Crt, MsizeGivesAtLeastTheRequestedSize)
{
    void* block = malloc(100);
    EXPECT_GE(_msize(block), 100u);
    free(block);
}

TEST(Win32Shell, DocumentsFolderDefaultsUnderHome)
{
    test::TempHome home;
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), home.Documents());
    EXPECT_TRUE(test::PathExists(home.Documents()));
}

TEST(Win32Shell, DocumentsFolderFollowsUserDirs)
{
    test::TempHome home;
    // The file also holds a comment and another folder's entry, so the lookup has to pick the
    // right key and expand $HOME in its value.
    test::WriteWholeFile(home.Path() + "/.config/user-dirs.dirs",
                         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), home.Path() + "/Dokumente");
}

TEST(Win32Shell, OtherFoldersAreNotKnown)
{
    test::TempHome home;
    char path[MAX_PATH] = "x";
    // The buffer starts as "x" to show that a failed lookup empties it and leaves no stale path
    // behind.
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x1A, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
    EXPECT_STREQ(path, "");
}

std::string gLoggedBox;
void RecordBox(const char* text)
{
    gLoggedBox += text;
}

TEST(Win32User, MessageBoxWithoutDisplayIsLoggedNotShown)
{
    ASSERT_TRUE(IsHeadless());
    gLoggedBox.clear();
    gMessageBoxLogHook = RecordBox;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "text\nmore", "ERROR", MB_OK), IDOK);
    std::string err = ::testing::internal::GetCapturedStderr();
    gMessageBoxLogHook = nullptr;
    EXPECT_EQ(err, "MessageBox [ERROR]: text\nmore\n");
    EXPECT_EQ(gLoggedBox, "MessageBox [ERROR]: text\nmore\n");
}

TEST(Win32User, ShowCursorCounts)
{
    // ShowCursor returns the count after the change. With start taken after one hide, a show gives
    // start + 1, the next hide gives start again, and the last show restores the count from before
    // the test.
    int start = ShowCursor(FALSE);
    EXPECT_EQ(ShowCursor(TRUE), start + 1);
    EXPECT_EQ(ShowCursor(FALSE), start);
    ShowCursor(TRUE);
}

TEST(Win32Debug, OutputGoesToStandardError)
{
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("debug line\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "debug line\n");
}

DWORD gFilteredCode = 0;
LONG RecordException(EXCEPTION_POINTERS* exception)
{
    gFilteredCode = exception->ExceptionRecord->ExceptionCode;
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST(Win32Debug, BreakWithoutDebuggerGoesToTheFilter)
{
    // The filter is only expected to run without a debugger, so the test stops here if one is
    // attached.
    ASSERT_FALSE(IsDebuggerPresent());
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(RecordException);
    DebugBreak();
    EXPECT_EQ(gFilteredCode, EXCEPTION_BREAKPOINT);
    EXPECT_EQ(SetUnhandledExceptionFilter(previous), RecordException);
    EXPECT_EQ(GetUnhandledExceptionFilter(), previous);
}

TEST(Win32Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    int counter = 0;
    auto work = [&]()
    {
        for (int i = 0; i < 10000; ++i)
        {
            EnterCriticalSection(&section);
            // The same thread enters twice, which would hang on a lock that is not recursive. It
            // must also leave twice before the other thread can get in.
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
            LeaveCriticalSection(&section);
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    DeleteCriticalSection(&section);
    EXPECT_EQ(counter, 20000);
}
} // namespace

namespace
{
// Time returned by FakeClock, in microseconds. Tests move it by hand.
uint64_t gFakeMicroseconds = 0;
uint64_t FakeClock()
{
    return gFakeMicroseconds;
}

TEST(Win32Time, TestsCanDriveTheClock)
{
    SetClockSource(FakeClock);
    gFakeMicroseconds = 5000000;
    EXPECT_EQ(GetTickCount(), 5000u);
    gFakeMicroseconds += 1500;
    // 5001500 microseconds are 5001.5 ms, and the fraction is dropped.
    EXPECT_EQ(timeGetTime(), 5001u);
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(count.QuadPart, 5001500);
    EXPECT_EQ(frequency.QuadPart, 1000000);
    // This is 2^32 + 7 milliseconds, so a 32-bit tick count shows 7.
    gFakeMicroseconds = (uint64_t(1) << 32) * 1000 + 7000;
    EXPECT_EQ(GetTickCount(), 7u) << "the tick count wraps at 2^32 ms";
    // Null brings the real clock back. Sleep is measured with it below, and a fake clock that
    // stands still would show no time passing.
    SetClockSource(nullptr);
    DWORD before = GetTickCount();
    Sleep(20);
    // The unsigned difference stays right even if the tick count wraps between the two reads.
    EXPECT_GE(GetTickCount() - before, 20u);
}
} // namespace
