// Building the graph and its control, position and event interfaces.
#include "platform/dshow/filter_graph.h"

#include "platform/win32/debug.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/thread.h"

#include <algorithm>
#include <string>

namespace
{
const CLSID CLSID_AsyncReader = {
    0xe436ebb5, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
constexpr char16_t OUTPUT_PIN_NAME[] = u"Output";
// Wide file names are narrowed for the file layer; a unit beyond ASCII cannot be in a game path.
constexpr char NON_ASCII_REPLACEMENT = '?';

// Works unit by unit: a null text gives an empty string, and a character stored as a surrogate
// pair gives two replacement marks.
std::string Narrow(LPCWSTR text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text)
    {
        narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : NON_ASCII_REPLACEMENT);
    }
    return narrow;
}

// The media type of the frames the graph delivers: bottom-up 24-bit RGB at the movie's size.
bool MakeVideoType(const CMovieSource& movie, CMediaType* type)
{
    VIDEOINFOHEADER* info =
        reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr)
    {
        return false;
    }
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = FORMAT_VideoInfo;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = static_cast<ULONG>(MoviePitch(movie.Width()) * movie.Height());
    info->rcSource = RECT{0, 0, movie.Width(), movie.Height()};
    info->rcTarget = info->rcSource;
    // Seconds become 100-nanosecond units, cut to a whole number: a frame time of 0.04 gives
    // 400000.
    info->AvgTimePerFrame = static_cast<REFERENCE_TIME>(movie.FrameTime() * 1e7);
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = movie.Width();
    header.biHeight = movie.Height();
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = type->lSampleSize;
    return true;
}
} // namespace

// The pin has no count of its own. A reference to it is a reference to the filter that contains
// it, so the filter stays alive as long as someone holds the pin.
ULONG COutputPin::AddRef()
{
    return mOwner->AddRef();
}

ULONG COutputPin::Release()
{
    return mOwner->Release();
}

CSourceFilter::CSourceFilter() : CBaseFilter("SOURCE", nullptr, CLSID_AsyncReader), mPin(this) {}

HRESULT CSourceFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (pin == nullptr)
    {
        return E_POINTER;
    }
    *pin = nullptr;
    if (id == nullptr || std::u16string(id) != OUTPUT_PIN_NAME)
    {
        return VFW_E_NOT_FOUND;
    }
    // This reference belongs to the caller, whose Release of the pin gives it back to the filter.
    mPin.AddRef();
    *pin = &mPin;
    return S_OK;
}

CFilterGraph::~CFilterGraph()
{
    std::unique_lock<std::mutex> hold(mLock);
    // The media thread has to be joined before the filters are released below, since it works with
    // the source and renderer that mFilters keeps alive. EndStreaming returns with the lock held
    // again, hence the unlock after it.
    EndStreaming(hold);
    hold.unlock();
    mSound.Close();
    for (IBaseFilter* filter : mFilters)
    {
        filter->Release();
    }
}

HRESULT CFilterGraph::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
    {
        return E_POINTER;
    }
    *object = nullptr;
    if (iid == IID_IGraphBuilder)
    {
        *object = static_cast<IGraphBuilder*>(this);
    }
    else if (iid == IID_IMediaControl)
    {
        *object = static_cast<IMediaControl*>(this);
    }
    else if (iid == IID_IMediaPosition)
    {
        *object = static_cast<IMediaPosition*>(this);
    }
    else if (iid == IID_IMediaEvent)
    {
        *object = static_cast<IMediaEvent*>(this);
    }
    else
    {
        return E_NOINTERFACE;
    }
    // The four interfaces share one count, so a reference taken through one may be released
    // through another.
    AddRef();
    return S_OK;
}

ULONG CFilterGraph::AddRef()
{
    return ++mReferences;
}

ULONG CFilterGraph::Release()
{
    const ULONG left = --mReferences;
    if (left == 0)
    {
        // The destructor joins the media thread, so the last reference must not be released on
        // that thread.
        delete this;
    }
    return left;
}

