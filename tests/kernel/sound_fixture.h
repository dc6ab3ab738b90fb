// The sound manager's test fixture: a working folder holding the data the manager reads, the
// loopback driver with hand-stepped timers, the warnings logged, and tone files to play.
#pragma once

#include "common/sound_files.h"
#include "common/test_support.h"
#include "kernel/report.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test
{
constexpr int SOUND_RATE = 22050;

class SoundTest : public ::testing::Test
{
protected:
    SoundTest() : mWorking(mFolder.Path())
    {
        MakeFolders(mFolder / "data/sounds");
        MakeFolders(mFolder / "data/music");
        Log().clear();
        gErrorLogWriter = [](const char* text) { Log() += text; };
    }
    ~SoundTest() override
    {
        mSound.reset();
        gErrorLogWriter = nullptr;
        gTweaks[eTweakNoSound] = 0;
    }

    static std::string& Log()
    {
        static std::string log;
        return log;
    }

    CSound& Start()
    {
        mSound = std::make_unique<CSound>();
        return *mSound;
    }

    // A one-channel tone as "data\sounds\<name>.wav".
    void WriteSample(const std::string& name, double seconds, double frequency = 440.0)
    {
        ASSERT_TRUE(WriteTone(mFolder / ("data/sounds/" + name + ".wav"), ESoundFile::WAV, seconds,
                              SOUND_RATE, 1, frequency));
    }

    // A stereo MP3 tone as "data\music\<name>.mp3".
    void WriteMusic(const std::string& name, double seconds, double frequency)
    {
        ASSERT_TRUE(WriteTone(mFolder / ("data/music/" + name + ".mp3"), ESoundFile::MP3, seconds,
                              SOUND_RATE, 2, frequency));
    }

    void WriteList(const std::string& path, const std::string& text)
    {
        WriteWholeFile(mFolder / path, text);
    }

    // How many times the text was logged.
    static int Logged(const std::string& text)
    {
        int count = 0;
        for (size_t at = Log().find(text); at != std::string::npos; at = Log().find(text, at + 1))
        {
            ++count;
        }
        return count;
    }

    TempFolder mFolder;
    ScopedWorkingFolder mWorking;
    LoopbackSound mLoopback;
    std::unique_ptr<CSound> mSound;
};
} // namespace test
