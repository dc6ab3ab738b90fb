// The usage metrics, queued with the web-request queue's owner that keeps no answer.
#include "lobby/usage_metrics.h"

#include "lobby/online_service.h"
#include "net/web_request_queue.h"

namespace
{
// Turns a set index, a name and a value into a request URL and hands it to the web request queue,
// giving up silently when a check fails.
constexpr const char* METRIC_SETS[METRIC_SET_COUNT] = {"REP", "ADD", "REG", "REL"};
constexpr u32 METRIC_KIND = 0;
constexpr u32 METRIC_SPARE = 0;
} // namespace

const char* MetricSetName(s32 set)
{
    return set >= 0 && u32(set) < METRIC_SET_COUNT ? METRIC_SETS[set] : nullptr;
}

void SendMetric(s32 set, const char* name, s32 value)
{
    const char* setName = MetricSetName(set);
    char url[ONLINE_REQUEST_SIZE];
    // The order matters: the queue is tested for null before its requests are counted, and the URL
    // is built last.
    if (setName == nullptr || gWebRequestQueue == nullptr ||
        gWebRequestQueue->NumRequests() >= METRIC_MAX_QUEUED_REQUESTS ||
        !MakeMetricUrl(gOnlineSettings, gServiceSerial, name, value, setName, url))
    {
        return;
    }
    SendUrl(url, WEB_OWNER_NONE, METRIC_KIND, METRIC_SPARE);
}
