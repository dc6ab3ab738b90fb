// WinINet over libcurl's multi interface, one multi handle per request so that each request is
// driven only by the thread that reads it, and can be woken and cancelled from another.
#include "platform/wininet/wininet.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Sessions and requests share one object type, kept in a locked table under number handles.
// Opening a URL enters the request in the table, then drives curl on the calling thread until the
// first bytes or the end. Curl's write callback gathers the body in a buffer, which reads empty
// and refill by driving again. Closing a handle removes it from the table, marks the object closed
// and wakes the thread waiting on it, which sees the mark and gives up.
constexpr int POLL_SLICE_MS = 50;
constexpr long MAX_REDIRECTS = 10;

struct TInternetObject
{
    // Runs when the last shared pointer goes, so a call still driving the request keeps its curl
    // handles alive after another thread closes it. The easy handle must leave the multi handle
    // before either is freed.
    ~TInternetObject()
    {
        if (mMulti != nullptr && mEasy != nullptr)
        {
            curl_multi_remove_handle(mMulti, mEasy);
        }
        if (mEasy != nullptr)
        {
            curl_easy_cleanup(mEasy);
        }
        if (mMulti != nullptr)
        {
            curl_multi_cleanup(mMulti);
        }
    }

    // One level up is enough: only requests have a parent, and that parent is a session.
    bool Cancelled() const { return mClosed.load() || (mParent && mParent->mClosed.load()); }

    bool mIsSession = false;
    bool mDirect = false;
    std::string mAgent;
    // Atomic because the closing thread sets it while the driving thread reads it without the
    // table lock.
    std::atomic<bool> mClosed{false};
    std::shared_ptr<TInternetObject> mParent;
    // Weak, since each request already holds its session strongly and strong pointers both ways
    // would keep both alive for good. Used only under gHandlesLock.
    std::vector<std::weak_ptr<TInternetObject>> mChildren;

    CURLM* mMulti = nullptr;
    CURL* mEasy = nullptr;
    std::string mUrl;
    // Body bytes curl has delivered and no read has taken yet. No lock guards it, so only one
    // thread at a time may read a request.
    std::string mPending;
    bool mDone = false;
    // Counts only once mDone is set; until then it stays CURLE_OK, even for a cancelled request.
    CURLcode mResult = CURLE_OK;
};

// The handle table outlives the program's static objects: a worker left behind at shut-down may
// still close its handles while the process ends.
std::mutex& gHandlesLock = *new std::mutex;
std::map<uintptr_t, std::shared_ptr<TInternetObject>>& gHandles =
    *new std::map<uintptr_t, std::shared_ptr<TInternetObject>>;
// Starts at 1 and only goes up, so no handle is null and a closed number is not handed out again.
uintptr_t gNextHandle = 1;

std::atomic<DWORD> gRequestTimeoutMs{INTERNET_REQUEST_TIMEOUT_MS};

HINTERNET AddHandle(const std::shared_ptr<TInternetObject>& object)
{
    std::lock_guard<std::mutex> guard(gHandlesLock);
    uintptr_t id = gNextHandle++;
    gHandles[id] = object;
    if (object->mParent)
    {
        std::vector<std::weak_ptr<TInternetObject>>& children = object->mParent->mChildren;
        // Drops requests that are already gone, so a long-lived session's list does not grow with
        // every URL.
        std::erase_if(children,
                      [](const std::weak_ptr<TInternetObject>& child) { return child.expired(); });
        children.push_back(object);
    }
    return reinterpret_cast<HINTERNET>(id);
}

