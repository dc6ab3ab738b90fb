// Reporting: the exact texts of assertions, fatal errors, warnings and log lines in the error
// log and on standard error, the debug-console hook, and the locked reallocation.
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/report.h"
#include "platform/win32/debug.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Points the error log at a file in a temporary folder and installs the real writer, so tests
// compare the whole log with the exact text expected. The path, writer and hook are globals, which
// TearDown puts back for the tests that follow.
class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog = mFolder / "error.log";
        // The path must be set before ResetErrorLog, so that the reset applies to the temporary
        // log and not to the default one.
        snprintf(gErrorLogPath, sizeof(gErrorLogPath), "%s", mLog.c_str());
        ResetErrorLog();
        InstallErrorLogWriter();
    }
    void TearDown() override
    {
        gErrorLogWriter = nullptr;
        gDebugLogHook = nullptr;
        snprintf(gErrorLogPath, sizeof(gErrorLogPath), "%s", "error.log");
        ResetErrorLog();
    }

    std::string Log() const { return test::ReadWholeFile(mLog); }

    test::TempFolder mFolder;
    std::string mLog;
};

using ReportDeathTest = ReportTest;

TEST_F(ReportDeathTest, AssertionLogsExpressionFileAndLine)
{
    const std::string expected = "ERROR\nx == 1\nsrc/kernel/thing.cpp(42) : Failed\nERROR\n";
    // The leading ^ proves that nothing is printed before the assertion text. The message box text
    // follows on standard error only.
    EXPECT_DEATH(AssertFailed("x == 1", "src/kernel/thing.cpp", 42),
                 "^" + test::LiteralRegex(expected) +
                     test::LiteralRegex("MessageBox [ERROR]: x == 1\nsrc/kernel/thing.cpp(42)\n"));
    // The dying child process wrote to the same file, so the parent can read it here. The log ends
    // with one more newline than the text on standard error.
    EXPECT_EQ(Log(), expected + "\n");
}

TEST_F(ReportDeathTest, AssertionMacroCarriesItsExplanation)
{
    int value = 3;
    // A string literal is never null, so joining it with && leaves the condition unchanged while
    // its text becomes part of the logged expression. The line number is matched by a pattern, so
    // edits above do not break the test.
    EXPECT_DEATH(VASSERT(value == 4 && "Value must be four"),
                 test::LiteralRegex("ERROR\nvalue == 4 && \"Value must be four\"\n") +
                     "tests/kernel/report_test\\.cpp\\([0-9]+\\) : Failed\nERROR\n");
    VASSERT(value == 3);
}

TEST_F(ReportDeathTest, FatalErrorUsesEmptyFileAndLineZero)
{
    EXPECT_DEATH(FatalError("Missing file %s", "DATA\\X.TXT"),
                 "^" + test::LiteralRegex("ERROR\nMissing file DATA\\X.TXT\n(0) : Failed\nERROR\n"
                                          "MessageBox [ERROR]: Missing file DATA\\X.TXT\n(0)\n"));
    EXPECT_EQ(Log(), "ERROR\nMissing file DATA\\X.TXT\n(0) : Failed\nERROR\n\n");
}

TEST_F(ReportDeathTest, LongFatalMessageIsCutTo1023Characters)
{
    const std::string message(1100, 'm');
    // The empty pattern accepts any output; the cut from 1100 to 1023 characters is checked in the
    // log instead.
    EXPECT_DEATH(FatalError("%s", message.c_str()), "");
    EXPECT_EQ(Log(), "ERROR\n" + std::string(1023, 'm') + "\n(0) : Failed\nERROR\n\n");
}

