// Fuzzes the replay file reader: the input is a replay file's bytes, read against a battle map of
// 40 x 30 order tiles. A file the reader takes has every record's squad, orders and targets
// within the battle's tables, which the fuzzer checks as the replay's playback would use them;
// nothing may reach an assertion or a fatal error.
#include "battleview/battle_display.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <vector>

namespace
{
constexpr TReplayLimits LIMITS = {40, 30};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SReplayRecord> records;
    char reason[128] = {};
    bool taken = false;
    const bool clean = RunFuzzBody(
        [&]() { taken = ParseReplay(data, size, LIMITS, &records, reason, sizeof(reason)); });
    if (!clean || (!taken && !records.empty()))
    {
        abort();
    }
    for (const SReplayRecord& record : records)
    {
        bool inside = record.mSide < DISPLAY_SIDES && record.mSlot < DISPLAY_SLOTS &&
                      record.mOrderCount <= REPLAY_ORDERS;
        for (u32 k = 0; inside && k < record.mOrderCount; ++k)
        {
            const SSquadOrder& order = record.mOrders[k];
            inside = order.mEndPoint.x >= 0 && order.mEndPoint.x < LIMITS.tilesAcross &&
                     order.mEndPoint.y >= 0 && order.mEndPoint.y < LIMITS.tilesDown &&
                     (order.mAttack == 0 || (SquadDescSide(order.mTarget) < DISPLAY_SIDES &&
                                             SquadDescIndex(order.mTarget) < DISPLAY_SLOTS));
        }
        if (!inside)
        {
            abort();
        }
    }
    return 0;
}
