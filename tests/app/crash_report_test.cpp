// The crash reporter in a child process: a fault, a stack overflow and a failed assertion each
// write the exception line, the symbol search path and the stack to error.log and end the
// process with the report; and the symbol search path is put together as the crash report lays
// it out.
#include "app/crash_report.h"
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/report.h"
#include "platform/dbghelp/fault_signals.h"
#include "platform/win32/win32.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

// Kept out of line and exported, so the walk can name them.
__attribute__((noinline)) void WriteThroughABadPointer(uintptr_t address)
{
    *reinterpret_cast<volatile int*>(address) = 1;
}
// Counts back to the write inside the function above. The constant must stay exactly two lines
// below it, or FramesNameTheirSourceFileAndLine looks for the wrong line.
constexpr unsigned long BAD_WRITE_LINE = __LINE__ - 2;

volatile int gAfterTheCall = 0;

__attribute__((noinline)) void CallTheBadWrite(uintptr_t address)
{
    WriteThroughABadPointer(address);
    gAfterTheCall = 1; // keeps the call a call rather than a jump
}
// Likewise three lines below the call, not the store that follows it.
constexpr unsigned long BAD_CALL_LINE = __LINE__ - 3;

// Being volatile, it hides from the compiler that the recursion has no end. Depth counts up from
// 0, so -1 is not met before the stack runs out.
volatile int gRecursionEnd = -1;

__attribute__((noinline)) int RecurseWithoutEnd(int depth)
{
    // Each level takes at least 512 bytes, so a mebibyte of stack lasts no more than 2048 levels.
    volatile char block[512];
    block[0] = static_cast<char>(depth);
    if (depth == gRecursionEnd)
    {
        return 0;
    }
    // Reading the block after the call keeps every frame alive; a plain tail call could be turned
    // into a loop that never overflows.
    return RecurseWithoutEnd(depth + 1) + block[0];
}

namespace
{
// The start-up's first steps in the child: the log in the per-user folder, then the reporter.
void InstallReporter()
{
    // This runs inside the EXPECT_EXIT statements, so the filter and the signal routing are set in
    // the child and the test process keeps its own.
    SetUserErrorLogPath();
    LoadDebugHelp();
    SetUnhandledExceptionFilter(UnhandledExceptionHandler);
    RouteFaultSignals();
}

class CrashReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fast style forks without starting the program again, so the child shares the home
        // folder set up here. A re-run child would build a fixture of its own, and Log could read
        // a different folder.
        GTEST_FLAG_SET(death_test_style, "fast");
        CreateUserFolder(true, USER_FOLDER_NAME);
        ResetErrorLog();
    }
    void TearDown() override
    {
        // The log path and the writer are globals that outlast the fixture, so they are put back
        // for the tests that follow.
        snprintf(gErrorLogPath, sizeof(gErrorLogPath), "%s", ERROR_LOG_NAME);
        ResetErrorLog();
        gErrorLogWriter = nullptr;
    }

    // Read in the parent once the child has ended; the file is how the child's log reaches the
    // checks.
    std::string Log() const { return test::ReadWholeFile(mHome.Documents() + "/VDR/error.log"); }

    test::TempHome mHome;
};

std::string ReportPattern(const char* code)
{
    // The pattern is matched against the child's standard error. It stops at 0x, because the
    // address differs from build to build and run to run.
    return test::LiteralRegex(std::string("*** Unhandled Exception!\n   ExpCode: ") + code +
                              "\n   ExpFlags: 0\n   ExpAddress: 0x");
}

