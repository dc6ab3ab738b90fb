// Input recording: key and mouse messages reaching the main window written with the UI tick, and
// nothing else; the keys typed into a password box left out, the mouse still written; an
// earlier recording kept under the first free backup name. The voice-over list: a voice-over
// starts its stream and fades the music and the effects down, the end entry fades them up, and
// a line that is not two numbers ends the list.
#include "app/input_recording.h"
#include "app/main_window.h"
#include "common/sound_files.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "ui/ui_edit_box.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr const char* LOGIN_SCREEN = "[LOGIN]\nTYPE OBJECT\nLEVEL 2\n"
                                     "[LOGINNAME]\nTYPE EDITBOX\nX 100\nY 100\nWIDTH 200\n"
                                     "HEIGHT 30\n"
                                     "[LOGINPASSWORD]\nTYPE EDITBOX\nX 100\nY 200\nWIDTH 200\n"
                                     "HEIGHT 30\n";

bool RouteToUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool acceptInput)
{
    return gUIManager->HandleMessage(window, message, wParam, lParam, acceptInput);
}

LPARAM Point(int x, int y)
{
    return LPARAM((y << 16) | x);
}

// The per-user folder in a temporary home, and a UI with a login screen whose second box is a
// password box; the window procedure hands messages to the UI as the game's does.
class RecordingTest : public ::testing::Test
{
protected:
    RecordingTest()
    {
        test::MakeFolders(mHome.Documents() + "/VDR");
        mWorld.WritePopupFiles();
        mWorld.WriteUIFile("login.txt", LOGIN_SCREEN);
        TUILoadContext context{};
        LoadUI(&context, UI_FOLDER);
        gUIManager->ShowScreen("LOGIN");
        Box("LOGINPASSWORD")->mPassword = 1;
        gUIMessageHandler = RouteToUI;
        gRecording = 1;
    }
    ~RecordingTest() override
    {
        StopRecording();
        gRecording = 0;
        gUIMessageHandler = nullptr;
    }

    static CUIEditBox* Box(const char* name)
    {
        return static_cast<CUIEditBox*>(gUIManager->FindObject(name));
    }
    std::string UserFile(const std::string& name) const
    {
        return mHome.Documents() + "/VDR/" + name;
    }
    // A click into a box, then each letter typed as its key-down, character and key-up.
    static void ClickAndType(int y, const std::string& letters)
    {
        MainWndProc(nullptr, WM_MOUSEMOVE, 0, Point(150, y));
        MainWndProc(nullptr, WM_LBUTTONDOWN, 0, Point(150, y));
        MainWndProc(nullptr, WM_LBUTTONUP, 0, Point(150, y));
        for (char letter : letters)
        {
            const WPARAM key = WPARAM(toupper(letter));
            MainWndProc(nullptr, WM_KEYDOWN, key, 0);
            MainWndProc(nullptr, WM_CHAR, WPARAM(letter), 0);
            MainWndProc(nullptr, WM_KEYUP, key, 0);
        }
    }

