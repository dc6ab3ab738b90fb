// The graph's media thread: decoding, the clock, delivery to the renderer and the end of the
// movie.
#include "platform/dshow/filter_graph.h"

#include <algorithm>

namespace
{
// How often a waiting thread wakes to keep the sound's buffers loaded.
constexpr auto SERVICE_PERIOD = std::chrono::milliseconds(20);
// A frame that ends this close after the start position still counts as ending before it.
constexpr double TIME_EPSILON = 1e-6;

// One decoded frame as the renderer receives it.
class CFrameSample : public IMediaSample
{
public:
    explicit CFrameSample(TMovieFrame& frame) : mFrame(frame) {}
    // The sample lives on the media thread's stack for one delivery.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetPointer(BYTE** buffer) override
    {
        if (buffer == nullptr)
        {
            return E_POINTER;
        }
        *buffer = mFrame.pixels.data();
        return S_OK;
    }
    LONG GetSize() override { return static_cast<LONG>(mFrame.pixels.size()); }
    // Seconds become the 100-nanosecond units of REFERENCE_TIME: a frame that starts at 0.5 s
    // reports 5000000.
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override
    {
        if (start == nullptr || end == nullptr)
        {
            return E_POINTER;
        }
        *start = static_cast<REFERENCE_TIME>(mFrame.start * 1e7);
        *end = static_cast<REFERENCE_TIME>(mFrame.end * 1e7);
        return S_OK;
    }

private:
    TMovieFrame& mFrame;
};
} // namespace

// While running, the time is mClockBase plus the wall time since mClockStart; otherwise it is the
// held mPausedAt. Once mStreamEnd is known, it caps the result: with an end of 12.0, a clock at
// 12.7 reads 12.0.
double CFilterGraph::StreamNow() const
{
    double now = mPausedAt;
    if (mState == State_Running)
    {
        now = mClockBase + std::chrono::duration<double>(TClock::now() - mClockStart).count();
    }
    return mStreamEnd >= 0.0 ? std::min(now, mStreamEnd) : now;
}

void CFilterGraph::PostEvent(LONG code)
{
    mEvents.push_back(TEvent{code, S_OK, 0});
    mWake.notify_all();
}

void CFilterGraph::Deliver(const TMovieFrame& frame)
{
    CFrameSample sample(const_cast<TMovieFrame&>(frame));
    mRenderer->Receive(&sample);
}

bool CFilterGraph::WaitForFrame(std::unique_lock<std::mutex>& hold, const TMovieFrame& frame)
{
    for (;;)
    {
        if (mQuit || mSeekPending)
        {
            return false;
        }
        // Paused with nothing shown yet, the frame goes out whatever its time. StreamLoop then
        // sets mCued, so the next frame is held back here until the graph runs or is sought.
        if (mState == State_Paused && !mCued)
        {
            return true;
        }
        if (mState == State_Running)
        {
            // With a clock base of 2.5, a frame starting at 3.0 is due half a second after
            // mClockStart. This is worked out anew on each pass, because the clock may have
            // changed while the lock was released in the wait.
            const auto due =
                mClockStart + std::chrono::duration_cast<TClock::duration>(
                                  std::chrono::duration<double>(frame.start - mClockBase));
            if (TClock::now() >= due)
            {
                return true;
            }
            mWake.wait_until(hold, std::min(due, TClock::now() + SERVICE_PERIOD));
        }
        else
        {
            mWake.wait_for(hold, SERVICE_PERIOD);
        }
        mSound.Service(false);
    }
}

void CFilterGraph::StreamLoop()
{
    CMovieSource& movie = mSource->mMovie;
    TMovieFrame frame;
    std::vector<int16_t> sound;
    double dropBefore = mPosition;
    double lastEnd = mPosition;
    bool ended = false;
    bool completed = false;
    std::unique_lock<std::mutex> hold(mLock);
    while (!mQuit)
    {
        if (mSeekPending)
        {
            // The request is copied and cleared before the lock is released, so a seek that
            // arrives while the file is being moved sets the flag again and is served on the next
            // pass.
            const double target = mSeekTarget;
            mSeekPending = false;
            hold.unlock();
            const bool moved = movie.Seek(target);
            mSound.Flush();
            hold.lock();
            mPausedAt = mClockBase = dropBefore = lastEnd = target;
            mClockStart = TClock::now();
            // When the file cannot seek, the movie counts as ended at the target: the clock stops
            // there, a paused graph has no frame to wait for, and a running one posts EC_COMPLETE.
            mStreamEnd = moved ? -1.0 : target;
            mCued = !moved && mState == State_Paused;
            ended = !moved;
            completed = false;
            continue;
        }
        // The end does not leave the loop: the thread stays to load the last partial sound buffer
        // and to answer a seek, and completed keeps the event from being posted again on each
        // pass.
        if (ended)
        {
            if (mState == State_Running && !completed && StreamNow() >= mStreamEnd)
            {
                PostEvent(EC_COMPLETE);
                completed = true;
            }
            mSound.Service(true);
            mWake.wait_for(hold, SERVICE_PERIOD);
            continue;
        }
        hold.unlock();
        const eMovieUnit unit = movie.Next(&frame, &sound);
        hold.lock();
        // Decoding ran without the lock, so a stop or seek may have come meanwhile; the unit just
        // read is then discarded.
        if (mQuit || mSeekPending)
        {
            continue;
        }
        if (unit == eMovieUnitSound)
        {
            mSound.Push(sound);
            mSound.Service(false);
            continue;
        }
        if (unit == eMovieUnitEnd)
        {
            ended = true;
            mStreamEnd = std::max(lastEnd, dropBefore);
            if (mState == State_Paused)
            {
                mCued = true;
                mWake.notify_all();
            }
            continue;
        }
        // After a seek to 2.0, decoding resumes at an earlier key frame: a frame from 1.96 to 2.0
        // is dropped here, and the one from 2.0 to 2.04 is the first to wait for its time.
        if (frame.end <= dropBefore + TIME_EPSILON || !WaitForFrame(hold, frame))
        {
            continue;
        }
        hold.unlock();
        Deliver(frame);
        hold.lock();
        lastEnd = std::max(lastEnd, frame.end);
        if (mState == State_Paused && !mCued)
        {
            mCued = true;
            mWake.notify_all();
        }
    }
}
