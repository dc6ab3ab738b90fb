// The start-up's own rules: the display tweaks (a depth other than 16 or 32 runs at 16), the
// intro movies (full screen only, all four files, the player's exact command line), the core
// objects, and the loop's exit code.
#include "app/core_objects.h"
#include "app/main_window.h"
#include "app/options.h"
#include "app/user_folder.h"
#include "app/win_main.h"
#include "common/test_support.h"
#include "kernel/shell_state.h"
#include "kernel/string_store.h"
#include "kernel/tweak.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs the start-up functions one at a time and checks the globals, files and messages they leave
// behind. The display and launcher tests pass in a tweak table and read the screen globals, which
// they set back by hand because later tests share them. The movie tests work on relative paths
// inside a temporary working folder. The loop tests create a real window and post messages before
// RunMainLoop, since the loop returns only when it is told to quit.
TEST(DisplayTweaks, DepthOtherThan16Or32RunsAt16)
{
    const struct
    {
        int mDepth;
        s32 mExpected;
    } cases[] = {{24, 16}, {16, 16}, {32, 32}, {0, 16}, {8, 16}, {64, 16}};
    for (const auto& c : cases)
    {
        // A fresh table for each depth, so that a result comes from this case alone.
        int tweaks[MAX_TWEAKS] = {};
        tweaks[eTweakDepth] = c.mDepth;
        tweaks[eTweakRezX] = 800;
        tweaks[eTweakRezY] = 600;
        ReadDisplayTweaks(tweaks);
        EXPECT_EQ(gScreenDepth, c.mExpected) << c.mDepth;
    }
    EXPECT_EQ(gScreenWidth, 800);
    EXPECT_EQ(gScreenHeight, 600);
}

TEST(DisplayTweaks, WindowedRecordingUnicodeAndLauncher)
{
    int tweaks[MAX_TWEAKS] = {};
    tweaks[eTweakDepth] = 32;
    // A value other than 1 shows that the tweak is reduced to a flag: 5 becomes 1 in gWindowed.
    tweaks[eTweakWindowed] = 5;
    tweaks[eTweakUnicode] = 1;
    TDisplayTweaks display = ReadDisplayTweaks(tweaks);
    EXPECT_EQ(gWindowed, 1);
    EXPECT_EQ(gRecording, 0);
    EXPECT_TRUE(display.mUnicode);
    EXPECT_FALSE(display.mLauncher);
    tweaks[eTweakWindowed] = 0;
    tweaks[eTweakRecording] = 1;
    tweaks[eTweakLauncher] = 1;
    tweaks[eTweakUnicode] = 0;
    // The second read starts with the globals of the first, so it shows that flags are cleared as
    // well as set.
    display = ReadDisplayTweaks(tweaks);
    EXPECT_EQ(gWindowed, 0);
    EXPECT_EQ(gRecording, 1);
    EXPECT_FALSE(display.mUnicode);
    EXPECT_TRUE(display.mLauncher);
    // These globals outlive the test, so they are set back to a 1024 x 768 window at depth 32.
    gWindowed = 1;
    gRecording = 0;
    gScreenWidth = 1024;
    gScreenHeight = 768;
    gScreenDepth = 32;
}

class IntroMoviesTest : public ::testing::Test
{
protected:
    void SetUp() override { test::MakeFolders(mWork / "Data/Movies"); }

    // Writes the first count names, so 3 leaves out intro.BIK; count must not exceed the four
    // names. The mixed case shows that the files are found whatever case their names have on disk.
    void WriteMovies(int count) const
    {
        const char* names[] = {"LOGO1.BIK", "logo2.bik", "Logo3.bik", "intro.BIK"};
        for (int i = 0; i < count; ++i)
        {
            test::WriteWholeFile(mWork / (std::string("Data/Movies/") + names[i]), "movie");
        }
    }

