// The positional and ambient battle sounds on the loopback device: volume by distance and
// direction, left and right, the audible range, channels freed when their sample ends, the
// ambient file and its faults, and the ambient starts nearest first, two a frame.
#include "kernel/battle_sounds.h"
#include "kernel/game_random.h"
#include "sound_fixture.h"

#include <memory>

namespace
{
constexpr U32 QUARTER = test::SOUND_RATE / 4;
constexpr s4 TONE = 0;
constexpr float SQUARE = 32.0f;

float FlatGround(float, float)
{
    return 0.0f;
}

class BattleSounds : public test::SoundTest
{
protected:
    void SetUp() override
    {
        WriteSample("tone", 1.0, 500.0);
        WriteSample("short", 0.05, 700.0);
        WriteList("DATA/SFX.TXT", "tone\nshort\n");
        Start().LoadSamples("DATA\\SFX.TXT");
        gBattleSoundHooks.groundHeight = FlatGround;
        mSounds = std::make_unique<TBattleSounds>();
        // The listener at square (100, 100) on the ground, facing +z (toward lower squares y),
        // its up along +y; its right side is world +x.
        mSounds->mListenerPos[0] = 100.0f * SQUARE;
        mSounds->mListenerPos[2] = -100.0f * SQUARE;
        mSounds->mListenerForward[2] = 1.0f;
        mSounds->mListenerUp[1] = 1.0f;
    }
    void TearDown() override { gBattleSoundHooks = {}; }

    // The loudness of one sound at a point (in squares) for a quarter second.
    test::TLoudness PlayAt(float x, float y)
    {
        mPoint[0] = x;
        mPoint[1] = y;
        mSound->PlayAtPosition(mSounds.get(), mPoint, TONE, 9, 12);
        return test::Loudness(test::RenderSettled(QUARTER));
    }

