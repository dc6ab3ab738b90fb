// The Miles stand-in, measured through OpenAL's loopback device: what a sample handle or a stream
// plays is rendered and its loudness on each side compared, and timers are stepped by hand.
#include "common/sound_files.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// Drives sample handles, streams and timers through their public calls and judges them by status
// and by measured loudness. In the loopback tests sound advances only as frames are rendered, so a
// duration is a frame count: RATE / 4 is 5512 frames, a quarter of a second. The fixture opens one
// stereo driver and one sample handle for each test. Timer tests share the counters filled by
// CountTick and reset the count before relying on it, and the last driver test runs in real time
// instead.
constexpr U32 RATE = 22050;

class MilesLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(AIL_startup(), 1);
        mDriver = AIL_open_digital_driver(RATE, 16, 2, 0);
        ASSERT_NE(mDriver, nullptr) << AIL_last_error();
        mSample = AIL_allocate_sample_handle(mDriver);
        ASSERT_NE(mSample, nullptr);
    }

    // A tone file's image in memory, owned by the library.
    void* ReadTone(const std::string& name, double seconds)
    {
        std::string path = mFolder / name;
        EXPECT_TRUE(test::WriteTone(path, test::ESoundFile::WAV, seconds));
        // A null destination makes the library allocate the image, which the test later hands back
        // with AIL_mem_free_lock.
        void* image = AIL_file_read(path.c_str(), nullptr);
        EXPECT_NE(image, nullptr);
        return image;
    }

    test::TempFolder mFolder;
    // Constructed with the fixture, so the loopback is in place before SetUp opens the driver.
    test::LoopbackSound mSound;
    HDIGDRIVER mDriver = nullptr;
    HSAMPLE mSample = nullptr;
};

// Pan runs from 0.0, fully left, through 0.5, the centre, to 1.0, fully right.
struct TPanCase
{
    F32 pan;
    bool leftHeard;
    bool rightHeard;
};

TEST_F(MilesLoopback, PanPlacesAFullVolumeSample)
{
    void* image = ReadTone("tone.wav", 1.0);
    const TPanCase cases[] = {{0.0f, true, false}, {1.0f, false, true}, {0.5f, true, true}};
    for (const TPanCase& c : cases)
    {
        SCOPED_TRACE(c.pan);
        AIL_set_sample_loop_count(mSample, 1);
        AIL_set_sample_volume_pan(mSample, 1.0f, c.pan);
        ASSERT_NE(AIL_set_sample_file(mSample, image, 0), 0);
        AIL_start_sample(mSample);
        test::TLoudness loud = test::Loudness(test::RenderSettled(RATE / 4));
        // The tone's own loudness is 0.5 x 32767 / sqrt(2), about 11585; a side not heard
        // carries no more than the output's dither.
        EXPECT_GT(c.leftHeard ? loud.left : 1e9, 5000.0);
        // The 1e9 and 0.0 make a check that does not apply to a side pass. For pan 0.0 that leaves
        // left above 5000 and right below 2.
        EXPECT_GT(c.rightHeard ? loud.right : 1e9, 5000.0);
        EXPECT_LT(c.leftHeard ? 0.0 : loud.left, 2.0);
        EXPECT_LT(c.rightHeard ? 0.0 : loud.right, 2.0);
        if (c.leftHeard && c.rightHeard)
        {
            EXPECT_NEAR(loud.left, loud.right, 1.0);
        }
    }
    AIL_mem_free_lock(image);
}

TEST_F(MilesLoopback, VolumeScalesWhatIsHeard)
{
    void* image = ReadTone("tone.wav", 1.0);
    // Taken from the first pass, so 1.0f has to stay first in the list of volumes.
    double full = 0.0;
    for (F32 volume : {1.0f, 0.5f, 0.0f})
    {
        AIL_set_sample_volume_pan(mSample, volume, 0.0f);
        ASSERT_NE(AIL_set_sample_file(mSample, image, 0), 0);
        AIL_start_sample(mSample);
        double left = test::Loudness(test::RenderSettled(RATE / 4)).left;
        if (volume == 1.0f)
        {
            full = left;
        }
        // The margin is 2 percent of full volume plus 1. With full near 11585, half volume must
        // land within about 233 of 5792.
        EXPECT_NEAR(left, full * volume, full * 0.02 + 1.0) << volume;
    }
    AIL_mem_free_lock(image);
}

struct TLoopCase
{
    // How many times the tone plays in all; 0 repeats it until it is stopped.
    S32 loopCount;
    // Quarter seconds of a 0.5 s tone rendered before looking, and whether it still plays then.
    int quarters;
    bool playing;
};

