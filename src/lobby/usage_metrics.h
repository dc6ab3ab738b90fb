// The usage metrics: one request to the online service per counted event, queued on the
// web-request worker and forgotten (no answer is kept or read). Sending never waits: without a
// service or a queue nothing is sent, and while the worker is behind (the service slow or out
// of reach) metrics beyond METRIC_MAX_QUEUED_REQUESTS waiting requests are dropped, so they can
// neither pile up nor hold up the lobby's own requests for long.
#pragma once

#include "kernel/types.h"

constexpr u32 METRIC_SET_COUNT = 4;
constexpr u32 METRIC_MAX_QUEUED_REQUESTS = 16;
constexpr const char* GAMES_PLAYED_METRIC = "Games_Played";

// The set kind of an index ("REP", "ADD", "REG", "REL"), null outside them.
const char* MetricSetName(s32 set);
// Queues the metric; an unknown set index sends nothing.
void SendMetric(s32 set, const char* name, s32 value);
