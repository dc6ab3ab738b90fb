// The movie's sound through the Miles stand-in.
#include "platform/dshow/movie_sound.h"

#include "platform/miles/miles_shared.h"

#include <algorithm>

namespace
{
// Seconds of sound in one raw buffer, and the most that may wait to be loaded.
constexpr double BUFFER_SECONDS = 0.1;
constexpr double MAX_WAITING_SECONDS = 10.0;
} // namespace

CMovieSound::~CMovieSound()
{
    Close();
}

bool CMovieSound::Open(int32_t rate, int32_t channels)
{
    Close();
    HDIGDRIVER driver = MilesOpenDriver();
    if (driver == nullptr || rate <= 0 || (channels != 1 && channels != 2))
    {
        return false;
    }
    mSample = AIL_allocate_sample_handle(driver);
    if (mSample == nullptr)
    {
        return false;
    }
    // At 22050 Hz stereo this is 2205 sample pairs, or 4410 values. The cut to a whole number
    // comes before the multiplication, so a full buffer never splits a left and right pair.
    mBufferSamples = static_cast<size_t>(rate * BUFFER_SECONDS) * static_cast<size_t>(channels);
    AIL_set_sample_type(mSample, channels == 2 ? DIG_F_STEREO_16 : DIG_F_MONO_16, 0);
    AIL_set_sample_playback_rate(mSample, rate);
    return true;
}

void CMovieSound::Close()
{
    if (mSample != nullptr)
    {
        AIL_release_sample_handle(mSample);
        mSample = nullptr;
    }
    mWaiting.clear();
    mWaitingStart = 0;
}

void CMovieSound::Push(const std::vector<int16_t>& samples)
{
    if (mSample == nullptr)
    {
        return;
    }
    // That is 100 buffers, or 441000 values for 22050 Hz stereo. A block that would pass the limit
    // is refused whole, not trimmed.
    const size_t limit = mBufferSamples * static_cast<size_t>(MAX_WAITING_SECONDS / BUFFER_SECONDS);
    if (mWaiting.size() - mWaitingStart + samples.size() > limit)
    {
        // Sound far ahead of its pictures is dropped rather than kept without bound.
        return;
    }
    mWaiting.insert(mWaiting.end(), samples.begin(), samples.end());
}

void CMovieSound::Service(bool atEnd)
{
    if (mSample == nullptr)
    {
        return;
    }
    for (;;)
    {
        const size_t waiting = mWaiting.size() - mWaitingStart;
        const size_t count = std::min(waiting, mBufferSamples);
        // A partial buffer is held back until more samples arrive; only at the end of the movie is
        // a short remainder loaded.
        if (count == 0 || (count < mBufferSamples && !atEnd))
        {
            break;
        }
        // A negative result means that no buffer is free; the samples stay queued for the next
        // call.
        const S32 buffer = AIL_sample_buffer_ready(mSample);
        if (buffer < 0)
        {
            break;
        }
        AIL_load_sample_buffer(mSample, static_cast<U32>(buffer), mWaiting.data() + mWaitingStart,
                               static_cast<U32>(count * sizeof(int16_t)));
        mWaitingStart += count;
    }
    // Loaded samples are first only skipped by advancing mWaitingStart. Erasing them once the
    // queue is used up, or once more than four buffers' worth has gathered, avoids moving the rest
    // at every load.
    if (mWaitingStart == mWaiting.size() || mWaitingStart > mBufferSamples * 4)
    {
        mWaiting.erase(mWaiting.begin(), mWaiting.begin() + static_cast<ptrdiff_t>(mWaitingStart));
        mWaitingStart = 0;
    }
}

void CMovieSound::Flush()
{
    mWaiting.clear();
    mWaitingStart = 0;
    if (mSample != nullptr)
    {
        // The handle stays allocated, so Push and Service can go on with the sound from the new
        // position.
        AIL_end_sample(mSample);
    }
}