bool CFilterGraph::HoldsFilter(const IBaseFilter* filter) const
{
    return std::find(mFilters.begin(), mFilters.end(), filter) != mFilters.end();
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR)
{
    if (filter == nullptr)
    {
        return E_POINTER;
    }
    // A filter is listed once, with one reference to match the one Release in the destructor.
    if (HoldsFilter(filter))
    {
        return VFW_E_CANNOT_CONNECT;
    }
    filter->AddRef();
    mFilters.push_back(filter);
    return S_OK;
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR fileName, LPCWSTR, IBaseFilter** filter)
{
    if (fileName == nullptr || filter == nullptr)
    {
        return E_POINTER;
    }
    *filter = nullptr;
    const std::string name = Narrow(fileName);
    CSourceFilter* source = new CSourceFilter();
    // This first reference becomes the caller's on success; AddFilter below takes a second for the
    // graph. On failure it is the only one, so the Release deletes the source, and the movie's
    // problem text has to be read before it.
    source->AddRef();
    const HRESULT result = source->mMovie.OpenFile(ResolvePath(name.c_str()));
    if (FAILED(result))
    {
        OutputDebugStringA(("Movie " + name + ": " + source->mMovie.Problem() + "\n").c_str());
        source->Release();
        return result;
    }
    AddFilter(source, nullptr);
    *filter = source;
    return S_OK;
}

HRESULT CFilterGraph::Render(IPin* pin)
{
    COutputPin* output = dynamic_cast<COutputPin*>(pin);
    // A null pin and a pin of some other class both fail the cast and answer E_POINTER. A graph
    // renders one source only: once mSource is set, a further call is refused.
    if (output == nullptr || !HoldsFilter(output->Owner()) || mSource != nullptr)
    {
        return output == nullptr ? E_POINTER : VFW_E_CANNOT_CONNECT;
    }
    CMovieSource& movie = output->Owner()->mMovie;
    HRESULT result = movie.StartDecoding();
    if (FAILED(result))
    {
        OutputDebugStringA(("Movie: " + movie.Problem() + "\n").c_str());
        return result;
    }
    CMediaType type;
    if (!MakeVideoType(movie, &type))
    {
        return E_OUTOFMEMORY;
    }
    // This answer stands when the graph has no unconnected renderer. Otherwise the first renderer
    // to accept ends the search, and if all refuse, the last refusal is returned.
    result = VFW_E_CANNOT_RENDER;
    for (IBaseFilter* filter : mFilters)
    {
        CBaseRenderer* renderer = dynamic_cast<CBaseRenderer*>(filter);
        if (renderer == nullptr || renderer->IsConnected())
        {
            continue;
        }
        result = renderer->Connect(&type);
        if (SUCCEEDED(result))
        {
            mRenderer = renderer;
            break;
        }
    }
    if (FAILED(result))
    {
        return result;
    }
    // Set only after a renderer has accepted, because Run and Pause take a non-null mSource to
    // mean that the graph is connected.
    mSource = output->Owner();
    if (movie.HasSound())
    {
        mSound.Open(movie.SoundRate(), movie.SoundChannels());
    }
    return S_OK;
}

// Called with mLock held and the graph stopped. Everything the thread starts from is set before
// StartThread.
void CFilterGraph::StartStreaming(OAFilterState state)
{
    mState = state;
    mQuit = false;
    // A first start at 0.0 can decode without seeking. After that mSourceMoved, set two lines
    // below, makes a start seek even to 0.0, as when a movie that has played is rewound while
    // stopped. The old value must be read before it is set.
    mSeekPending = mSourceMoved || mPosition != 0.0;
    mSeekTarget = mPosition;
    mSourceMoved = true;
    mCued = false;
    mClockBase = mPosition;
    mClockStart = TClock::now();
    mPausedAt = mPosition;
    mStreamEnd = -1.0;
    mThread = StartThread([this]() { StreamLoop(); });
}

// Takes the lock held and returns with it held, but lets it go during the join, so callers must
// not rely on state they read before the call. Without a running thread it does nothing.
void CFilterGraph::EndStreaming(std::unique_lock<std::mutex>& hold)
{
    if (!mThread.joinable())
    {
        return;
    }
    // Keeps the position reached, so the next start carries on from there: stopping does not
    // rewind.
    mPosition = StreamNow();
    mQuit = true;
    mWake.notify_all();
    // Moved into a local while the lock is still held, so that a second call arriving during the
    // join finds mThread not joinable and returns instead of joining twice.
    std::thread thread = std::move(mThread);
    // Joining with the lock held would deadlock if the media thread needed mLock to notice mQuit.
    hold.unlock();
    thread.join();
    mSound.Flush();
    hold.lock();
    // Changed only after the join: a Run or Pause arriving during it still sees the old state and
    // starts no second thread.
    mState = State_Stopped;
}

