// The request and result arrays under their lock, the worker thread, and start and stop.
#include "net/web_request_queue.h"

#include "kernel/report.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"

#include <cstdlib>
#include <cstring>
#include <string>

CWebRequestQueue* gWebRequestQueue = nullptr;
const char* const WEB_AGENT = "QuorvMPOpen";
const char* const WEB_WORKER_LEFT_LINE = "Web-request worker still busy: shutting down without it";

namespace
{
// Holds a critical section for one scope.
class CLockScope
{
public:
    explicit CLockScope(CRITICAL_SECTION* lock) : mLock(lock) { EnterCriticalSection(mLock); }
    ~CLockScope() { LeaveCriticalSection(mLock); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    CRITICAL_SECTION* mLock;
};

DWORD WebRequestWorker(LPVOID argument)
{
    CWebRequestQueue* queue = static_cast<CWebRequestQueue*>(argument);
    // The flag is read between requests only, so a stop is noticed after the current request and
    // the sleep that follows it.
    while (!queue->mStop.load())
    {
        queue->ProcessNext();
        Sleep(WEB_WORKER_SLEEP_MS);
    }
    queue->mStop = 0;
    // Gives up the hold taken for this thread in StartWebRequests. The queue may be deleted here,
    // so nothing after this may touch it.
    queue->Release();
    return 0;
}

// Grows the body by one chunk and keeps it zero-terminated; false when the body would pass
// WEB_MAX_BODY_SIZE or memory ran out.
bool AppendChunk(char** body, u32* length, const u8* chunk, u32 count)
{
    // The subtraction cannot wrap, since every earlier chunk passed this same test. With 1000000
    // bytes held 48576 are left, so a full chunk of 262144 is refused.
    if (count > WEB_MAX_BODY_SIZE - *length)
    {
        return false;
    }
    // The extra byte is for the terminator, which the length leaves out. On failure the caller's
    // pointer is unchanged, and Perform frees it.
    char* grown = static_cast<char*>(ReallocLocked(*body, *length + count + 1));
    if (grown == nullptr)
    {
        return false;
    }
    memcpy(grown + *length, chunk, count);
    *length += count;
    grown[*length] = 0;
    *body = grown;
    return true;
}
} // namespace

CWebRequestQueue::CWebRequestQueue()
    : mStop(0), mThread(nullptr), mInternet(nullptr), mOpened(0), mResults(0, 32), mRequests(0, 32),
      mAborted(0), mReadBuffer(new u8[WEB_READ_BUFFER_SIZE]), mHolders(1)
{
    InitializeCriticalSection(&mLock);
}

// Runs on whichever thread releases last. Bodies of results that were never taken still belong to
// the queue and are freed here.
CWebRequestQueue::~CWebRequestQueue()
{
    for (u32 i = 0; i < mResults.NumElements(); ++i)
    {
        free(mResults[i].mBody);
    }
    if (mInternet != nullptr)
    {
        InternetCloseHandle(mInternet);
    }
    DeleteCriticalSection(&mLock);
    delete[] mReadBuffer;
}

void CWebRequestQueue::AddRequest(const char* url, u32 owner, u32 kind, u32 spare)
{
    TWebRequest request;
    // The zeroing also ends the URL: strncpy writes no terminator after a full 511 characters, so
    // the last byte has to be zero already.
    memset(&request, 0, sizeof(request));
    strncpy(request.mUrl, url, WEB_MAX_URL_LENGTH);
    request.mKind = kind;
    request.mOwner = owner;
    request.mSpare = spare;
    CLockScope lock(&mLock);
    mRequests.Add(request);
}

bool CWebRequestQueue::GetResult(u32 owner, TWebResult* result)
{
    CLockScope lock(&mLock);
    for (u32 i = 0; i < mResults.NumElements(); ++i)
    {
        if (mResults[i].mOwner == owner)
        {
            *result = mResults[i];
            // Once the entry is gone the body belongs to the caller alone; left in the array, the
            // destructor would free it a second time.
            mResults.RemoveAt(i);
            return true;
        }
    }
    return false;
}

u32 CWebRequestQueue::NumRequests()
{
    CLockScope lock(&mLock);
    // Counts waiting requests only. ProcessNext removes a request before performing it, so 0 can
    // be returned while a transfer is still running.
    return mRequests.NumElements();
}

void CWebRequestQueue::ProcessNext()
{
    // The internet handle is opened on the worker's first pass, outside the lock. mOpened is set
    // even if that fails, so it is not tried again and later requests end with no body.
    if (!mOpened)
    {
        HINTERNET internet =
            InternetOpenA(WEB_AGENT, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        CLockScope lock(&mLock);
        mInternet = internet;
        mOpened = 1;
        // AbortTransfers may have run while the handle was being opened and found nothing to
        // close, so the new handle is closed here.
        if (mAborted && mInternet != nullptr)
        {
            InternetCloseHandle(mInternet);
            mInternet = nullptr;
        }
    }
    TWebRequest request;
    HINTERNET internet;
    {
        CLockScope lock(&mLock);
        if (mRequests.NumElements() == 0 || mAborted)
        {
            return;
        }
        request = mRequests[0];
        mRequests.RemoveAt(0);
        // The copy lets Perform work without the lock, so that AbortTransfers can take it and
        // close the handle during a transfer.
        internet = mInternet;
    }
    // Starts out as a failed result. Perform fills in the body only at its end, so a failed
    // request still gives its owner an answer to find.
    TWebResult result = {nullptr, 0, request.mKind, request.mOwner, request.mSpare};
    Perform(request, internet, &result);

    CLockScope lock(&mLock);
    if (result.mOwner == WEB_OWNER_NONE)
    {
        free(result.mBody);
        return;
    }
    mResults.Add(result);
}

void CWebRequestQueue::Perform(const TWebRequest& request, HINTERNET internet, TWebResult* result)
{
    HINTERNET file = internet != nullptr
                         ? InternetOpenUrlA(internet, request.mUrl, nullptr, 0, WEB_URL_FLAGS, 0)
                         : nullptr;
    if (file == nullptr)
    {
        return;
    }
    char* body = nullptr;
    u32 length = 0;
    for (;;)
    {
        DWORD read = 0;
        // A successful read of 0 bytes is the end of the answer. AppendChunk is skipped for it, so
        // an empty answer leaves the body null.
        if (!InternetReadFile(file, mReadBuffer, WEB_READ_BUFFER_SIZE, &read) ||
            (read > 0 && !AppendChunk(&body, &length, mReadBuffer, read)))
        {
            // Part of an answer is never passed on: a broken or overlong one gives a null body and
            // length 0.
            free(body);
            body = nullptr;
            length = 0;
            break;
        }
        if (read == 0)
        {
            break;
        }
    }
    InternetCloseHandle(file);
    result->mBody = body;
    result->mLength = length;
}

void CWebRequestQueue::AbortTransfers()
{
    CLockScope lock(&mLock);
    mAborted = 1;
    if (mInternet != nullptr)
    {
        InternetCloseHandle(mInternet);
        mInternet = nullptr;
    }
}

void CWebRequestQueue::Hold()
{
    ++mHolders;
}

void CWebRequestQueue::Release()
{
    // The decrement and the test are one atomic step, so exactly one holder sees zero and deletes.
    if (--mHolders == 0)
    {
        delete this;
    }
}

void StartWebRequests()
{
    if (gWebRequestQueue != nullptr)
    {
        return;
    }
    CWebRequestQueue* queue = new CWebRequestQueue();
    gWebRequestQueue = queue;
    // The hold is taken before the thread exists, because the worker could otherwise run and
    // release before it was counted.
    queue->Hold();
    queue->mThread = CreateThread(nullptr, 0, WebRequestWorker, queue, 0, nullptr);
    if (queue->mThread == nullptr)
    {
        queue->Release();
    }
}

void StopWebRequests(DWORD timeoutMs)
{
    CWebRequestQueue* queue = gWebRequestQueue;
    if (queue == nullptr)
    {
        return;
    }
    // The last step is kept for the worker to leave after an abort.
    const DWORD steps = timeoutMs / WEB_STOP_STEP_MS;
    // Both loops below share this counter. A time-out of 5000 ms makes 20 steps, of which they use
    // at most 19, or 4750 ms, leaving 250 ms for the wait after the abort.
    DWORD step = 0;
    while (queue->NumRequests() > 0 && step + 1 < steps)
    {
        Sleep(WEB_STOP_STEP_MS);
        ++step;
    }
    // Set only after the wait for the queue to empty, since the worker leaves its loop without
    // looking at requests still waiting.
    queue->mStop = 1;
    // With no thread there is nothing to join, and the waits on its handle are skipped.
    bool ended = queue->mThread == nullptr;
    while (!ended && step + 1 < steps)
    {
        ended = WaitForSingleObject(queue->mThread, WEB_STOP_STEP_MS) == WAIT_OBJECT_0;
        ++step;
    }
    if (!ended)
    {
        queue->AbortTransfers();
        ended = WaitForSingleObject(queue->mThread, WEB_STOP_STEP_MS) == WAIT_OBJECT_0;
    }
    if (!ended)
    {
        DebugPrint("%s", WEB_WORKER_LEFT_LINE);
    }
    if (queue->mThread != nullptr)
    {
        // A thread left behind runs on, detached, to its end.
        CloseHandle(queue->mThread);
    }
    // Cleared before the release, which may free the queue, so that a later SendUrl finds null and
    // does nothing.
    gWebRequestQueue = nullptr;
    queue->Release();
}

void CheckUrlLength(const char* url)
{
    if (strlen(url) <= WEB_MAX_URL_LENGTH)
    {
        return;
    }
    // strcspn gives the position of the first question mark, or the whole length if there is none.
    std::string shown(url, strcspn(url, "?"));
    FatalError("Trying to send a URL which is too long:\n%s", shown.c_str());
}

void SendUrl(const char* url, u32 owner, u32 kind, u32 spare)
{
    CheckUrlLength(url);
    if (gWebRequestQueue != nullptr)
    {
        gWebRequestQueue->AddRequest(url, owner, kind, spare);
    }
}
