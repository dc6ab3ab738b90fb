// The real program, run headless in the assembled data folder (offscreen video, no sound
// device, HOME and the runtime folder in a temporary folder): it starts, runs its loop, closes
// on SIGTERM with exit code 0 after writing its log and "OPTIONS.TXT"; a second start while it
// runs ends at once with -1, says nothing and leaves the running game's log as it is. The
// player's USER.TXT turns the launcher off for these runs; with it on, the program waits in the
// launcher, and SIGTERM there cancels it: the program ends with 0 before any window of its own,
// and still saves its options.
#include "common/test_support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr auto START_TIMEOUT = std::chrono::seconds(60);
constexpr auto EXIT_TIMEOUT = std::chrono::seconds(30);
constexpr auto RUNNING_TIME = std::chrono::milliseconds(1500);
constexpr auto POLL_STEP = std::chrono::milliseconds(20);
const char FIRST_RUN_LINE[] = "MessageBox []: Welcome to Vandre.";
const char DEVICE_LINE[] = "Creating Device.....";
// The game object logs its start-up's length once its managers are loaded; under the sanitizers
// on a busy machine that can take many seconds after the device line.
const char GAME_LINE[] = "INITIAL LOAD ";
const char LAST_LINE[] = "KERNEL MEMORY CHECKING IS **OFF**\n";

class ProgramTest : public ::testing::Test
{
protected:
    ProgramTest()
    {
        mEnvironment = {"HOME=" + mHome.Path(), "XDG_RUNTIME_DIR=" + mHome.Path(),
                        "XDG_CONFIG_HOME=" + mHome.Path() + "/config", "SDL_VIDEODRIVER=offscreen",
                        "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
                        // The fast unwinder, also where the caller's options ask for the
                        // slow one, which makes the start-up minutes long; the leak
                        // suppressions of the drivers still hold with it.
                        std::string("ASAN_OPTIONS=fast_unwind_on_malloc=1:") +
                            (getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : ""),
                        std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin")};
        test::MakeFolders(mHome.Path() + "/Documents/VDR");
        SetUserTweaks("Launcher 0\n");
    }

    void SetUserTweaks(const std::string& text) const
    {
        test::WriteWholeFile(mHome.Path() + "/Documents/VDR/USER.TXT", text);
    }

    ~ProgramTest() override
    {
        for (pid_t pid : mRunning)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts the program in the data folder; its standard error goes to the file.
    pid_t Start(const std::string& errors)
    {
        std::vector<char*> environment;
        for (std::string& entry : mEnvironment)
        {
            environment.push_back(entry.data());
        }
        environment.push_back(nullptr);
        char program[] = VANDRE_PROGRAM;
        char* arguments[] = {program, nullptr};
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file < 0 || dup2(file, STDERR_FILENO) < 0 || chdir(VANDRE_DATA_FOLDER) != 0)
            {
                _exit(126);
            }
            execve(program, arguments, environment.data());
            _exit(127);
        }
        mRunning.push_back(pid);
        return pid;
    }

    // The exit status, or -1000 when it did not end in time (it is then killed).
    int WaitForExit(pid_t pid)
    {
        const auto end = std::chrono::steady_clock::now() + EXIT_TIMEOUT;
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                std::erase(mRunning, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(POLL_STEP);
        }
        return -1000;
    }

    // Waits until the log holds the text (or the program has ended).
    bool WaitForLog(pid_t pid, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + START_TIMEOUT;
        while (std::chrono::steady_clock::now() < end)
        {
            if (Log().find(text) != std::string::npos)
            {
                return true;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid)
            {
                std::erase(mRunning, pid);
                return false;
            }
            std::this_thread::sleep_for(POLL_STEP);
        }
        return false;
    }

    std::string UserFile(const char* name) const { return mHome.Path() + "/Documents/VDR/" + name; }
    std::string Log() const
    {
        return test::PathExists(UserFile("error.log")) ? test::ReadWholeFile(UserFile("error.log"))
                                                       : std::string();
    }

