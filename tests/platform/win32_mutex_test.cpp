// Named mutexes: one holder per name and user, a second creator is told the name exists, and the
// name never leaves the runtime folder.
#include "common/test_support.h"
#include "platform/win32/win32.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Checks CreateMutexA by creating and closing handles under a few names and reading GetLastError
// straight after each creation. That order matters, because a new and an already existing name
// both give a usable handle and only the last error tells them apart. Each test runs with its own
// temporary runtime folder, so no name is held at its start and the files made there can be
// counted.
class MutexTest : public ::testing::Test
{
protected:
    test::TempFolder mRuntime;
    // Must stay below mRuntime: members are built in declaration order, and this one reads the
    // folder's path.
    test::ScopedEnv mRuntimeEnv{"XDG_RUNTIME_DIR", mRuntime.Path().c_str()};
};

TEST_F(MutexTest, SecondCreatorIsToldItExistsUntilTheHolderCloses)
{
    HANDLE first = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    HANDLE second = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(second, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(second));

    HANDLE other = CreateMutexA(nullptr, FALSE, "Another");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(other);

    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE waiting = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    // Closing the holder frees the mutex but not the name, since this second handle is still open.
    // The next creation therefore still reports an existing name.
    EXPECT_EQ(WaitForSingleObject(waiting, 0), WAIT_OBJECT_0) << "free again: the wait takes it";
    HANDLE late = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(late);
    CloseHandle(waiting);
}

TEST_F(MutexTest, AnotherProcessSeesTheHeldName)
{
    HANDLE held = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
    ASSERT_NE(held, nullptr);
    pid_t child = fork();
    if (child == 0)
    {
        HANDLE mine = CreateMutexA(nullptr, FALSE, "Vandre(Quorvand)");
        // _exit skips destructors and the rest of the test run in the child, so the result travels
        // only in the exit status.
        _exit(mine != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CloseHandle(held);
}

TEST_F(MutexTest, NamesAreEscapedIntoTheRuntimeFolder)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "../up/and away");
    ASSERT_NE(mutex, nullptr);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mRuntime.Path()))
    {
        // Slashes become %2F and the space %20 while dots stay, which makes the whole name one
        // file name instead of a path.
        EXPECT_EQ(entry.path().filename().string(), "vandre-mutex-..%2Fup%2Fand%20away.lock");
        ++files;
    }
    EXPECT_EQ(files, 1);
    CloseHandle(mutex);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, ""), nullptr);
    EXPECT_FALSE(CloseHandle(nullptr));
}
} // namespace