// Two loops of the 0.5 s tone last 1.0 s, so the handle still plays after three quarters (0.75 s)
// and is done after five (1.25 s). Status and loudness are checked together, since either could be
// right alone.
TEST_F(MilesLoopback, LoopCountSetsHowOftenASamplePlays)
{
    void* image = ReadTone("tone.wav", 0.5);
    const TLoopCase cases[] = {
        {1, 1, true}, {1, 3, false}, {2, 3, true}, {2, 5, false}, {0, 9, true}};
    for (const TLoopCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loopCount << " loops, " << c.quarters << " quarters");
        AIL_set_sample_loop_count(mSample, c.loopCount);
        AIL_set_sample_volume_pan(mSample, 1.0f, 0.5f);
        ASSERT_NE(AIL_set_sample_file(mSample, image, 0), 0);
        AIL_start_sample(mSample);
        test::TLoudness last;
        for (int i = 0; i < c.quarters; ++i)
        {
            // Overwritten on each pass, so only the final quarter second is judged.
            last = test::Loudness(test::RenderStereo(RATE / 4));
        }
        EXPECT_EQ(AIL_sample_status(mSample), c.playing ? SMP_PLAYING : SMP_DONE);
        EXPECT_EQ(last.left > 1000.0, c.playing) << last.left;
    }
    // The endless case comes last in the table, so the handle is still playing here and the call
    // has something to stop.
    AIL_end_sample(mSample);
    EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE);
    EXPECT_LT(test::Loudness(test::RenderSettled(RATE / 10)).left, 2.0);
    AIL_mem_free_lock(image);
}

// An image is read within the file it came from, an empty one or a bare header too.
TEST_F(MilesLoopback, AnImageThatIsNoSoundIsRefused)
{
    for (const std::string text : {"RIFF this is not a sound", "", "RIFF", "RIF"})
    {
        std::string path = mFolder / "text.wav";
        test::WriteWholeFile(path, text);
        void* image = AIL_file_read(path.c_str(), nullptr);
        // Reading succeeds for any file that exists, even an empty one; it is AIL_set_sample_file
        // that refuses the content.
        ASSERT_NE(image, nullptr) << text;
        EXPECT_EQ(AIL_set_sample_file(mSample, image, 0), 0) << text;
        // Starting a handle whose image was refused must leave it done and silent.
        AIL_start_sample(mSample);
        EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE) << text;
        EXPECT_LT(test::Loudness(test::RenderSettled(RATE / 10)).left, 2.0) << text;
        AIL_mem_free_lock(image);
    }
    EXPECT_EQ(AIL_file_read((mFolder / "missing.wav").c_str(), nullptr), nullptr);
}

TEST_F(MilesLoopback, AnImageCopiedIntoCallerMemoryPlaysToo)
{
    std::string path = mFolder / "tone.wav";
    ASSERT_TRUE(test::WriteTone(path, test::ESoundFile::WAV, 0.5));
    std::vector<char> image(static_cast<size_t>(AIL_file_size(path.c_str())));
    // Given a destination, the call fills it and returns that same pointer. The vector owns the
    // memory, so there is no AIL_mem_free_lock here.
    ASSERT_EQ(AIL_file_read(path.c_str(), image.data()), image.data());
    ASSERT_NE(AIL_set_sample_file(mSample, image.data(), 0), 0);
    AIL_start_sample(mSample);
    EXPECT_GT(test::Loudness(test::RenderStereo(RATE / 4)).left, 5000.0);
}

TEST_F(MilesLoopback, FreeingAPlayingImageStopsItsHandle)
{
    void* image = ReadTone("tone.wav", 1.0);
    // Endless, so the handle cannot finish by itself and SMP_DONE below can only come from freeing
    // the image.
    AIL_set_sample_loop_count(mSample, 0);
    ASSERT_NE(AIL_set_sample_file(mSample, image, 0), 0);
    AIL_start_sample(mSample);
    test::RenderStereo(RATE / 10);
    AIL_mem_free_lock(image);
    EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE);
    EXPECT_LT(test::Loudness(test::RenderSettled(RATE / 10)).left, 2.0);
    // The handle no longer has an image, so starting it again changes nothing.
    AIL_start_sample(mSample);
    EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE);
}

struct TStreamCase
{
    test::ESoundFile kind;
    int channels;
    S32 loopCount;
};

// Adds a parameter to the loopback fixture, so each stream case gets a fresh driver and folder.
class MilesStream : public MilesLoopback, public testing::WithParamInterface<TStreamCase>
{
};