// Hands out a strong pointer taken under the lock, so the object outlives a close on another
// thread while the caller uses it.
std::shared_ptr<TInternetObject> FindHandle(HINTERNET handle)
{
    std::lock_guard<std::mutex> guard(gHandlesLock);
    auto found = gHandles.find(reinterpret_cast<uintptr_t>(handle));
    return found != gHandles.end() ? found->second : nullptr;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DWORD ErrorFromCurl(CURLcode code)
{
    switch (code)
    {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    // The connect, stall and total time limits all end with this one code.
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    default:
        // Takes every code not listed, for example the one for an eleventh redirect, which exceeds
        // MAX_REDIRECTS.
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

size_t KeepBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<TInternetObject*>(user)->mPending.append(data, size * count);
    // A smaller count would make curl fail the transfer.
    return size * count;
}

// Curl calls this while it performs the transfer; returning 1 ends it with
// CURLE_ABORTED_BY_CALLBACK.
int CheckCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<TInternetObject*>(user)->Cancelled() ? 1 : 0;
}

void SetUpTransfer(TInternetObject* request, const TInternetObject& session)
{
    CURL* easy = request->mEasy;
    curl_easy_setopt(easy, CURLOPT_URL, request->mUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, session.mAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A cancelled request leaves a host-name look-up still running to finish on its own rather
    // than waiting for it.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(INTERNET_CONNECT_TIMEOUT_MS));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl takes whole seconds here: 30000 / 1000 = 30, so 30 seconds below 1 byte per second end
    // the transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(INTERNET_STALL_TIMEOUT_MS / 1000));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(gRequestTimeoutMs.load()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    // Curl leaves progress reports off by default; without this line CheckCancelled would not be
    // called.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, CheckCancelled);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request);
    if (session.mDirect)
    {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
}

// Drives the request until it has bytes to hand out, has ended, or is cancelled.
void Drive(TInternetObject* request)
{
    while (!request->mDone && request->mPending.empty() && !request->Cancelled())
    {
        int running = 0;
        curl_multi_perform(request->mMulti, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(request->mMulti, &queued))
        {
            if (message->msg == CURLMSG_DONE)
            {
                request->mDone = true;
                request->mResult = message->data.result;
            }
        }
        // Waits only when this round brought neither bytes nor the end. A wake-up cuts the wait
        // short; otherwise it lasts at most 50 ms before the loop checks for a cancel again.
        if (!request->mDone && request->mPending.empty())
        {
            curl_multi_poll(request->mMulti, nullptr, 0, POLL_SLICE_MS, nullptr);
        }
    }
}

// A request that is neither cancelled nor failed, for reading.
std::shared_ptr<TInternetObject> FindRequest(HINTERNET handle)
{
    std::shared_ptr<TInternetObject> request = FindHandle(handle);
    if (!request)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A session sits in the same table but has no curl handles to drive.
    if (request->mIsSession)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return request;
}
} // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR, LPCSTR, DWORD)
{
    InitCurlOnce();
    auto session = std::make_shared<TInternetObject>();
    session->mIsSession = true;
    session->mDirect = accessType == INTERNET_OPEN_TYPE_DIRECT;
    session->mAgent = agent != nullptr ? agent : "";
    return AddHandle(session);
}

HINTERNET InternetOpenUrlA(HINTERNET internet, LPCSTR url, LPCSTR, DWORD, DWORD, DWORD_PTR)
{
    std::shared_ptr<TInternetObject> session = FindHandle(internet);
    // A closed session has left the table, so mClosed catches a close that lands just after the
    // look-up.
    if (!session || session->mClosed.load())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!session->mIsSession || url == nullptr)
    {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    auto request = std::make_shared<TInternetObject>();
    request->mParent = session;
    request->mUrl = url;
    request->mMulti = curl_multi_init();
    request->mEasy = curl_easy_init();
    // If only one of the two was made, the destructor frees it when the request goes out of scope.
    if (request->mMulti == nullptr || request->mEasy == nullptr)
    {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return nullptr;
    }
    SetUpTransfer(request.get(), *session);
    curl_multi_add_handle(request->mMulti, request->mEasy);
    // Entered before driving, so that closing the session can find this request and wake it.
    HINTERNET handle = AddHandle(request);

    Drive(request.get());
    // Cancellation is checked first because a cancelled request may still hold CURLE_OK.
    DWORD error =
        request->Cancelled() ? ERROR_INTERNET_OPERATION_CANCELLED : ErrorFromCurl(request->mResult);
    // A transfer that failed after delivering bytes still gets a handle: InternetReadFile hands
    // out those bytes first and reports the error afterwards.
    if (error != ERROR_SUCCESS && request->mPending.empty())
    {
        InternetCloseHandle(handle);
        // Set after the close, which may set an error of its own.
        SetLastError(error);
        return nullptr;
    }
    return handle;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD* read)
{
    if (read == nullptr || (buffer == nullptr && toRead > 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = 0;
    std::shared_ptr<TInternetObject> request = FindRequest(file);
    if (!request)
    {
        return FALSE;
    }
    // Returns at once when bytes are left over from an earlier call or the transfer has ended.
    Drive(request.get());
    // A cancel wins over bytes still waiting, which are then not handed out.
    if (request->Cancelled())
    {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return FALSE;
    }
    if (!request->mPending.empty())
    {
        // Takes the smaller of the two sizes. With 5000 bytes waiting and toRead 4096, this call
        // gives 4096 and the next gives the other 904 without touching the network.
        DWORD count = request->mPending.size() < toRead
                          ? static_cast<DWORD>(request->mPending.size())
                          : toRead;
        request->mPending.copy(static_cast<char*>(buffer), count);
        request->mPending.erase(0, count);
        *read = count;
        return TRUE;
    }
    if (request->mResult != CURLE_OK)
    {
        SetLastError(ErrorFromCurl(request->mResult));
        return FALSE;
    }
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    // Declared outside the locked block so that, if this is the last pointer, the curl clean-up
    // runs after the lock is released.
    std::shared_ptr<TInternetObject> object;
    {
        std::lock_guard<std::mutex> guard(gHandlesLock);
        auto found = gHandles.find(reinterpret_cast<uintptr_t>(handle));
        if (found == gHandles.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = found->second;
        gHandles.erase(found);
        // Must come before the wake-ups, or a woken thread could find nothing changed and go back
        // to waiting.
        object->mClosed = true;
        // Wake every request of a closed session so that its blocked call sees the cancel.
        for (const std::weak_ptr<TInternetObject>& weak : object->mChildren)
        {
            if (std::shared_ptr<TInternetObject> child = weak.lock())
            {
                curl_multi_wakeup(child->mMulti);
            }
        }
        if (object->mMulti != nullptr)
        {
            curl_multi_wakeup(object->mMulti);
        }
    }
    return TRUE;
}

BOOL InternetGetConnectedState(DWORD* flags, DWORD)
{
    DWORD state = INTERNET_CONNECTION_OFFLINE;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0)
    {
        for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        {
            // Only IPv4 addresses count, so a machine with IPv6 alone is reported offline. An
            // entry may have no address, hence the null check before the family is read.
            if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
                (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            {
                state = INTERNET_CONNECTION_LAN;
            }
        }
        freeifaddrs(list);
    }
    if (flags != nullptr)
    {
        *flags = state;
    }
    return state == INTERNET_CONNECTION_LAN ? TRUE : FALSE;
}

// A transfer already set up keeps its old limit, because SetUpTransfer copies the value into curl.
void SetInternetRequestTimeout(DWORD milliseconds)
{
    gRequestTimeoutMs = milliseconds != 0 ? milliseconds : INTERNET_REQUEST_TIMEOUT_MS;
}
