// The bundled sounds: the effects and music lists of the assembled data folder load with no
// warning, and what they name is heard.
#include "sound_fixture.h"

namespace
{
const std::string gDataFolder = VANDRE_DATA_DIR;
// The battle view's retreat call, the last of the fixed ids.
constexpr s4 RETREAT_SAMPLE = 82;
constexpr s4 BUNDLED_TRACKS = 6;

TEST(SoundBundled, ListsLoadAndPlay)
{
    test::LoopbackSound loopback;
    test::ScopedWorkingFolder working(gDataFolder);
    std::string log;
    static std::string* sLog = &log;
    gErrorLogWriter = [](const char* text) { *sLog += text; };
    {
        CSound sound;
        sound.LoadSamples("DATA\\SFX.TXT");
        sound.LoadMusic("DATA\\MUSIC.TXT");
        EXPECT_EQ(log, "");
        EXPECT_EQ(sound.mNumSamples, RETREAT_SAMPLE + 1);
        for (s4 id = 0; id < sound.mNumSamples; ++id)
        {
            EXPECT_NE(sound.mSamples[id], nullptr) << id;
        }
        for (s4 track = 0; track < SFX_MAX_MUSIC; ++track)
        {
            EXPECT_EQ(sound.mMusicNames[track][0] != 0, track < BUNDLED_TRACKS) << track;
        }

        ASSERT_EQ(
            sound.PlaySampleOnChannel(9, 12, RETREAT_SAMPLE, MAX_VOLUME, SOUND_PAN_LEFT, false), 9);
        test::TLoudness loud = test::Loudness(test::RenderSettled(test::SOUND_RATE / 2));
        EXPECT_GT(loud.left, 1000.0);
        EXPECT_LT(loud.right, 2.0);
        sound.StopAllSamples();

        sound.PlayMusicNow(0);
        loud = test::Loudness(test::RenderSettled(test::SOUND_RATE * 2));
        EXPECT_GT(loud.left, 1000.0);
        EXPECT_GT(loud.right, 1000.0);
    }
    gErrorLogWriter = nullptr;
}
} // namespace
