// The sound manager's sample channels, measured on the loopback device: pan words, the effects
// volume, channel choice, replacing channel 0, loops, failure values, NoSound and assertions.
#include "sound_fixture.h"

namespace
{
constexpr U32 QUARTER = test::SOUND_RATE / 4;
// The loudness of a full-volume 0.5 amplitude tone heard on one side only.
constexpr double FULL_SIDE = 0.5 * 32767.0 / 1.41421356;

// The three list entries give ids 0, 1 and 2. No sound file is written for the middle one, so
// finding "high" at id 2 shows that an entry that fails to load still keeps its place in the
// numbering.
class SoundSamples : public test::SoundTest
{
protected:
    void SetUp() override
    {
        WriteSample("low", 1.0, 300.0);
        WriteSample("high", 1.0, 1200.0);
        WriteList("DATA/SFX.TXT", "low\nmissing\nhigh\n");
        Start().LoadSamples("DATA\\SFX.TXT");
    }
    static constexpr s4 LOW = 0;
    static constexpr s4 MISSING = 1;
    static constexpr s4 HIGH = 2;
};

// One pan word with the loudness expected on each side; FULL_SIDE is about 11585 on the 16-bit
// scale.
struct TPanCase
{
    s4 pan;
    double left;
    double right;
};

// The last two cases lie outside the pan range and must sound like its ends: -40 like full left,
// 400 like full right. No case stops the loop before it, so getting channel 3 back each time also
// shows that the SOUND_ONE_CHANNEL form takes its channel even while that channel is still
// playing.
TEST_F(SoundSamples, PanWordPlacesTheSample)
{
    // Centred, each side carries the tone about 4.5 dB down.
    const TPanCase cases[] = {{SOUND_PAN_LEFT, FULL_SIDE, 0.0},
                              {SOUND_PAN_RIGHT, 0.0, FULL_SIDE},
                              {SOUND_PAN_CENTRE, FULL_SIDE * 0.595, FULL_SIDE * 0.595},
                              {-40, FULL_SIDE, 0.0},
                              {400, 0.0, FULL_SIDE}};
    for (const TPanCase& c : cases)
    {
        SCOPED_TRACE(c.pan);
        ASSERT_EQ(mSound->PlaySampleOnChannel(3, SOUND_ONE_CHANNEL, LOW, MAX_VOLUME, c.pan, true),
                  3);
        test::TLoudness loud = test::Loudness(test::RenderSettled(QUARTER));
        // The fixed 2.0 gives the silent side some room, where a purely relative tolerance would
        // be zero. On the centred case the allowance is about 2 + 6893 * 0.02, or 140.
        EXPECT_NEAR(loud.left, c.left, 2.0 + c.left * 0.02);
        EXPECT_NEAR(loud.right, c.right, 2.0 + c.right * 0.02);
    }
}

TEST_F(SoundSamples, PanCanFollowAPlayingChannel)
{
    ASSERT_EQ(mSound->PlaySampleOnChannel(0, 4, LOW, MAX_VOLUME, SOUND_PAN_RIGHT, true), 0);
    // Let the sample get under way on the right first, so that the next measurement shows a change
    // to a playing channel and not a starting position.
    test::RenderSettled(QUARTER);
    mSound->SetChannelVolumePan(0, MAX_VOLUME, SOUND_PAN_LEFT);
    test::TLoudness loud = test::Loudness(test::RenderSettled(QUARTER));
    EXPECT_GT(loud.left, FULL_SIDE * 0.98);
    EXPECT_LT(loud.right, 2.0);
}

struct TVolumeCase
{
    s4 sfxVolume;
    s4 volume;
};

// The two volumes combine as an integer product over 127, cut off before the result is turned into
// loudness. For 64 x 64 that is 4096 / 127 = 32, so the tone is expected at 32/127 of FULL_SIDE,
// about 2919. The cases 127 x 64 and 64 x 127 both come to 64.
TEST_F(SoundSamples, EffectsVolumeScalesEveryChannel)
{
    const TVolumeCase cases[] = {{127, 127}, {127, 64}, {64, 127}, {64, 64}, {0, 127}, {127, 0}};
    for (const TVolumeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sfxVolume << " x " << c.volume);
        mSound->SetSfxVolume(c.sfxVolume);
        ASSERT_EQ(mSound->PlaySampleOnChannel(0, 16, LOW, c.volume, SOUND_PAN_LEFT, true), 0);
        double heard = test::Loudness(test::RenderSettled(QUARTER)).left;
        double expected = FULL_SIDE * (c.sfxVolume * c.volume / 127) / 127.0;
        EXPECT_NEAR(heard, expected, 2.0 + expected * 0.02);
        // The sample loops, so without this it would hold channel 0 and the next pass, which asks
        // for the first idle channel of the range, would get 1 instead of 0.
        mSound->StopAllSamples();
    }
}