TEST_P(MilesStream, PlaysItsFileAsOftenAsAsked)
{
    const TStreamCase& c = GetParam();
    std::string path = mFolder / (c.kind == test::ESoundFile::MP3 ? "music.mp3" : "voice.wav");
    ASSERT_TRUE(test::WriteTone(path, c.kind, 1.0, RATE, c.channels));
    HSTREAM stream = AIL_open_stream(mDriver, path.c_str(), 0);
    ASSERT_NE(stream, nullptr) << AIL_last_error();
    AIL_set_stream_loop_count(stream, c.loopCount);
    AIL_set_stream_volume_pan(stream, 1.0f, 0.5f);
    AIL_start_stream(stream);
    // Three seconds of a one-second file: loud all through when endless, silent at the end
    // otherwise.
    for (int second = 0; second < 3; ++second)
    {
        test::TLoudness loud = test::Loudness(test::RenderStereo(RATE));
        // With a loop count of 2, seconds 0 and 1 are heard and second 2 is silent; with 0 all
        // three are heard.
        bool heard = c.loopCount == 0 || second < c.loopCount;
        EXPECT_EQ(loud.left > 3000.0, heard) << second << ": " << loud.left;
        // Joint-stereo MP3 coding leaves the two sides a little apart.
        EXPECT_NEAR(loud.left, loud.right, loud.left * 0.03 + 1.0);
    }
    EXPECT_EQ(AIL_stream_status(stream), c.loopCount == 0 ? SMP_PLAYING : SMP_DONE);
    AIL_close_stream(stream);
    // A closed stream's handle can still be queried and reports SMP_FREE rather than SMP_DONE.
    EXPECT_EQ(AIL_stream_status(stream), SMP_FREE);
}

// Covers both formats, mono and stereo, and loop counts of one, two and endless. The mono file
// must come out equally loud on both sides at centre pan.
INSTANTIATE_TEST_SUITE_P(Files, MilesStream,
                         testing::Values(TStreamCase{test::ESoundFile::WAV, 1, 1},
                                         TStreamCase{test::ESoundFile::MP3, 2, 1},
                                         TStreamCase{test::ESoundFile::MP3, 2, 0},
                                         TStreamCase{test::ESoundFile::WAV, 2, 2}));

TEST_F(MilesLoopback, StreamVolumeIsHeard)
{
    std::string path = mFolder / "music.mp3";
    ASSERT_TRUE(test::WriteTone(path, test::ESoundFile::MP3, 2.0, RATE, 2));
    HSTREAM stream = AIL_open_stream(mDriver, path.c_str(), 0);
    ASSERT_NE(stream, nullptr);
    AIL_set_stream_volume_pan(stream, 0.0f, 0.5f);
    AIL_start_stream(stream);
    EXPECT_LT(test::Loudness(test::RenderSettled(RATE / 2)).left, 2.0);
    // The volume changes while the stream plays, without a restart. The file lasts 2 s, so it does
    // not run out during the two half-second renders.
    AIL_set_stream_volume_pan(stream, 1.0f, 0.5f);
    EXPECT_GT(test::Loudness(test::RenderSettled(RATE / 2)).left, 5000.0);
}

TEST_F(MilesLoopback, AStreamNeedsAReadableSoundFile)
{
    EXPECT_EQ(AIL_open_stream(mDriver, (mFolder / "missing.mp3").c_str(), 0), nullptr);
    // This file exists but holds no sound, so opening must fail on its content and not only on a
    // missing path.
    test::WriteWholeFile(mFolder / "text.mp3", "not music");
    EXPECT_EQ(AIL_open_stream(mDriver, (mFolder / "text.mp3").c_str(), 0), nullptr);
    EXPECT_EQ(AIL_open_stream(nullptr, (mFolder / "text.mp3").c_str(), 0), nullptr);
}

TEST_F(MilesLoopback, HandlesAreDeadAfterShutDown)
{
    void* image = ReadTone("tone.wav", 0.5);
    // Shuts down with the driver and sample handle still open; the calls below use the old handle
    // on purpose and must find it dead.
    AIL_shutdown();
    EXPECT_EQ(AIL_sample_status(mSample), SMP_FREE);
    EXPECT_EQ(AIL_set_sample_file(mSample, image, 0), 0);
    AIL_start_sample(mSample);
    EXPECT_TRUE(test::RenderStereo(16).empty());
    // Opening a driver needs AIL_startup first, and the shutdown has undone the one in SetUp.
    EXPECT_EQ(AIL_open_digital_driver(RATE, 16, 2, 0), nullptr);
    // An image is not tied to the driver and is still freed by the test after the shutdown.
    AIL_mem_free_lock(image);
}

