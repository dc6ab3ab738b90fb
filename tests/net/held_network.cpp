// The held look-ups and transfers: getaddrinfo and curl_multi_poll of the test program, which
// wait on a hold while one is set and otherwise call the real ones.
#include "held_network.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace test
{
namespace
{
// A call to getaddrinfo or curl_multi_poll first asks WaitInHold about its own slot in gHolds;
// when that slot is not set, the call goes on to the real function, which Real looks up.
// Constructing a CNetworkHold sets a slot, and Release, which the destructor also runs, clears it,
// wakes the sleepers and waits for them to leave. Both kinds share gLock, which guards the slots,
// and the condition variable gReleased.
enum eHold
{
    eHoldLookUps,
    eHoldTransfers,
    eHoldKinds
};

// A call never waits longer than this, so nothing is left waiting long after its test.
constexpr auto LONGEST_HOLD = std::chrono::seconds(30);
constexpr int WAIT_STEPS = 500;
constexpr auto WAIT_STEP = std::chrono::milliseconds(10);

// A flag and not a count of holds: two holds of one kind would share it, and the first Release
// would end both.
struct THold
{
    bool mSet = false;
    int mWaiting = 0;
};

std::mutex gLock;
std::condition_variable gReleased;
THold gHolds[eHoldKinds];

// Waits while the hold is set; false when it was not set.
bool WaitInHold(int which)
{
    std::unique_lock<std::mutex> lock(gLock);
    if (!gHolds[which].mSet)
    {
        return false;
    }
    ++gHolds[which].mWaiting;
    // The wait gives up gLock while asleep, so Waiting and Release can take it. A wake-up meant
    // for the other kind fails the predicate and sleeps on.
    gReleased.wait_for(lock, LONGEST_HOLD, [which]() { return !gHolds[which].mSet; });
    --gHolds[which].mWaiting;
    return true;
}

bool IsHeldName(const char* node)
{
    // The name must be longer than the domain, so the bare domain does not match.
    const size_t length = strlen(node);
    const size_t domain = strlen(HELD_DOMAIN);
    return length > domain && strcmp(node + length - domain, HELD_DOMAIN) == 0;
}

template <typename T> T Real(T, const char* name)
{
    // RTLD_NEXT skips this program's own definition; finding that one again would recurse without
    // end.
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < WAIT_STEPS; ++i)
    {
        if (done())
        {
            return true;
        }
        std::this_thread::sleep_for(WAIT_STEP);
    }
    return done();
}
} // namespace

CNetworkHold::CNetworkHold(int which) : mWhich(which)
{
    std::lock_guard<std::mutex> lock(gLock);
    gHolds[mWhich].mSet = true;
}

CNetworkHold::~CNetworkHold()
{
    Release();
}

bool CNetworkHold::WaitUntilEntered() const
{
    return WaitFor([this]() { return Waiting() > 0; });
}

int CNetworkHold::Waiting() const
{
    std::lock_guard<std::mutex> lock(gLock);
    return gHolds[mWhich].mWaiting;
}

void CNetworkHold::Release()
{
    {
        std::lock_guard<std::mutex> lock(gLock);
        gHolds[mWhich].mSet = false;
    }
    gReleased.notify_all();
    // Waiting locks gLock itself, so the block above must have released it first.
    WaitFor([this]() { return Waiting() == 0; });
}

CHeldLookUps::CHeldLookUps() : CNetworkHold(eHoldLookUps) {}

CHeldTransfers::CHeldTransfers() : CNetworkHold(eHoldTransfers) {}
} // namespace test

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && test::IsHeldName(node) && test::WaitInHold(test::eHoldLookUps))
    {
        return EAI_NONAME;
    }
    static const auto real = test::Real(&getaddrinfo, "getaddrinfo");
    return real(node, service, hints, result);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extraFds[], unsigned int extraCount,
                          int timeoutMs, int* ready)
{
    if (test::WaitInHold(test::eHoldTransfers))
    {
        if (ready != nullptr)
        {
            *ready = 0;
        }
        return CURLM_OK;
    }
    static const auto real = test::Real(&curl_multi_poll, "curl_multi_poll");
    return real(multi, extraFds, extraCount, timeoutMs, ready);
}