    test::TempHome mHome;
    test::UIWorld mWorld{test::eUIDevice::eNull};
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(RecordingTest, KeysAndMouseAreWrittenButNothingTypedIntoAPasswordBox)
{
    StartRecording();
    ASSERT_NE(gRecordFile, nullptr);
    // Before any click the first box on screen takes the typing: here the password box.
    MainWndProc(nullptr, WM_KEYDOWN, 'X', 0);
    MainWndProc(nullptr, WM_CHAR, 'x', 0);
    MainWndProc(nullptr, WM_KEYUP, 'X', 0);
    ClickAndType(115, "ab");
    test::AdvanceClock(UI_TICK_MS);
    gUIManager->Update();
    ClickAndType(215, "secret");
    ClickAndType(115, "c");
    MainWndProc(nullptr, WM_MOUSEWHEEL, WPARAM(120 << 16), Point(150, 115));
    MainWndProc(nullptr, WM_SETFOCUS, 0, 0);
    StopRecording();
    EXPECT_EQ(std::u16string(Box("LOGINNAME")->mText.GetText()), u"abc");
    EXPECT_EQ(std::u16string(Box("LOGINPASSWORD")->mText.GetText()), u"xsecret")
        << "the password box still takes the typing";

    const std::vector<std::string> lines = Lines(test::ReadWholeFile(UserFile(RECORDING_FILE)));
    const std::vector<std::string> expected = {
        // The name box: the mouse and the keys, at UI tick 0.
        "0 0 200 0 730096", "0 0 201 0 730096", "0 0 202 0 730096", "0 0 100 41 0", "0 0 101 41 0",
        "0 0 100 42 0", "0 0 101 42 0",
        // The password box, at tick 1: the mouse alone.
        "0 1 200 0 D70096", "0 1 201 0 D70096", "0 1 202 0 D70096",
        // The name box again.
        "0 1 200 0 730096", "0 1 201 0 730096", "0 1 202 0 730096", "0 1 100 43 0", "0 1 101 43 0",
        "0 1 20A 780000 730096"};
    EXPECT_EQ(lines, expected);
}

TEST_F(RecordingTest, AKeyBeforeTheUIExistsWritesNothing)
{
    StartRecording();
    CUIManager* ui = gUIManager;
    gUIManager = nullptr;
    RecordWindowMessage(WM_KEYDOWN, 'A', 0);
    gUIManager = ui;
    StopRecording();
    EXPECT_EQ(test::ReadWholeFile(UserFile(RECORDING_FILE)), "");
}

TEST_F(RecordingTest, AnEarlierRecordingIsKeptUnderTheFirstFreeName)
{
    test::WriteWholeFile(UserFile("PLAYBACK.TXT"), "old\n");
    test::WriteWholeFile(UserFile("PLAYBACK_0.TXT"), "zero\n");
    test::WriteWholeFile(UserFile("PLAYBACK_1.TXT"), "one\n");
    StartRecording();
    MainWndProc(nullptr, WM_MOUSEMOVE, 0, Point(1, 2));
    StopRecording();
    EXPECT_EQ(test::ReadWholeFile(UserFile("PLAYBACK_2.TXT")), "old\n");
    EXPECT_EQ(test::ReadWholeFile(UserFile("PLAYBACK_0.TXT")), "zero\n");
    EXPECT_EQ(test::ReadWholeFile(UserFile("PLAYBACK_1.TXT")), "one\n");
    EXPECT_EQ(test::ReadWholeFile(UserFile("PLAYBACK.TXT")), "0 0 200 0 20001\n");
}

TEST_F(RecordingTest, NothingIsRecordedWithoutTheTweak)
{
    gRecording = 0;
    StartRecording();
    EXPECT_EQ(gRecordFile, nullptr);
    EXPECT_FALSE(test::PathExists(UserFile(RECORDING_FILE)));
}

// The sound manager on the loopback device and a voice-over file beside the list.
class VoiceOverTest : public RecordingTest
{
protected:
    VoiceOverTest()
    {
        gTweaks[eTweakNoSound] = 0;
        test::MakeFolders(mWorld.Folder() / "DEMO");
        EXPECT_TRUE(test::WriteTone(mWorld.Folder() / "DEMO/5.mp3", test::ESoundFile::MP3, 0.5));
        gSound = new CSound();
    }
    ~VoiceOverTest() override
    {
        delete gSound;
        gSound = nullptr;
    }

    // The volumes after each of the next UI ticks, as the main loop steps them.
    std::vector<s32> RunTicks(int ticks)
    {
        std::vector<s32> levels;
        for (int i = 0; i < ticks; ++i)
        {
            test::AdvanceClock(UI_TICK_MS);
            gUIManager->Update();
            StepPlayback();
            levels.push_back(gSound->mMusicVolume);
        }
        return levels;
    }

    test::LoopbackSound mLoopback;
};

TEST_F(VoiceOverTest, AVoiceOverFadesTheSoundDownAndTheEndFadesItUp)
{
    test::WriteWholeFile(mWorld.Folder() / VOICE_OVER_LIST, "0 5\n100 1000\nnext 7\n200 5\n");
    StartRecording();
    std::vector<s32> levels = RunTicks(230);
    EXPECT_NE(gSound->mVoiceStream, nullptr) << "DEMO\\5.mp3 plays";
    // Down by 4 a tick from full, held at 42: 123, 119, ... 43, then 42.
    EXPECT_EQ(levels[0], 123);
    EXPECT_EQ(levels[20], 43);
    EXPECT_EQ(levels[21], VOICE_OVER_LOW_LEVEL);
    EXPECT_EQ(levels[98], VOICE_OVER_LOW_LEVEL);
    // From tick 100 up by 4 a tick, held at full; the list ended at its bad line, so the
    // entry of tick 200 never comes.
    const size_t up = 99;
    EXPECT_EQ(levels[up], 46);
    EXPECT_EQ(levels[up + 20], 126);
    EXPECT_EQ(levels[up + 21], VOICE_OVER_FULL_LEVEL);
    EXPECT_EQ(levels.back(), VOICE_OVER_FULL_LEVEL);
    EXPECT_EQ(gSound->mSfxVolume, VOICE_OVER_FULL_LEVEL) << "the effects follow the music";
    EXPECT_EQ(GetPlaybackFade().mStep, 0);
}

TEST_F(VoiceOverTest, WithoutAListTheVolumesAreLeftAlone)
{
    StartRecording();
    gSound->SetMusicVolume(90);
    gSound->SetSfxVolume(80);
    RunTicks(5);
    EXPECT_EQ(gSound->mMusicVolume, 90);
    EXPECT_EQ(gSound->mSfxVolume, 80);
}
} // namespace
