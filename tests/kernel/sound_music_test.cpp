// The sound manager's music: two slots cross-fading in timer steps, the slots taken in turn, the
// music volume, a file played once, the voice-over stream beside the music, and the fade timer
// running on its own thread. Tones of different pitch tell the tracks apart in what is rendered.
#include "sound_fixture.h"

#include <chrono>
#include <thread>

namespace
{
constexpr U32 QUARTER = test::SOUND_RATE / 4;
constexpr double MENU_PITCH = 300.0;
constexpr double BATTLE_PITCH = 1200.0;
constexpr double VOICE_PITCH = 2000.0;

class SoundMusic : public test::SoundTest
{
protected:
    void SetUp() override
    {
        WriteMusic("menu", 2.0, MENU_PITCH);
        WriteMusic("battle", 2.0, BATTLE_PITCH);
        WriteList("DATA/MUSIC.TXT", "menu\nbattle\n");
        Start().LoadMusic("DATA\\MUSIC.TXT");
    }

    // The stream volume Miles was last given for a slot.
    static F32 SlotVolume(s4 slot)
    {
        F32 volume = -1.0f;
        AIL_stream_volume_pan(gMusicSlots[slot].stream, &volume, nullptr);
        return volume;
    }

    static void Step()
    {
        MilesStepTimers();
        gSound->Update();
    }

    // The loudness of one pitch in the left side of the next quarter second.
    static double Heard(double pitch)
    {
        return test::ToneLevel(test::RenderSettled(QUARTER), 0, pitch);
    }

    // What counts as not heard: the coding noise of the other tracks stays below it.
    static constexpr double SILENT = 100.0;

    void SetUpSoundGlobal() { gSound = mSound.get(); }
    void TearDown() override { gSound = nullptr; }