TEST_F(SoundSamples, PlaySampleCutsOffWhatChannelZeroPlayed)
{
    ASSERT_EQ(mSound->PlaySample(LOW), 0);
    test::RenderSettled(QUARTER);
    ASSERT_EQ(mSound->PlaySample(HIGH), 0);
    std::vector<int16_t> frames = test::RenderSettled(QUARTER);
    // The two samples differ in pitch, so the level at 300 Hz tells whether the first one is
    // really gone and not merely mixed under the second.
    EXPECT_LT(test::ToneLevel(frames, 0, 300.0), 20.0);
    EXPECT_GT(test::ToneLevel(frames, 0, 1200.0), 8000.0);
    EXPECT_TRUE(mSound->IsChannelPlaying(0));
    // The second start must not have moved on to the next channel.
    EXPECT_FALSE(mSound->IsChannelPlaying(1));
    // Played once: done after its second.
    for (int i = 0; i < 4; ++i)
    {
        // Four more quarters after the one already measured take the playback past the sample's
        // full second.
        test::RenderStereo(QUARTER);
    }
    EXPECT_FALSE(mSound->IsChannelPlaying(0));
}

// The end of the range is exclusive: 9 to 12 offers channels 9, 10 and 11, and the fourth start
// finds them busy and gives -1. Unlike the one-channel form, a range does not cut off what is
// playing.
TEST_F(SoundSamples, ChannelRangeTakesTheFirstIdleChannel)
{
    EXPECT_EQ(mSound->PlaySampleOnChannel(9, 12, LOW, MAX_VOLUME, SOUND_PAN_CENTRE, true), 9);
    EXPECT_EQ(mSound->PlaySampleOnChannel(9, 12, HIGH, MAX_VOLUME, SOUND_PAN_CENTRE, false), 10);
    EXPECT_EQ(mSound->PlaySampleOnChannel(9, 12, LOW, MAX_VOLUME, SOUND_PAN_CENTRE, true), 11);
    EXPECT_EQ(mSound->PlaySampleOnChannel(9, 12, LOW, MAX_VOLUME, SOUND_PAN_CENTRE, true), -1);
    // The sample played once ends; the looping ones go on.
    for (int i = 0; i < 5; ++i)
    {
        // Five quarters make 1.25 seconds, longer than the 1.0 second sample on channel 10, while
        // 9 and 11 loop and stay busy.
        test::RenderStereo(QUARTER);
    }
    EXPECT_TRUE(mSound->IsChannelPlaying(9));
    EXPECT_FALSE(mSound->IsChannelPlaying(10));
    // Channel 10 is the only idle one, so the search must pass over 9 and pick it.
    EXPECT_EQ(mSound->PlaySampleOnChannel(9, 12, LOW, MAX_VOLUME, SOUND_PAN_CENTRE, false), 10);
    mSound->StopAllSamples();
    for (s4 channel = 0; channel < MAX_CHANNELS; ++channel)
    {
        EXPECT_FALSE(mSound->IsChannelPlaying(channel)) << channel;
    }
    EXPECT_LT(test::Loudness(test::RenderSettled(QUARTER)).left, 2.0);
}

// A channel range and a sample id that together cannot be played. The first four cases keep a good
// range and spoil the id; the others keep a good id and spoil the range.
struct TRefusedCase
{
    u8 first;
    u8 end;
    s4 id;
};

TEST_F(SoundSamples, WhatCannotPlayGivesMinusOne)
{
    // Id 3 is one past the three listed entries, and 5 to 5 is an empty range because the end is
    // exclusive.
    const TRefusedCase cases[] = {{0, 16, -1},
                                  {0, 16, SFX_MAX_SAMPLES},
                                  {0, 16, MISSING},
                                  {0, 16, 3},
                                  {SOUND_ONE_CHANNEL, SOUND_ONE_CHANNEL, LOW},
                                  {16, SOUND_ONE_CHANNEL, LOW},
                                  {16, 40, LOW},
                                  {5, 5, LOW}};
    for (const TRefusedCase& c : cases)
    {
        EXPECT_EQ(mSound->PlaySampleOnChannel(c.first, c.end, c.id, MAX_VOLUME, 0, false), -1)
            << int(c.first) << " " << int(c.end) << " " << c.id;
    }
    EXPECT_EQ(mSound->PlaySample(MISSING), -1);
    // A refused start must also leave nothing sounding.
    EXPECT_LT(test::Loudness(test::RenderSettled(QUARTER)).left, 2.0);
}

