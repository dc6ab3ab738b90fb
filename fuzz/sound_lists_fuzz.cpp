// Fuzzes the readers of the sound lists: the effects list ("DATA\SFX.TXT") and the music list
// ("DATA\MUSIC.TXT", which a campaign replaces with its own). The first byte picks the list and
// the rest is its file. One sample and one track exist for the names to find; every sample the
// list gave is played and every track started, on a driver that mixes into OpenAL's loopback
// device. A list may neither load more than the manager holds nor name a file outside the
// sound and music folders.
#include "fuzz_support.h"
#include "kernel/sound.h"
#include "kernel/tweak.h"
#include "platform/miles/miles_control.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* LIST_FILE = "data/list.txt";

std::string gSampleFile;

// A WAV file of silent 16-bit mono frames at 22050 Hz.
std::string SilentWav(u32 frames)
{
    const u32 dataBytes = frames * 2;
    std::string wav = "RIFF";
    auto word = [&wav](u32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            wav += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    word(36 + dataBytes, 4);
    wav += "WAVEfmt ";
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(22050, 4);
    word(22050 * 2, 4);
    word(2, 2);
    word(16, 2);
    wav += "data";
    word(dataBytes, 4);
    wav += std::string(dataBytes, '\0');
    return wav;
}

// Every music name is terminated, fits its field and names a file inside the music folder.
void CheckMusicNames(const CSound& sound)
{
    for (const char* name : sound.mMusicNames)
    {
        const size_t length = strnlen(name, MUSIC_NAME_SIZE);
        if (length >= size_t(MUSIC_NAME_SIZE) || strchr(name, '\\') != nullptr ||
            strchr(name, '/') != nullptr || strstr(name, "..") != nullptr)
        {
            abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    const std::string root = MakeFuzzFolder();
    for (const char* folder : {"/data", "/data/sounds", "/data/music"})
    {
        mkdir((root + folder).c_str(), 0700);
    }
    gSampleFile = SilentWav(64);
    WriteFuzzFile(root + "/data/sounds/hit.wav", gSampleFile.data(), gSampleFile.size());
    WriteFuzzFile(root + "/data/music/march.mp3", gSampleFile.data(), gSampleFile.size());
    // A file beside the folders that no list may reach.
    const std::string secret = SilentWav(96);
    WriteFuzzFile(root + "/data/secret.wav", secret.data(), secret.size());
    if (chdir(root.c_str()) != 0)
    {
        abort();
    }
    SetDefaultTweaks(gTweaks);
    MilesUseLoopback(true);
    MilesSetManualTimers(true);
    gSound = new CSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || !WriteFuzzFile(LIST_FILE, data + 1, size - 1))
    {
        return 0;
    }
    const bool samples = (data[0] & 1) == 0;
    RunFuzzBody(
        [&]()
        {
            if (samples)
            {
                gSound->LoadSamples(LIST_FILE);
                if (gSound->mNumSamples < 0 || gSound->mNumSamples > SFX_MAX_SAMPLES)
                {
                    abort();
                }
                for (s4 id = 0; id < gSound->mNumSamples; ++id)
                {
                    // The one file of the sound folder is the only one a sample can be.
                    if (gSound->mSamples[id] != nullptr &&
                        memcmp(gSound->mSamples[id], gSampleFile.data(), gSampleFile.size()) != 0)
                    {
                        abort();
                    }
                    gSound->PlaySample(id);
                }
                gSound->StopAllSamples();
                return;
            }
            memset(gSound->mMusicNames, 0, sizeof(gSound->mMusicNames));
            gSound->LoadMusic(LIST_FILE);
            CheckMusicNames(*gSound);
            for (s4 track = 0; track < SFX_MAX_MUSIC; ++track)
            {
                if (gSound->mMusicNames[track][0] != 0)
                {
                    gSound->PlayMusicNow(track);
                }
            }
            gSound->StopMusic();
        });
    return 0;
}