TEST_F(MilesLoopback, OneDriverAtATime)
{
    // SetUp already holds the one driver allowed, so a second is refused until the first is
    // closed.
    EXPECT_EQ(AIL_open_digital_driver(RATE, 16, 2, 0), nullptr);
    AIL_close_digital_driver(mDriver);
    HDIGDRIVER again = AIL_open_digital_driver(RATE, 16, 2, 0);
    EXPECT_NE(again, nullptr);
}

// Atomic because a started timer calls back on its own thread while the test reads the values.
std::atomic<int> gTicks{0};
std::atomic<uintptr_t> gTickUser{0};

void CountTick(uintptr_t user)
{
    // Stored before the count rises, so a reader that sees the new tick also sees its user value.
    gTickUser = user;
    ++gTicks;
}

TEST(MilesTimer, ManualTimersTickWhenStepped)
{
    // While this object lives, timers advance through MilesStepTimers instead of a thread.
    test::LoopbackSound sound;
    gTicks = 0;
    HTIMER timer = AIL_register_timer(CountTick);
    ASSERT_NE(timer, AIL_NO_TIMER);
    AIL_set_timer_user(timer, 42);
    AIL_set_timer_period(timer, 100000);
    MilesStepTimers();
    EXPECT_EQ(gTicks, 0) << "not started yet";
    AIL_start_timer(timer);
    for (int i = 0; i < 3; ++i)
    {
        // Each step gives one tick at once, without waiting for the 100000 microsecond period.
        MilesStepTimers();
    }
    EXPECT_EQ(gTicks, 3);
    EXPECT_EQ(gTickUser, 42u);
    AIL_stop_timer(timer);
    MilesStepTimers();
    EXPECT_EQ(gTicks, 3);
    AIL_release_timer_handle(timer);
}