    std::unique_ptr<TBattleSounds> mSounds;
    float mPoint[2] = {};
};

TEST_F(BattleSounds, VolumeFallsWithDistanceAndBehind)
{
    const test::TLoudness near = PlayAt(100.0f, 100.0f);
    mSound->StopAllSamples();
    // 2500 world units in front: volume 63 of 127; straight behind: 31.
    const test::TLoudness front = PlayAt(100.0f, 100.0f - 2500.0f / SQUARE);
    mSound->StopAllSamples();
    const test::TLoudness behind = PlayAt(100.0f, 100.0f + 2500.0f / SQUARE);
    const double nearLevel = near.left + near.right;
    ASSERT_GT(nearLevel, 1000.0);
    EXPECT_NEAR((front.left + front.right) / nearLevel, 63.0 / 127.0, 0.05);
    EXPECT_NEAR((behind.left + behind.right) / nearLevel, 31.0 / 127.0, 0.05);
    // At the listener itself the sound is centred.
    EXPECT_NEAR(near.left, near.right, near.left * 0.05);
}

TEST_F(BattleSounds, SideDecidesTheEar)
{
    const test::TLoudness right = PlayAt(100.0f + 1000.0f / SQUARE, 100.0f);
    mSound->StopAllSamples();
    const test::TLoudness left = PlayAt(100.0f - 1000.0f / SQUARE, 100.0f);
    EXPECT_GT(right.right, right.left * 4.0 + 1.0);
    EXPECT_GT(left.left, left.right * 4.0 + 1.0);
}

TEST_F(BattleSounds, NothingStartsAtTheEdgeOfTheRange)
{
    mPoint[0] = 100.0f;
    mPoint[1] = 100.0f - POSITIONAL_SOUND_RANGE / SQUARE;
    mSound->PlayAtPosition(mSounds.get(), mPoint, TONE, 9, 12);
    for (s4 channel = 0; channel < MAX_CHANNELS; ++channel)
    {
        EXPECT_EQ(mSounds->mSources[channel].source, nullptr);
        EXPECT_FALSE(mSound->IsChannelPlaying(channel));
    }
}

TEST_F(BattleSounds, EndedChannelIsFreedAtItsNextRefresh)
{
    mPoint[0] = 101.0f;
    mPoint[1] = 100.0f;
    mSound->PlayAtPosition(mSounds.get(), mPoint, 1, 9, 12);
    ASSERT_EQ(mSounds->mSources[9].source, mPoint);
    EXPECT_EQ(mSounds->mSources[9].kind, SOUND_SOURCE_POINT);
    test::RenderSettled(QUARTER);
    mSound->UpdatePositionalSounds(mSounds.get(), 9);
    EXPECT_EQ(mSounds->mSources[9].source, nullptr);
    EXPECT_EQ(mSounds->mSources[9].kind, 0u);
}

// An ambient file of three sources: the nearest two start in one frame, the third waits for a
// free channel of 4 to 7 and starts on a later frame; a looping source keeps countdown 0.
TEST_F(BattleSounds, AmbientSoundsStartNearestFirstTwoAFrame)
{
    WriteList("DATA/BATTLE/MAPS/field.SFX", "[FAR]\nSFX 0\nX 140\nY 100\nFREQ 30\n"
                                            "[NEAR]\nSFX 0\nSFX 0\nX 101\nY 100\nFREQ -1\n"
                                            "[MID]\nSFX 0\nX 110\nY 100\nFREQ 30\nTIMER 0\n");
    CSound::LoadAmbientSounds(mSounds.get(), "DATA\\BATTLE\\MAPS\\field.SFX");
    ASSERT_EQ(mSounds->mNumAmbient, 3u);
    EXPECT_EQ(mSounds->mAmbient[1].numSfx, 2);
    mSound->PlayAmbientSounds(mSounds.get());
    EXPECT_EQ(mSounds->mSources[4].source, &mSounds->mAmbient[1]);
    EXPECT_EQ(mSounds->mSources[5].source, &mSounds->mAmbient[2]);
    EXPECT_EQ(mSounds->mSources[6].source, nullptr);
    EXPECT_EQ(mSounds->mAmbient[1].countdown, 0);
    EXPECT_GE(mSounds->mAmbient[2].countdown, 30);
    EXPECT_LE(mSounds->mAmbient[2].countdown, 61);
    EXPECT_EQ(mSounds->mSequence, 2u);
    // The looping one plays on and is not started again; the far one takes the next channel.
    mSound->PlayAmbientSounds(mSounds.get());
    EXPECT_EQ(mSounds->mSources[6].source, &mSounds->mAmbient[0]);
    EXPECT_EQ(mSounds->mSources[7].source, nullptr);
}

TEST_F(BattleSounds, MissingAmbientFileLeavesNone)
{
    mSounds->mNumAmbient = 5;
    CSound::LoadAmbientSounds(mSounds.get(), "DATA\\BATTLE\\MAPS\\none.SFX");
    EXPECT_EQ(mSounds->mNumAmbient, 0u);
}

struct TAmbientFault
{
    const char* file;
    const char* message;
};

TEST_F(BattleSounds, BrokenAmbientFilesStopWithTheirFault)
{
    const TAmbientFault faults[] = {
        {"[A]\nX 1\n", "Failed to find any SFX in chunk A"},
        {"[A]\nSFX 0\nSFX 0\nSFX 0\nSFX 0\nSFX 0\n", "Too many SFX entries for chunk A"},
        {"[A]\nSFX 0\n[B]\nSFX 0\n[C]\nSFX 0\n[D]\nSFX 0\n[E]\nSFX 0\n[F]\nSFX 0\n[G]\nSFX 0\n"
         "[H]\nSFX 0\n[I]\nSFX 0\n",
         "Too many ambient sounds in DATA\\\\BATTLE\\\\MAPS\\\\bad.SFX, max is 8"},
    };
    for (const TAmbientFault& fault : faults)
    {
        SCOPED_TRACE(fault.message);
        WriteList("DATA/BATTLE/MAPS/bad.SFX", fault.file);
        EXPECT_DEATH(CSound::LoadAmbientSounds(mSounds.get(), "DATA\\BATTLE\\MAPS\\bad.SFX"),
                     fault.message);
    }
}
} // namespace