TEST_F(CrashReportTest, AnAccessViolationIsLoggedWithItsStack)
{
    // Address 16 lies in the lowest page, which is normally left unmapped, so the write faults.
    EXPECT_EXIT(
        {
            InstallReporter();
            WriteThroughABadPointer(16);
        },
        ::testing::ExitedWithCode(FATAL_APP_EXIT_STATUS), ReportPattern("0xC0000005"));
    const std::string log = Log();
    // rfind with position 0 matches only at the very start, so nothing may be logged before the
    // exception line.
    EXPECT_EQ(log.rfind("######## EXCEPTION: 0xC0000005 at address: 0x", 0), 0u) << log;
    char folder[MAX_PATH];
    // The child inherits the working folder, so the parent's own is the one to expect.
    ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
    EXPECT_NE(log.find(std::string("\n") + folder + ";"), std::string::npos)
        << "the search path opens with the working folder\n"
        << log;
    EXPECT_NE(log.find("WriteThroughABadPointer"), std::string::npos) << log;
    EXPECT_NE(log.find("main\n"), std::string::npos) << "the walk reaches the outermost frames\n"
                                                     << log;
    EXPECT_EQ(log.find("SymGetLineFromAddr"), std::string::npos)
        << "frames without line records say nothing\n"
        << log;
}

// The line that follows a frame's raw symbol name in the log.
std::string SourceLineOf(const std::string& log, const char* rawName)
{
    // The newlines on both sides make the raw name a whole line, so the same name inside a source
    // line does not match.
    const std::string symbolLine = std::string("\n") + rawName + "\n";
    const size_t found = log.find(symbolLine);
    if (found == std::string::npos)
    {
        return "";
    }
    const size_t start = found + symbolLine.size();
    // If no newline follows, the count is still larger than what is left, and substr takes the
    // rest of the log.
    return log.substr(start, log.find('\n', start) - start);
}