    test::TempFolder mWork;
    // Must stay below mWork: members are initialised in order of declaration, and this one needs
    // the folder's path. In reverse order it is also destroyed first.
    test::ScopedWorkingFolder mInWork{mWork.Path()};
};

TEST_F(IntroMoviesTest, OnlyFullScreenWithAllFourFiles)
{
    WriteMovies(3);
    EXPECT_FALSE(IntroMoviesWanted(false));
    WriteMovies(4);
    EXPECT_TRUE(IntroMoviesWanted(false));
    EXPECT_FALSE(IntroMoviesWanted(true)) << "in a window the movies never play";
}

TEST_F(IntroMoviesTest, ThePlayerRunsWithItsCommandLineAndIsWaitedFor)
{
    WriteMovies(4);
    const std::string player = mWork / "Data/Movies/binkplay.exe";
    // A shell script stands in for the player and records its arguments. The sleep delays
    // played.txt, so a PlayIntroMovies that did not wait would return before the file could be
    // read.
    test::WriteWholeFile(player, "#!/bin/sh\nsleep 0.2\necho \"$@\" > played.txt\n");
    // Without the execute bit the system would refuse to start the script.
    chmod(player.c_str(), 0755);
    PlayIntroMovies();
    EXPECT_EQ(test::ReadWholeFile(mWork / "played.txt"),
              "data\\movies\\logo1.bik data\\movies\\logo2.bik data\\movies\\logo3.bik "
              "data\\movies\\intro.bik /C /I102 /R /D508 /B2 /U1 /J\n");
}

TEST_F(IntroMoviesTest, AMissingPlayerIsNotReported)
{
    // With all four movies present, the missing player is the only thing that can fail.
    WriteMovies(4);
    ::testing::internal::CaptureStderr();
    PlayIntroMovies();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(CoreObjects, MadeBeforeTheWindowAndTheOptionsWrittenLast)
{
    // Must come before CreateUserFolder, so that the folder and OPTIONS.TXT land in the temporary
    // home.
    test::TempHome home;
    CreateUserFolder(true, USER_FOLDER_NAME);
    test::ScopedWorkingFolder inData(VANDRE_DATA_FOLDER);
    // A key marked as held beforehand shows that InitCoreObjects clears the table.
    gKeys[u8('Z')].down = 1;
    InitCoreObjects();
    ASSERT_NE(gOptions, nullptr);
    ASSERT_NE(gStringStore, nullptr);
    EXPECT_EQ(gKeys[u8('Z')].down, 0) << "the key table starts empty";
    EXPECT_NE(gLoadingPump, nullptr);
    EXPECT_EQ(std::u16string(gStringStore->GetString("IDS_FIRST_RUN")).rfind(u"Welcome", 0), 0u);
    // The pump has to be callable although this test has made no window.
    gLoadingPump();
    // Changed only in memory; FirstRun 1 in the file below shows that FreeCoreObjects saves the
    // options before it deletes them.
    gOptions->Set(eOptionFirstRun, 1);
    FreeCoreObjects();
    EXPECT_EQ(gOptions, nullptr);
    EXPECT_EQ(gStringStore, nullptr);
    EXPECT_NE(test::ReadWholeFile(home.Documents() + "/VDR/OPTIONS.TXT").find("FirstRun 1\n"),
              std::string::npos);
    // A second call finds both pointers null and must do nothing harmful.
    FreeCoreObjects();
}
} // namespace

namespace
{
class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterWindowClasses(nullptr, false);
        mWindow = CreateMainWindow(nullptr, false);
        ASSERT_NE(mWindow, nullptr);
    }
    void TearDown() override
    {
        // The test that closes its window has already destroyed it, while the quit test leaves it
        // open.
        if (IsWindow(mWindow))
        {
            DestroyWindow(mWindow);
        }
        MSG message;
        // Messages left in the thread's queue, such as a quit, would otherwise be taken by the
        // next test's loop.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        // Comes after DestroyWindow because Windows does not unregister a class that still has
        // windows.
        UnregisterWindowClasses(nullptr, false);
        gAppActive = 1;
    }

    HWND mWindow = nullptr;
};

