// The filter graph manager and its source filter. The graph is one object behind its four
// interfaces (builder, control, position, events), which share one reference count.
//
// Building: AddSourceFilter opens the movie (movie_source.h) into a source filter whose pin
// "Output" Render connects: the video decoder is opened, the first renderer in the graph that
// accepts 24-bit RGB at the movie's size is connected, and the sound goes to a Miles sample
// handle (movie_sound.h).
//
// Streaming, on the media thread, which runs from Run or Pause until Stop or the last release:
// frames are decoded in file order; a frame that ends before the start or seek position is
// dropped; the rest wait for their time on the graph's clock (wall time from the start, held
// while paused) and go to the renderer. Paused, the first such frame is delivered at once and
// the thread then waits. At the end of the movie, once the last frame's time is over, the graph
// posts EC_COMPLETE and waits for a seek or a stop. A seek (put_CurrentPosition) restarts the
// clock at the new time. The renderer is called without the graph's lock held, so no call of
// the graph ever waits for a frame being drawn, except Stop, which waits for the thread.
#pragma once

#include "platform/dshow/base_renderer.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/movie_sound.h"
#include "platform/dshow/movie_source.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CSourceFilter;

// The source filter's output pin; it lives inside its filter and counts references for it.
class COutputPin : public IPin
{
public:
    explicit COutputPin(CSourceFilter* owner) : mOwner(owner) {}
    ULONG AddRef() override;
    ULONG Release() override;
    CSourceFilter* Owner() const { return mOwner; }

private:
    CSourceFilter* mOwner;
};

class CSourceFilter : public CBaseFilter
{
public:
    CSourceFilter();
    // "Output" gives the pin, with a reference.
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    CMovieSource mMovie;
    COutputPin mPin;
};

class CFilterGraph : public IGraphBuilder,
                     public IMediaControl,
                     public IMediaPosition,
                     public IMediaEvent
{
public:
    CFilterGraph() = default;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override;
    HRESULT Render(IPin* pin) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG timeout, OAFilterState* state) override;

    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;

    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) override;
    HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;

private:
    using TClock = std::chrono::steady_clock;

    struct TEvent
    {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    ~CFilterGraph() override;
    CFilterGraph(const CFilterGraph&) = delete;
    CFilterGraph& operator=(const CFilterGraph&) = delete;

    bool HoldsFilter(const IBaseFilter* filter) const;
    // Starts the media thread in the state given; the lock is held.
    void StartStreaming(OAFilterState state);
    // Ends the media thread; the lock is held and is released while it is waited for.
    void EndStreaming(std::unique_lock<std::mutex>& hold);

    // The media thread (media_thread.cpp).
    void StreamLoop();
    // Stream time now; the lock is held.
    double StreamNow() const;
    // Waits for the frame's time; false when a stop or a seek came first.
    bool WaitForFrame(std::unique_lock<std::mutex>& hold, const TMovieFrame& frame);
    void Deliver(const TMovieFrame& frame);
    void PostEvent(LONG code);

    std::atomic<ULONG> mReferences{0};
    std::vector<IBaseFilter*> mFilters;
    CSourceFilter* mSource = nullptr;
    CBaseRenderer* mRenderer = nullptr;
    CMovieSound mSound;

    std::mutex mLock;
    std::condition_variable mWake;
    std::thread mThread;
    OAFilterState mState = State_Stopped;
    bool mQuit = false;
    // Where the next start goes from, while stopped; a fresh source needs no seek to 0.
    double mPosition = 0.0;
    bool mSourceMoved = false;
    bool mSeekPending = false;
    double mSeekTarget = 0.0;
    // Paused: the frame at the position has been delivered (or there is none).
    bool mCued = false;
    // The clock: stream time mClockBase was at wall time mClockStart; while paused it stands
    // at mPausedAt.
    double mClockBase = 0.0;
    TClock::time_point mClockStart;
    double mPausedAt = 0.0;
    // The time the last frame ends once the thread has read to the end, else negative: the
    // clock stops there.
    double mStreamEnd = -1.0;
    std::deque<TEvent> mEvents;
};