TEST(MilesTimer, StartedTimerTicksOnItsOwnThread)
{
    gTicks = 0;
    HTIMER timer = AIL_register_timer(CountTick);
    ASSERT_NE(timer, AIL_NO_TIMER);
    AIL_set_timer_period(timer, 1000);
    AIL_start_timer(timer);
    // Waits for three ticks but gives up after 5000 sleeps of a millisecond, so a dead timer fails
    // the test instead of hanging it.
    for (int wait = 0; wait < 5000 && gTicks < 3; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(gTicks, 3);
    AIL_release_timer_handle(timer);
    // Read after the release, so the later comparisons hold only if no callback runs once
    // AIL_release_timer_handle has returned.
    int stopped = gTicks;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(gTicks, stopped);
    MilesStepTimers();
    EXPECT_EQ(gTicks, stopped);
}

TEST(MilesTimer, TimersRunOut)
{
    std::vector<HTIMER> timers;
    // Registers until the table is full, which AIL_NO_TIMER reports after 16 timers.
    for (HTIMER timer = AIL_register_timer(CountTick); timer != AIL_NO_TIMER;
         timer = AIL_register_timer(CountTick))
    {
        timers.push_back(timer);
    }
    EXPECT_EQ(timers.size(), 16u);
    AIL_release_timer_handle(timers[3]);
    // The released slot is the only free one, so its handle must come back.
    EXPECT_EQ(AIL_register_timer(CountTick), timers[3]);
    // Shutting down frees every timer, so registering works again. The second shutdown drops the
    // timer just made and leaves the table empty for other tests.
    AIL_shutdown();
    EXPECT_NE(AIL_register_timer(CountTick), AIL_NO_TIMER);
    AIL_shutdown();
}

TEST(MilesDriver, RealDeviceFeedsStreamsOnItsWorker)
{
    // ALSOFT_DRIVERS=null in the test environment: the null output mixes in real time.
    test::TempFolder folder;
    std::string path = folder / "short.wav";
    ASSERT_TRUE(test::WriteTone(path, test::ESoundFile::WAV, 0.2));
    ASSERT_EQ(AIL_startup(), 1);
    HDIGDRIVER driver = AIL_open_digital_driver(RATE, 16, 2, 0);
    ASSERT_NE(driver, nullptr) << AIL_last_error();
    // Rendering by hand yields nothing here, which proves that the sound runs on the real output
    // path.
    EXPECT_TRUE(test::RenderStereo(16).empty()) << "not a loopback driver";
    HSTREAM stream = AIL_open_stream(driver, path.c_str(), 0);
    ASSERT_NE(stream, nullptr);
    AIL_set_stream_loop_count(stream, 3);
    AIL_start_stream(stream);
    // Three plays of 0.2 s need about 0.6 s of real time; the limit of 10000 sleeps only stops a
    // stuck stream from hanging the test.
    for (int wait = 0; wait < 10000 && AIL_stream_status(stream) == SMP_PLAYING; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(AIL_stream_status(stream), SMP_DONE);
    AIL_shutdown();
}
} // namespace

namespace
{
// Stereo 16-bit frames of a tone on the left side only.
std::vector<int16_t> LeftTone(size_t frames, double frequency)
{
    std::vector<int16_t> samples(frames * 2, 0);
    for (size_t i = 0; i < frames; ++i)
    {
        // Writes the even elements only, so the right side keeps its zeros. The peak of 16000
        // gives a loudness of about 11314.
        samples[2 * i] = int16_t(16000.0 * std::sin(2.0 * M_PI * frequency * double(i) / RATE));
    }
    return samples;
}

TEST_F(MilesLoopback, RawDataPlaysThroughTwoBuffersInTurn)
{
    const size_t frames = RATE / 10;
    const std::vector<int16_t> tone = LeftTone(frames, 440.0);
    AIL_set_sample_type(mSample, DIG_F_STEREO_16, 0);
    AIL_set_sample_playback_rate(mSample, RATE);
    // Returns the index of a buffer that can be loaded, or -1 when both are taken.
    ASSERT_EQ(AIL_sample_buffer_ready(mSample), 0);
    AIL_load_sample_buffer(mSample, 0, tone.data(), U32(tone.size() * sizeof(int16_t)));
    ASSERT_EQ(AIL_sample_buffer_ready(mSample), 1);
    AIL_load_sample_buffer(mSample, 1, tone.data(), U32(tone.size() * sizeof(int16_t)));
    EXPECT_EQ(AIL_sample_buffer_ready(mSample), -1) << "both wait to be played";
    // Loading alone starts playback; there is no AIL_start_sample call.
    EXPECT_EQ(AIL_sample_status(mSample), SMP_PLAYING);

    // One and a half buffers, 3307 of 4410 frames: buffer 0 is used up and buffer 1 is half
    // played.
    const std::vector<int16_t> heard = test::RenderStereo(U32(frames * 3 / 2));
    EXPECT_EQ(AIL_sample_buffer_ready(mSample), 0) << "the first buffer has been played";
    EXPECT_GT(test::ToneLevel(heard, 0, 440.0), 5000.0);
    EXPECT_LT(test::Loudness(heard).right, 2.0) << "stereo data keeps its sides";

    // Brings the total to 5512 frames, past the 4410 that were loaded, so the handle runs dry.
    test::RenderStereo(U32(frames));
    EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE) << "nothing more was loaded";
    AIL_load_sample_buffer(mSample, 0, tone.data(), U32(tone.size() * sizeof(int16_t)));
    EXPECT_EQ(AIL_sample_status(mSample), SMP_PLAYING) << "loading starts it again";
    AIL_end_sample(mSample);
    EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE);
    // Ending the sample also empties its queue, so loading begins at buffer 0 again.
    EXPECT_EQ(AIL_sample_buffer_ready(mSample), 0);
    EXPECT_LT(test::Loudness(test::RenderSettled(RATE / 10)).left, 2.0);
}

TEST_F(MilesLoopback, RawBuffersRefuseWhatDoesNotFit)
{
    const std::vector<int16_t> tone = LeftTone(RATE / 10, 440.0);
    const U32 bytes = U32(tone.size() * sizeof(int16_t));
    AIL_set_sample_type(mSample, DIG_F_STEREO_16, 0);
    // An index one past the last buffer, null data and a zero length are each ignored, and none of
    // them starts the handle.
    AIL_load_sample_buffer(mSample, MILES_RAW_BUFFERS, tone.data(), bytes);
    AIL_load_sample_buffer(mSample, 0, nullptr, bytes);
    AIL_load_sample_buffer(mSample, 0, tone.data(), 0);
    EXPECT_EQ(AIL_sample_status(mSample), SMP_DONE);
    AIL_load_sample_buffer(mSample, 0, tone.data(), bytes);
    AIL_load_sample_buffer(mSample, 0, tone.data(), bytes); // still queued: ignored
    EXPECT_EQ(AIL_sample_buffer_ready(mSample), 1);
    AIL_release_sample_handle(mSample);
    EXPECT_EQ(AIL_sample_buffer_ready(mSample), -1) << "a released handle has no buffers";
    mSample = nullptr;
}
} // namespace