using SoundNoSound = test::SoundTest;

TEST_F(SoundNoSound, EveryOperationIsSilent)
{
    // Has to be set before Start(), which is where the driver would be opened.
    gTweaks[eTweakNoSound] = 1;
    WriteSample("low", 0.5);
    WriteMusic("menu", 0.5, 300.0);
    WriteList("DATA/SFX.TXT", "low\nlow\n");
    WriteList("DATA/MUSIC.TXT", "menu\n");
    CSound& sound = Start();
    EXPECT_EQ(Log(), "Couldn't initialise sound driver - sound card already in use\n");
    EXPECT_EQ(sound.mDriver, nullptr);
    EXPECT_EQ(sound.mFlags, 0u);
    sound.LoadSamples("DATA\\SFX.TXT");
    sound.LoadMusic("DATA\\MUSIC.TXT");
    // The ids are still counted, so that the rule tables that name them load.
    EXPECT_EQ(sound.mNumSamples, 2);
    EXPECT_EQ(sound.PlaySample(0), -1);
    EXPECT_EQ(sound.PlaySampleOnChannel(0, 16, 0, MAX_VOLUME, SOUND_PAN_CENTRE, true), -1);
    EXPECT_FALSE(sound.IsChannelPlaying(0));
    // No track has been started, so mLastChannel is still -1. With a driver open these two calls
    // assert on that, as RangesAreAsserted shows; here they must return before the check.
    sound.FadeOutMusic();
    sound.StopMusic();
    sound.PlayMusic(0);
    sound.PlayMusicNow(0);
    sound.PlayMusicFile("data\\music\\menu.mp3");
    sound.PlayStream("data\\music\\menu.mp3");
    sound.SetChannelVolumePan(0, MAX_VOLUME, SOUND_PAN_LEFT);
    sound.StopAllSamples();
    sound.Update();
    // Still -1 although three music starts came before: without a driver a start does not even
    // take a slot.
    EXPECT_EQ(sound.mLastChannel, -1);
    EXPECT_EQ(sound.mVoiceStream, nullptr);
    EXPECT_EQ(gMusicSlots[0].stream, nullptr);
    EXPECT_TRUE(test::RenderStereo(16).empty()) << "no driver is open";
}

using SoundDeathTest = SoundSamples;

// A call that must stop the program and the assertion text it must print. The text has to match
// the asserted expression down to its spacing, as in "channel>=0", so reformatting an assertion
// means changing its case here too. Lambdas without captures convert to the plain function
// pointer.
struct TDeathCase
{
    void (*call)(CSound& sound);
    const char* assertion;
};

TEST_F(SoundDeathTest, RangesAreAsserted)
{
    // In this style the child process runs the test again from the start instead of carrying on
    // from a fork, which is the dependable way when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TDeathCase cases[] = {
        {[](CSound& s) { s.IsChannelPlaying(-1); }, "channel>=0"},
        {[](CSound& s) { s.IsChannelPlaying(MAX_CHANNELS); }, "channel < MAX_CHANNELS"},
        {[](CSound& s) { s.SetMusicVolume(128); }, "val <= MAX_VOLUME"},
        {[](CSound& s) { s.SetSfxVolume(128); }, "val <= MAX_VOLUME"},
        {[](CSound& s) { s.StartMusicSlot(SFX_MAX_MUSIC, 0); }, "track < SFX_MAX_MUSIC"},
        {[](CSound& s) { s.StartMusicSlot(-1, 0); }, "track >= 0"},
        {[](CSound& s) { s.SetChannelVolumePan(MAX_CHANNELS, 0, 0); },
         "channel >= 0 && channel < MAX_CHANNELS"},
        {[](CSound& s) { s.SetMusicSlotVolume(0, 128); }, "vol >= MIN_VOLUME && vol <= MAX_VOLUME"},
        {[](CSound& s) { s.FadeOutMusic(); }, "mLastChannel != -1"},
        {[](CSound& s) { s.StopMusic(); }, "mLastChannel != -1"},
    };
    for (const TDeathCase& c : cases)
    {
        // Each call runs in a child process, so mSound in the parent is untouched and the cases do
        // not affect one another. The two music cases rely on the fixture never having started a
        // track.
        EXPECT_DEATH(c.call(*mSound), "ERROR\n" + test::LiteralRegex(c.assertion) + "\n")
            << c.assertion;
    }
}
} // namespace
