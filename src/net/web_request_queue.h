// The web-request queue: plain HTTP GET requests to the online service and for news pages,
// performed one at a time by a worker thread so that the main thread never waits for the
// network. Callers queue a URL with their owner tag and poll for the result with that tag; the
// tag WEB_OWNER_NONE keeps no result. One lock guards the request and result arrays; the worker
// never holds it during a network call.
//
// StartWebRequests creates the queue and its worker once, at start-up; StopWebRequests, at
// shut-down, gives queued requests and then the worker its time-out in steps of 250 ms. A worker
// still busy in a request when the time is nearly out has its transfer aborted (the internet
// handle is closed under it, which also reaches a host-name look-up), and the last step is
// left for it to leave its loop and be joined. A worker that is still busy after that is left
// behind, as the system suspends it elsewhere: shut-down goes on without it, and the queue,
// which it still holds, is freed by whichever of the two lets go of it last.
//
// An answer is at most WEB_MAX_BODY_SIZE bytes (the service answers with a few bytes, a news
// page with a few kilobytes): a longer one is broken off and fails like a broken connection, with
// a result that has no body.
//
// A URL is at most WEB_MAX_URL_LENGTH characters; a longer one is a fatal error that names the
// URL without its query string, which carries the service password.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/win32/sync.h"
#include "platform/win32/win32_types.h"
#include "platform/wininet/wininet.h"

#include <atomic>

constexpr u32 WEB_URL_SIZE = 512;
constexpr u32 WEB_MAX_URL_LENGTH = WEB_URL_SIZE - 1;
constexpr u32 WEB_OWNER_NONE = 0xFFFFFFFFu;
constexpr u32 WEB_OWNER_LOBBY = 0x1A77;
constexpr u32 WEB_OWNER_NEWS = 0xD155;
constexpr u32 WEB_READ_BUFFER_SIZE = 262144;
constexpr u32 WEB_MAX_BODY_SIZE = 1048576;
constexpr DWORD WEB_WORKER_SLEEP_MS = 100;
constexpr DWORD WEB_STOP_STEP_MS = 250;
constexpr DWORD WEB_STOP_TIMEOUT_MS = 5000;
extern const char* const WEB_WORKER_LEFT_LINE;
constexpr DWORD WEB_URL_FLAGS =
    INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP;
extern const char* const WEB_AGENT;

// One queued request.
struct TWebRequest
{
    char mUrl[WEB_URL_SIZE];
    u32 mKind;
    u32 mOwner;
    u32 mSpare;
};

// One finished request. The body is zero-terminated and belongs to whoever takes the result
// (release it with free); it is null when the request failed or the answer was empty.
struct TWebResult
{
    char* mBody;
    u32 mLength;
    u32 mKind;
    u32 mOwner;
    u32 mSpare;
};

class CWebRequestQueue
{
public:
    CWebRequestQueue();
    CWebRequestQueue(const CWebRequestQueue&) = delete;
    CWebRequestQueue& operator=(const CWebRequestQueue&) = delete;
    ~CWebRequestQueue();

    void AddRequest(const char* url, u32 owner, u32 kind, u32 spare);
    // Takes the oldest result of the owner; false when it has none.
    bool GetResult(u32 owner, TWebResult* result);
    // Performs the oldest request, if any (worker thread).
    void ProcessNext();
    u32 NumRequests();
    // Cancels the request in progress and every later one (main thread, at shut-down).
    void AbortTransfers();
    // One more thread holds the queue (the worker, from its start).
    void Hold();
    // Lets go of the queue; the last holder frees it.
    void Release();

    std::atomic<u8> mStop;
    HANDLE mThread;
    HINTERNET mInternet;
    u32 mOpened;
    KernelArray<TWebResult> mResults;
    KernelArray<TWebRequest> mRequests;

private:
    void Perform(const TWebRequest& request, HINTERNET internet, TWebResult* result);

    CRITICAL_SECTION mLock;
    u8 mAborted;
    u8* mReadBuffer;
    std::atomic<u32> mHolders;
};

extern CWebRequestQueue* gWebRequestQueue;

void StartWebRequests();
void StopWebRequests(DWORD timeoutMs);
// Queues a request when the queue exists (a URL over WEB_MAX_URL_LENGTH is fatal).
void SendUrl(const char* url, u32 owner, u32 kind, u32 spare);
// The fatal error for a URL over WEB_MAX_URL_LENGTH; nothing for one that fits.
void CheckUrlLength(const char* url);