    test::TempFolder mHome;
    std::vector<std::string> mEnvironment;
    std::vector<pid_t> mRunning;
};

TEST_F(ProgramTest, RunsHeadlessAndClosesCleanlyOnSigterm)
{
    for (int run = 0; run < 2; ++run)
    {
        std::remove(UserFile("error.log").c_str());
        const pid_t pid = Start(mHome / "stderr.txt");
        // The device is made after the window, the game object after the device: the loop is
        // about to run.
        ASSERT_TRUE(WaitForLog(pid, DEVICE_LINE)) << test::ReadWholeFile(mHome / "stderr.txt");
        ASSERT_TRUE(WaitForLog(pid, GAME_LINE)) << test::ReadWholeFile(mHome / "stderr.txt");
        std::this_thread::sleep_for(RUNNING_TIME);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(WaitForExit(pid), 0) << test::ReadWholeFile(mHome / "stderr.txt");

        const std::string log = Log();
        EXPECT_EQ(log.find(FIRST_RUN_LINE) != std::string::npos, run == 0)
            << "the first-run message shows on the first run only\n"
            << log;
        ASSERT_GE(log.size(), sizeof(LAST_LINE) - 1) << log;
        EXPECT_EQ(log.substr(log.size() - (sizeof(LAST_LINE) - 1)), LAST_LINE) << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

        const std::string options = test::ReadWholeFile(UserFile("OPTIONS.TXT"));
        EXPECT_EQ(options.rfind("SFX 127\nMusic 127\n", 0), 0u) << options;
        EXPECT_NE(options.find("\nFirstRun 1\n"), std::string::npos) << options;
        EXPECT_NE(options.find("\nHideFeedback 0\nUSERNAME "), std::string::npos) << options;
        EXPECT_TRUE(test::PathExists(UserFile("SAVES")));
        EXPECT_TRUE(test::PathExists(UserFile("AUTODOCS")));
    }
}

TEST_F(ProgramTest, SigtermInTheLauncherCancelsItAndEndsWithZero)
{
    SetUserTweaks("Launcher 1\n");
    const pid_t pid = Start(mHome / "stderr.txt");
    ASSERT_TRUE(WaitForLog(pid, FIRST_RUN_LINE)) << test::ReadWholeFile(mHome / "stderr.txt");
    std::this_thread::sleep_for(RUNNING_TIME);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(pid), 0) << test::ReadWholeFile(mHome / "stderr.txt");
    const std::string log = Log();
    EXPECT_EQ(log.find(DEVICE_LINE), std::string::npos) << "cancelled before the window\n" << log;
    EXPECT_EQ(log.find("cannot be shown"), std::string::npos) << "the launcher was shown\n" << log;
    ASSERT_GE(log.size(), sizeof(LAST_LINE) - 1) << log;
    EXPECT_EQ(log.substr(log.size() - (sizeof(LAST_LINE) - 1)), LAST_LINE) << log;
    const std::string options = test::ReadWholeFile(UserFile("OPTIONS.TXT"));
    EXPECT_NE(options.find("\nFirstRun 1\n"), std::string::npos) << options;
}

TEST_F(ProgramTest, ASecondInstanceEndsAtOnceAndLeavesTheLogAlone)
{
    const pid_t first = Start(mHome / "first.txt");
    ASSERT_TRUE(WaitForLog(first, FIRST_RUN_LINE)) << test::ReadWholeFile(mHome / "first.txt");
    const std::string before = Log();

    const pid_t second = Start(mHome / "second.txt");
    EXPECT_EQ(WaitForExit(second), 255) << "-1 as the exit status";
    EXPECT_EQ(test::ReadWholeFile(mHome / "second.txt"), "") << "a second start shows nothing";
    // The running game only appends meanwhile; an emptied log would have lost its start.
    EXPECT_EQ(Log().rfind(before, 0), 0u) << "the running game's log is left as it is";

    ASSERT_TRUE(WaitForLog(first, GAME_LINE)) << test::ReadWholeFile(mHome / "first.txt");
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(first), 0) << test::ReadWholeFile(mHome / "first.txt");
}
} // namespace