HRESULT CFilterGraph::Run()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (mSource == nullptr)
    {
        return VFW_E_NOT_CONNECTED;
    }
    if (mState == State_Stopped)
    {
        StartStreaming(State_Running);
    }
    else if (mState == State_Paused)
    {
        // The clock restarts from the paused position, so time spent paused does not count: a
        // movie paused at 3.0 for ten seconds goes on from 3.0. Run on a running graph changes
        // nothing.
        mClockBase = mPausedAt;
        mClockStart = TClock::now();
        mState = State_Running;
        mWake.notify_all();
    }
    return S_OK;
}

HRESULT CFilterGraph::Pause()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (mSource == nullptr)
    {
        return VFW_E_NOT_CONNECTED;
    }
    if (mState == State_Stopped)
    {
        StartStreaming(State_Paused);
    }
    else if (mState == State_Running)
    {
        // The position is read while the state is still State_Running, then kept for Run to resume
        // from.
        mPausedAt = StreamNow();
        mState = State_Paused;
        mWake.notify_all();
    }
    return S_OK;
}

HRESULT CFilterGraph::Stop()
{
    std::unique_lock<std::mutex> hold(mLock);
    EndStreaming(hold);
    return S_OK;
}

HRESULT CFilterGraph::GetState(LONG timeout, OAFilterState* state)
{
    if (state == nullptr)
    {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> hold(mLock);
    // Only a pause whose frame has not been cued is unsettled; a stopped or running graph answers
    // at once.
    const auto settled = [this]() { return mState != State_Paused || mCued; };
    // A negative time-out waits without limit, and zero only looks at the present state.
    if (timeout < 0)
    {
        mWake.wait(hold, settled);
    }
    else
    {
        mWake.wait_for(hold, std::chrono::milliseconds(timeout), settled);
    }
    *state = mState;
    // Tested again because wait_for also returns when the time runs out.
    return settled() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CFilterGraph::get_Duration(REFTIME* length)
{
    if (length == nullptr)
    {
        return E_POINTER;
    }
    *length = mSource != nullptr ? mSource->mMovie.Duration() : 0.0;
    return mSource != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CFilterGraph::put_CurrentPosition(REFTIME time)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (mSource == nullptr)
    {
        return VFW_E_NOT_CONNECTED;
    }
    // Negative times become 0.0; there is no upper limit here, so a time beyond the duration is
    // passed on.
    time = std::max(time, 0.0);
    if (mState == State_Stopped)
    {
        // No thread is running to seek, so the time is only stored; StartStreaming makes it the
        // seek target.
        mPosition = time;
        return S_OK;
    }
    // The seek is left to the media thread and this call does not wait for it. If two calls come
    // before the thread takes up the first, only the later target remains.
    mSeekPending = true;
    mSeekTarget = time;
    mWake.notify_all();
    return S_OK;
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* time)
{
    if (time == nullptr)
    {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(mLock);
    *time = mState == State_Stopped ? mPosition : StreamNow();
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout)
{
    if (code == nullptr || param1 == nullptr || param2 == nullptr)
    {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> hold(mLock);
    // mWake also signals state changes and seeks, so the predicate keeps those wake-ups from
    // ending the wait.
    const auto waiting = [this]() { return !mEvents.empty(); };
    // Negative waits without limit, positive waits at most that many milliseconds, and zero skips
    // the wait and only polls the queue.
    if (timeout < 0)
    {
        mWake.wait(hold, waiting);
    }
    else if (timeout > 0)
    {
        mWake.wait_for(hold, std::chrono::milliseconds(timeout), waiting);
    }
    if (mEvents.empty())
    {
        return E_ABORT;
    }
    // Copied, not referenced, since pop_front destroys the queue's element.
    const TEvent event = mEvents.front();
    mEvents.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR)
{
    // Event parameters here are plain numbers, never allocated.
    return S_OK;
}