// "<folders>/tests/app/crash_report_test.cpp(<line>) :  +<n> bytes (<name>)  0"
bool IsSourceLine(const std::string& text, unsigned long line, const char* name)
{
    const std::string file = "tests/app/crash_report_test.cpp(" + std::to_string(line) + ") :  +";
    const std::string end = std::string(" bytes (") + name + ")  0";
    const size_t at = text.find(file);
    // The length is tested before the subtraction, which would wrap round for a text shorter than
    // its expected end.
    if (at == std::string::npos || text.size() < end.size() ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
    {
        return false;
    }
    // What stands between the two fixed parts is the byte offset: "+12 bytes" leaves "12". Its
    // value depends on the compiled code, so only its being a number is checked.
    const std::string offset =
        text.substr(at + file.size(), text.size() - end.size() - at - file.size());
    return !offset.empty() && offset.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(CrashReportTest, FramesNameTheirSourceFileAndLine)
{
    EXPECT_EXIT(
        {
            InstallReporter();
            CallTheBadWrite(16);
        },
        ::testing::ExitedWithCode(FATAL_APP_EXIT_STATUS), ReportPattern("0xC0000005"));
    const std::string log = Log();
    // The faulting frame names the line of the bad write; its caller the line of the call, not
    // the line its call returns to.
    EXPECT_TRUE(IsSourceLine(SourceLineOf(log, "_Z23WriteThroughABadPointerm"), BAD_WRITE_LINE,
                             "WriteThroughABadPointer"))
        << log;
    EXPECT_TRUE(
        IsSourceLine(SourceLineOf(log, "_Z15CallTheBadWritem"), BAD_CALL_LINE, "CallTheBadWrite"))
        << log;
}

TEST_F(CrashReportTest, AStackOverflowIsReportedFromTheReserveStack)
{
    // A handler cannot run on the stack that has just run out, so getting a report at all shows
    // that it ran on another one.
    EXPECT_EXIT(
        {
            InstallReporter();
            RecurseWithoutEnd(0);
        },
        ::testing::ExitedWithCode(FATAL_APP_EXIT_STATUS), ReportPattern("0xC00000FD"));
    const std::string log = Log();
    // The messages here show just the first 400 characters, as the trace of a deep recursion can
    // be very long.
    EXPECT_EQ(log.rfind("######## EXCEPTION: 0xC00000FD at address: 0x", 0), 0u)
        << log.substr(0, 400);
    EXPECT_NE(log.find("RecurseWithoutEnd"), std::string::npos) << log.substr(0, 400);
}

DWORD RecurseOnAThread(LPVOID)
{
    return static_cast<DWORD>(RecurseWithoutEnd(0));
}

TEST_F(CrashReportTest, AStackOverflowOnAnotherThreadIsReportedToo)
{
    // An alternate signal stack belongs to a single thread, so the one serving the main thread is
    // no help here. The wait keeps the child's main thread from leaving the statement before the
    // other thread's fault ends the process.
    EXPECT_EXIT(
        {
            InstallReporter();
            HANDLE thread = CreateThread(nullptr, 0, RecurseOnAThread, nullptr, 0, nullptr);
            WaitForSingleObject(thread, INFINITE);
        },
        ::testing::ExitedWithCode(FATAL_APP_EXIT_STATUS), ReportPattern("0xC00000FD"));
    const std::string log = Log();
    EXPECT_EQ(log.rfind("######## EXCEPTION: 0xC00000FD at address: 0x", 0), 0u)
        << log.substr(0, 400);
    EXPECT_NE(log.find("RecurseWithoutEnd"), std::string::npos) << log.substr(0, 400);
}

TEST_F(CrashReportTest, AFailedAssertionEndsInTheReporterAsABreakpoint)
{
    EXPECT_EXIT(
        {
            InstallReporter();
            VASSERT(1 + 1 == 3);
        },
        ::testing::ExitedWithCode(FATAL_APP_EXIT_STATUS), ReportPattern("0x80000003"));
    const std::string log = Log();
    // The assertion's text is logged as well, so the exception line is looked for anywhere in the
    // log and not just at its start.
    EXPECT_NE(log.find("ERROR\n1 + 1 == 3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("######## EXCEPTION: 0x80000003 at address: 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("AssertFailed"), std::string::npos) << log;
}

TEST_F(CrashReportTest, TheSearchPathHasNoTrailingSeparator)
{
    // One variable is passed as null and the other is empty; neither may leave an empty entry
    // between semicolons.
    test::ScopedEnv symbols("_NT_SYMBOL_PATH", nullptr);
    test::ScopedEnv alternate("_NT_ALTERNATE_SYMBOL_PATH", "");
    test::ScopedEnv root("SYSTEMROOT", "/windows");
    test::TempFolder work;
    test::ScopedWorkingFolder inWork(work.Path());
    char module[MAX_PATH];
    // readlink does not end the string itself; the size less one leaves room for the zero written
    // below.
    const ssize_t length = readlink("/proc/self/exe", module, sizeof(module) - 1);
    ASSERT_GT(length, 0);
    module[length] = 0;
    const std::string exe = module;
    static char path[CRASH_SYMBOL_PATH_SIZE];
    BuildSymbolSearchPath(path);
    EXPECT_EQ(std::string(path), work.Path() + ";" + exe.substr(0, exe.rfind('/')) + ";/windows");
}

TEST_F(CrashReportTest, OverlongVariablesAreLeftOut)
{
    // A value of exactly the limit's length must already be dropped whole. Looking for a run of 32
    // also catches a value that was merely cut short.
    const std::string huge(CRASH_ENV_VALUE_LIMIT, 'x');
    test::ScopedEnv symbols("_NT_SYMBOL_PATH", huge.c_str());
    test::ScopedEnv root("SYSTEMROOT", nullptr);
    static char path[CRASH_SYMBOL_PATH_SIZE];
    BuildSymbolSearchPath(path);
    // The working folder is in the path too and may hold an x of its own, never a long run.
    EXPECT_EQ(std::string(path).find(huge.substr(0, 32)), std::string::npos);
}

TEST(CrashReportFolder, TheExecutableFolderIsCutBeforeTheLastSeparator)
{
    struct TCase
    {
        const char* mPath;
        const char* mFolder;
    };
    // A slash or backslash goes with the file name, but a drive's colon stays. With nothing before
    // the separator, or no separator at all, the folder is empty.
    const TCase cases[] = {
        {"C:\\Games\\Vandre\\vandre.exe", "C:\\Games\\Vandre"},
        {"C:\\vandre.exe", "C:"},
        {"C:vandre.exe", "C:"},
        {"/opt/vandre/vandre", "/opt/vandre"},
        {"/vandre", ""},
        {"vandre", ""},
    };
    for (const TCase& c : cases)
    {
        char folder[MAX_PATH];
        ExecutableFolder(c.mPath, folder, MAX_PATH);
        EXPECT_STREQ(folder, c.mFolder) << c.mPath;
    }
}
} // namespace
