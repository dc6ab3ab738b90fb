// The per-user folder under a temporary HOME, and the error log's truncate-then-append rule.
#include "app/user_folder.h"
#include "common/test_support.h"
#include "kernel/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Checks where the user-folder functions put folders and files, and when the error log replaces or
// extends its text. A test calls CreateUserFolder with true before it expects files in VDR,
// because nothing else makes that folder. The log's path, its first-write state and its writer are
// globals that outlive a test, so TearDown puts them back while mHome still exists. Expected paths
// mix separators: returned paths end in backslashes, but the same files are read back with
// slashes.
class UserFolderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Tests that pointed the log into mHome would otherwise leave a path to a folder that is
        // gone, and the working-folder test relies on the bare name.
        snprintf(gErrorLogPath, sizeof(gErrorLogPath), "%s", ERROR_LOG_NAME);
        ResetErrorLog();
        gErrorLogWriter = nullptr;
    }

    test::TempHome mHome;
};

TEST_F(UserFolderTest, StartUpFoldersAreMadeUnderDocuments)
{
    CreateUserFolder(true, "VDR");
    CreateUserFolder(false, "AUTODOCS");
    CreateUserFolder(false, "SAVES");
    EXPECT_TRUE(test::PathExists(mHome.Documents() + "/VDR/AUTODOCS"));
    EXPECT_TRUE(test::PathExists(mHome.Documents() + "/VDR/SAVES"));
    // Asking for a folder that already exists must leave it in place.
    CreateUserFolder(false, "SAVES");
    EXPECT_TRUE(test::PathExists(mHome.Documents() + "/VDR/SAVES"));
}

TEST_F(UserFolderTest, SubFolderWithoutTheUserFolderIsNotMade)
{
    CreateUserFolder(false, "SAVES");
    EXPECT_FALSE(test::PathExists(mHome.Documents() + "/VDR"));
}

TEST_F(UserFolderTest, PathsAndFilesInTheUserFolder)
{
    char path[MAX_PATH];
    // The path is put together without touching the disk: VDR does not exist yet.
    GetUserFilePath("SAVES\\CURRENT.CSF", path);
    EXPECT_EQ(std::string(path), mHome.Documents() + "\\VDR\\SAVES\\CURRENT.CSF");

    EXPECT_EQ(OpenUserFile("OPTIONS.TXT", "r"), nullptr);
    CreateUserFolder(true, "VDR");
    FILE* file = OpenUserFile("OPTIONS.TXT", "w");
    ASSERT_NE(file, nullptr);
    fputs("SFX 127\n", file);
    fclose(file);
    EXPECT_EQ(test::ReadWholeFile(mHome.Documents() + "/VDR/OPTIONS.TXT"), "SFX 127\n");
    FILE* again = OpenUserFile("options.txt", "r");
    EXPECT_NE(again, nullptr) << "names are matched without case";
    if (again != nullptr)
    {
        fclose(again);
    }
}

TEST_F(UserFolderTest, OverlongNamesGiveAnEmptyPath)
{
    char path[MAX_PATH];
    // 300 characters exceed the usual Windows MAX_PATH of 260 before any folder is put in front,
    // so the result is an empty string rather than a shortened path.
    std::string name(300, 'n');
    GetUserFilePath(name.c_str(), path);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(OpenUserFile(name.c_str(), "w"), nullptr);
}

TEST_F(UserFolderTest, FirstWriteOfARunTruncatesLaterWritesAppend)
{
    CreateUserFolder(true, "VDR");
    std::string log = mHome.Documents() + "/VDR/error.log";
    test::WriteWholeFile(log, "last run's text\n");
    // Makes the next write count as the first of a run, so it drops the old text; the warning
    // after it is appended.
    ResetErrorLog();
    SetUserErrorLogPath();
    EXPECT_EQ(std::string(gErrorLogPath), mHome.Documents() + "\\VDR\\error.log");
    DebugPrint("first");
    EXPECT_EQ(test::ReadWholeFile(log), "first\n");
    LogWarning("second");
    EXPECT_EQ(test::ReadWholeFile(log), "first\nWARNING: second\n");

    // A new run starts over.
    ResetErrorLog();
    // WriteErrorLog takes the text as it is, so the newline is passed here, while DebugPrint and
    // LogWarning add their own.
    WriteErrorLog("again\n");
    EXPECT_EQ(test::ReadWholeFile(log), "again\n");
}

TEST_F(UserFolderTest, LogBeforeTheUserPathIsKnownGoesToTheWorkingFolder)
{
    test::TempFolder work;
    // Declared after work, so it is destroyed before the folder it refers to.
    test::ScopedWorkingFolder inWork(work.Path());
    ResetErrorLog();
    WriteErrorLog("early\n");
    EXPECT_EQ(test::ReadWholeFile(work / "error.log"), "early\n");
}

TEST_F(UserFolderTest, UnwritableLogLosesTextSilently)
{
    if (geteuid() == 0)
    {
        // Root writes read-only files anyway; an unwritable path shows the same rule.
        snprintf(gErrorLogPath, sizeof(gErrorLogPath), "%s", "/proc/no-such-folder/error.log");
    }
    else
    {
        CreateUserFolder(true, "VDR");
        std::string log = mHome.Documents() + "/VDR/error.log";
        test::WriteWholeFile(log, "kept\n");
        chmod(log.c_str(), 0444);
        snprintf(gErrorLogPath, sizeof(gErrorLogPath), "%s", log.c_str());
    }
    ResetErrorLog();
    InstallErrorLogWriter();
    ::testing::internal::CaptureStderr();
    LogWarning("lost");
    DebugPrint("also lost");
    // Both messages still reach stderr, and the failed log writes add no message of their own.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: lost\nalso lost\n");
    if (geteuid() != 0)
    {
        EXPECT_EQ(test::ReadWholeFile(mHome.Documents() + "/VDR/error.log"), "kept\n");
    }
}
} // namespace