TEST_F(MainLoopTest, AClosedWindowEndsTheLoopWithExitCodeZero)
{
    // Posted rather than sent, so the close is handled inside RunMainLoop, which then has to see
    // the quit that follows from it.
    ASSERT_TRUE(PostMessageA(mWindow, WM_CLOSE, 0, 0));
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_FALSE(IsWindow(mWindow));
}

TEST_F(MainLoopTest, TheQuitMessageCarriesTheExitCodeAlsoWhileInactive)
{
    // An inactive program must still take messages, or the loop would never see the quit.
    gAppActive = 0;
    PostQuitMessage(7);
    EXPECT_EQ(RunMainLoop(), 7);
    // A quit message ends the loop without destroying the window; TearDown does that.
    EXPECT_TRUE(IsWindow(mWindow));
}
} // namespace

namespace
{
TEST(LauncherChoices, TheOptionsBecomeTheDisplayAndTheTweaks)
{
    test::TempHome home;
    COptions options;
    options.Set(eOptionFullscreen, 0);
    options.Set(eOptionBlood, 0);
    options.Set(eOptionBloom, 0);
    options.Set(eOptionQuickStart, 1);
    options.Set(eOptionShaders, 0);
    options.Set(eOptionShadows, 0);
    options.Set(eOptionDynEnv, 0);
    options.Set(eOptionSound, 0);
    options.Set(eOptionShadowQuality, 2);
    options.Set(eOptionTextureQuality, 0);
    int tweaks[MAX_TWEAKS] = {};
    const TLauncherMode mode{1280, 720, 16};
    // Some options map to tweaks with the opposite sense: bloom, shaders and sound at 0 set their
    // "No" tweaks to 1, while shadows and the dynamic environment are copied as 0. Shadow quality
    // 2 gives 8192 and texture quality 0 gives 512.
    ApplyLauncherChoices(options, &mode, tweaks);
    EXPECT_EQ(gScreenWidth, 1280);
    EXPECT_EQ(gScreenHeight, 720);
    EXPECT_EQ(gScreenDepth, 16);
    EXPECT_EQ(gWindowed, 1);
    EXPECT_EQ(gShowBlood, 0);
    EXPECT_EQ(tweaks[eTweakNoBloom], 1);
    EXPECT_EQ(tweaks[eTweakQuickStart], 1);
    EXPECT_EQ(tweaks[eTweakNoShaders], 1);
    EXPECT_EQ(tweaks[eTweakShadows], 0);
    EXPECT_EQ(tweaks[eTweakDynamicEnv], 0);
    EXPECT_EQ(tweaks[eTweakNoSound], 1);
    EXPECT_EQ(tweaks[eTweakShadowSize], 8192);
    EXPECT_EQ(tweaks[eTweakMaxTextureSize], 512);

    // Without a selected mode the display stays as the tweaks made it.
    COptions defaults;
    defaults.Set(eOptionShadowQuality, 1);
    defaults.Set(eOptionTextureQuality, 7);
    // The same table is used again, so the zeros below show that the "No" tweaks from the first
    // call are cleared. Shadow quality 1 gives 4096, and so does texture quality 7.
    ApplyLauncherChoices(defaults, nullptr, tweaks);
    EXPECT_EQ(gScreenWidth, 1280);
    EXPECT_EQ(gWindowed, 0);
    EXPECT_EQ(gShowBlood, 1);
    EXPECT_EQ(tweaks[eTweakNoBloom], 0);
    EXPECT_EQ(tweaks[eTweakNoSound], 0);
    EXPECT_EQ(tweaks[eTweakShadowSize], 4096);
    EXPECT_EQ(tweaks[eTweakMaxTextureSize], 4096);
    gScreenWidth = 1024;
    gScreenHeight = 768;
    gScreenDepth = 32;
    gWindowed = 1;
}
} // namespace