    static constexpr s4 MENU = 0;
    static constexpr s4 BATTLE = 1;
};

TEST_F(SoundMusic, CrossFadeRunsBetweenTheSlotsInTimerSteps)
{
    SetUpSoundGlobal();
    mSound->PlayMusicNow(MENU);
    EXPECT_EQ(mSound->mLastChannel, 0);
    EXPECT_FLOAT_EQ(SlotVolume(0), 1.0f);
    double full = Heard(MENU_PITCH);
    ASSERT_GT(full, 4000.0);

    mSound->FadeOutMusic();
    mSound->PlayMusic(BATTLE);
    EXPECT_EQ(mSound->mLastChannel, 1);
    EXPECT_EQ(mSound->mCurrentTrack, BATTLE);
    for (s4 step = 1; step <= 32; ++step)
    {
        Step();
        s4 level = std::min(step * MUSIC_FADE_STEP, MAX_VOLUME);
        ASSERT_EQ(gMusicSlots[1].level.load(), level) << step;
        EXPECT_FLOAT_EQ(SlotVolume(1), level / 127.0f) << step;
        if (step < 32)
        {
            EXPECT_FLOAT_EQ(SlotVolume(0), (127 - level) / 127.0f) << step;
        }
        if (step == 16)
        {
            // Half way both are heard, the old track going down as the new one comes up.
            EXPECT_NEAR(Heard(MENU_PITCH), full * 63 / 127, full * 0.05);
            EXPECT_NEAR(Heard(BATTLE_PITCH), full * 64 / 127, full * 0.05);
        }
    }
    EXPECT_EQ(gMusicSlots[0].stream, nullptr) << "the faded-out slot is closed";
    EXPECT_EQ(gMusicSlots[0].fadeState, eMusicFadeSteady);
    EXPECT_LT(Heard(MENU_PITCH), SILENT);
    EXPECT_NEAR(Heard(BATTLE_PITCH), full, full * 0.05);

    // The next start takes slot 0 again.
    mSound->FadeOutMusic();
    mSound->PlayMusic(MENU);
    EXPECT_EQ(mSound->mLastChannel, 0);
    EXPECT_EQ(gMusicSlots[1].fadeState, eMusicFadeOut);
    EXPECT_EQ(gMusicSlots[0].fadeState, eMusicFadeIn);
}

TEST_F(SoundMusic, PlayingTwiceWithoutAFadeOutKeepsBothSlots)
{
    SetUpSoundGlobal();
    mSound->PlayMusic(MENU);
    mSound->PlayMusic(BATTLE);
    for (int step = 0; step < 32; ++step)
    {
        Step();
    }
    EXPECT_NE(gMusicSlots[0].stream, nullptr);
    EXPECT_NE(gMusicSlots[1].stream, nullptr);
    double menu = Heard(MENU_PITCH);
    EXPECT_GT(menu, 4000.0);
    EXPECT_NEAR(Heard(BATTLE_PITCH), menu, menu * 0.05);
    // A third start replaces what slot 0 played.
    mSound->PlayMusicNow(BATTLE);
    EXPECT_EQ(mSound->mLastChannel, 0);
    EXPECT_LT(Heard(MENU_PITCH), SILENT);
}

TEST_F(SoundMusic, MusicVolumeReachesAFullSlotAtOnceAndAFadingOneAtUpdate)
{
    SetUpSoundGlobal();
    mSound->PlayMusicNow(MENU);
    mSound->PlayMusic(BATTLE);
    for (int step = 0; step < 10; ++step)
    {
        Step();
    }
    ASSERT_EQ(gMusicSlots[1].level.load(), 40);
    mSound->SetMusicVolume(64);
    EXPECT_FLOAT_EQ(SlotVolume(0), (64 * 127 / 127) / 127.0f);
    EXPECT_FLOAT_EQ(SlotVolume(1), (127 * 40 / 127) / 127.0f) << "not before the next update";
    mSound->Update();
    EXPECT_FLOAT_EQ(SlotVolume(1), (64 * 40 / 127) / 127.0f);
    double menu = Heard(MENU_PITCH);
    mSound->SetMusicVolume(32);
    EXPECT_NEAR(Heard(MENU_PITCH), menu * (32.0 / 64.0), menu * 0.05);
    mSound->SetMusicVolume(0);
    EXPECT_LT(Heard(MENU_PITCH), SILENT);
}

TEST_F(SoundMusic, AFadedOutSlotStaysSilentWhenTheVolumeChanges)
{
    SetUpSoundGlobal();
    mSound->PlayMusicNow(MENU);
    mSound->FadeOutMusic();
    for (int step = 0; step < 31; ++step)
    {
        Step();
    }
    EXPECT_FLOAT_EQ(SlotVolume(0), 3 / 127.0f);
    double before = Heard(MENU_PITCH);
    // The last step lands between two updates: faded out, not yet closed.
    MilesStepTimers();
    ASSERT_EQ(gMusicSlots[0].level.load(), MAX_VOLUME);
    mSound->SetMusicVolume(100);
    EXPECT_FLOAT_EQ(SlotVolume(0), 3 / 127.0f);
    EXPECT_NEAR(Heard(MENU_PITCH), before, before * 0.1);
    mSound->Update();
    EXPECT_EQ(gMusicSlots[0].stream, nullptr);
}

TEST_F(SoundMusic, StopMusicEndsTheSlotInUseAtOnce)
{
    SetUpSoundGlobal();
    mSound->PlayMusic(MENU);
    mSound->StopMusic();
    EXPECT_EQ(gMusicSlots[0].stream, nullptr);
    EXPECT_EQ(gMusicSlots[0].fadeState, eMusicFadeSteady);
    EXPECT_LT(Heard(MENU_PITCH), SILENT);
    mSound->Update();
}

TEST_F(SoundMusic, MusicFilePlaysOnceOnTheNextSlot)
{
    SetUpSoundGlobal();
    WriteMusic("clip", 0.5, BATTLE_PITCH);
    mSound->PlayMusicNow(MENU);
    mSound->PlayMusicFile("data\\music\\clip.mp3");
    EXPECT_EQ(mSound->mLastChannel, 1);
    EXPECT_EQ(mSound->mCurrentTrack, MENU);
    EXPECT_FLOAT_EQ(SlotVolume(1), 1.0f);
    EXPECT_GT(Heard(BATTLE_PITCH), 4000.0);
    test::RenderStereo(QUARTER * 2);
    EXPECT_EQ(AIL_stream_status(gMusicSlots[1].stream), SMP_DONE);
    EXPECT_LT(Heard(BATTLE_PITCH), SILENT);
    EXPECT_GT(Heard(MENU_PITCH), 4000.0);
}

TEST_F(SoundMusic, VoiceOverPlaysBesideTheMusicAtFullVolume)
{
    SetUpSoundGlobal();
    WriteMusic("voice", 0.75, VOICE_PITCH);
    test::MakeFolders(mFolder / "DEMO");
    ASSERT_TRUE(test::WriteTone(mFolder / "DEMO/1.mp3", test::ESoundFile::MP3, 0.75,
                                test::SOUND_RATE, 1, BATTLE_PITCH));
    mSound->PlayMusicNow(MENU);
    mSound->SetMusicVolume(42);
    mSound->SetSfxVolume(42);
    mSound->PlayStream("data\\music\\voice.mp3");
    ASSERT_NE(mSound->mVoiceStream, nullptr);
    std::vector<int16_t> frames = test::RenderSettled(QUARTER);
    double voice = test::ToneLevel(frames, 0, VOICE_PITCH);
    double menu = test::ToneLevel(frames, 0, MENU_PITCH);
    EXPECT_GT(voice, 4000.0);
    EXPECT_NEAR(menu, voice * 42 / 127, voice * 0.05);

    // The next entry ends the one before.
    mSound->PlayStream("DEMO\\1.mp3");
    frames = test::RenderSettled(QUARTER);
    EXPECT_LT(test::ToneLevel(frames, 0, VOICE_PITCH), SILENT);
    EXPECT_GT(test::ToneLevel(frames, 0, BATTLE_PITCH), 2000.0);
    test::RenderStereo(QUARTER * 2);
    EXPECT_EQ(AIL_stream_status(mSound->mVoiceStream), SMP_DONE);
    frames = test::RenderSettled(QUARTER);
    EXPECT_LT(test::ToneLevel(frames, 0, BATTLE_PITCH), SILENT);
    EXPECT_NEAR(test::ToneLevel(frames, 0, MENU_PITCH), menu, menu * 0.05);
}

TEST_F(SoundMusic, FadeTimerTicksOnItsOwnThread)
{
    // A manager started with real timers: the fade completes with nobody stepping it.
    mSound.reset();
    MilesSetManualTimers(false);
    CSound& sound = Start();
    sound.LoadMusic("DATA\\MUSIC.TXT");
    sound.PlayMusic(MENU);
    for (int wait = 0; wait < 10000 && gMusicSlots[0].level.load() < MAX_VOLUME; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(gMusicSlots[0].level.load(), MAX_VOLUME);
    sound.Update();
    EXPECT_FLOAT_EQ(SlotVolume(0), 1.0f);
}
} // namespace