TEST_F(ReportDeathTest, AssertionGoesToTheInstalledCrashFilter)
{
    // The child must end with the filter's own exit code, 3. Any other way of ending means that
    // the assertion did not reach the filter.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(
                [](EXCEPTION_POINTERS* exception) -> LONG
                {
                    fprintf(stderr, "filter got 0x%X\n", exception->ExceptionRecord->ExceptionCode);
                    // Leaves the process at once, so nothing after the filter can change the exit
                    // code.
                    _exit(3);
                });
            AssertFailed("broken", "f.cpp", 1);
        },
        ::testing::ExitedWithCode(3), "filter got 0x80000003");
}

TEST_F(ReportTest, EndHookSeesTheAssertionAfterItIsLogged)
{
    struct TReported
    {
        // Holds a copy of the text, so it stays valid while the exception unwinds out of
        // FatalError.
        std::string mExpression;
    };
    TAssertEndHook previous = gAssertEndHook;
    // Throwing from the hook is what lets the test survive a fatal error in its own process,
    // without a child.
    gAssertEndHook = [](const char* expression, const char*, int) { throw TReported{expression}; };
    std::string seen;
    try
    {
        FatalError("bad chunk %d", 7);
    }
    catch (const TReported& reported)
    {
        seen = reported.mExpression;
    }
    gAssertEndHook = previous;
    EXPECT_EQ(seen, "bad chunk 7");
    // The log is already complete although the hook never returned, so logging comes before the
    // hook.
    EXPECT_EQ(Log(), "ERROR\nbad chunk 7\n(0) : Failed\nERROR\n\n");
}

TEST_F(ReportTest, WarningAddsOneLine)
{
    ::testing::internal::CaptureStderr();
    LogWarning("x");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: x\n");
    EXPECT_EQ(Log(), "WARNING: x\n");
    // The second warning is added below the first; the log is not started anew for each message.
    LogWarning("count %d", 2);
    EXPECT_EQ(Log(), "WARNING: x\nWARNING: count 2\n");
}

std::string gHookLines;
void RecordLine(const char* line)
{
    // The brackets mark where each call's text begins and ends, so a newline left on the line
    // would show.
    gHookLines += std::string("[") + line + "]";
}

TEST_F(ReportTest, LogLineGoesToTheHookWithoutItsNewline)
{
    ::testing::internal::CaptureStderr();
    // Printed before the hook is set, so it must appear on standard error and in the log but not
    // in gHookLines.
    DebugPrint("before hook");
    gHookLines.clear();
    gDebugLogHook = RecordLine;
    DebugPrint("value %d", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "before hook\nvalue 5\n");
    EXPECT_EQ(gHookLines, "[value 5]");
    EXPECT_EQ(Log(), "before hook\nvalue 5\n");
    // The buffer keeps only the latest line, also without its newline.
    EXPECT_STREQ(gLogBuffer, "value 5");
}

TEST_F(ReportTest, WithoutWriterTextReachesOnlyTheDebuggerOutput)
{
    gErrorLogWriter = nullptr;
    ::testing::internal::CaptureStderr();
    DebugPrint("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quiet\n");
    // Without a writer the log file is not even created, and none is left over from SetUp.
    EXPECT_FALSE(test::PathExists(mLog));
}

TEST(ReallocLocked, NullBlockActsAsMalloc)
{
    char* block = static_cast<char*>(ReallocLocked(nullptr, 16));
    ASSERT_NE(block, nullptr);
    memset(block, 'a', 16);
    free(block);
}

TEST(ReallocLocked, KeepsContentsWhenGrowingAndShrinking)
{
    char* block = static_cast<char*>(malloc(8));
    // The eight characters have no terminator, so the comparisons below build their strings with
    // an explicit length.
    memcpy(block, "ABCDEFGH", 8);
    // The block may move, so the result replaces the old pointer, which must not be used again.
    block = static_cast<char*>(ReallocLocked(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 8), "ABCDEFGH");
    block = static_cast<char*>(ReallocLocked(block, 3));
    ASSERT_NE(block, nullptr);
    // Shrinking to 3 bytes keeps the first three; the rest no longer belongs to the block.
    EXPECT_EQ(std::string(block, 3), "ABC");
    free(block);
}
} // namespace
