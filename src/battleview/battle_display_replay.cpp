// Replays: while recording is on, every model tick compares each deployed squad's orders,
// aggression and running flag with the copy last recorded for its slot and appends a record of
// whatever changed, stamped with the combat tick; at the battle's unload the records are written
// to "REPLAY_<map>_<n>.rpf" in the per-user folder. A replay loaded during the deployment of the
// same battle re-deploys the own squads where the recording had them and then hands each record's
// orders to its squad at its tick, so that the deterministic model repeats the battle.
//
// In a record an attack order names its target by the squad descriptor (side | slot << 16); in
// the model it is the combat object's squad reference. A replay file comes from outside: it is
// read whole and checked (its size against its count, every record's side, slot, order count,
// aggression, running flag, order tiles and targets against the battle) before any of it is
// applied, and a file that fails any check is refused whole with its name.
#include "battleview/battle_display.h"

#include "battle/battle_map.h"
#include "battle/battle_squad.h"
#include "battle/combat.h"
#include "kernel/report.h"
#include "kernel/string_stuff.h"
#include "kernel/user_file_hook.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* REPLAY_NAME_FORMAT = "REPLAY_%s_%d.rpf";
constexpr u32 REPLAY_NAME_SIZE = MAP_NAME_SIZE + 32;
// The numbered names tried before the save gives up.
constexpr s32 MAX_REPLAY_NUMBER = 100000;
constexpr u32 REPLAY_COUNT_BYTES = 4;
constexpr u32 REPLAY_PROBLEM_SIZE = 512;

bool SameOrders(const SSquadOrder* a, const SSquadOrder* b, u32 count)
{
    return count == 0 || memcmp(a, b, count * sizeof(SSquadOrder)) == 0;
}

bool Refuse(char* reason, u32 size, const char* text, u32 record)
{
    snprintf(reason, size, "%s (record %u)", text, record);
    return false;
}

u32 ReadU32(const u8* at)
{
    return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
}
} // namespace

static_assert(REPLAY_ORDERS == MAX_ORDERS_IN_SQUAD, "a record holds a squad's whole order list");

// The records' checks, one by one; false with the reason at the first that fails.
static bool CheckReplayRecords(const std::vector<SReplayRecord>& records,
                               const TReplayLimits& limits, char* reason, u32 reasonSize)
{
    for (u32 i = 0; i < records.size(); ++i)
    {
        const SReplayRecord& record = records[i];
        if (record.mSide >= DISPLAY_SIDES || record.mSlot >= DISPLAY_SLOTS)
        {
            return Refuse(reason, reasonSize, "a squad that is no slot of a side", i);
        }
        if (record.mOrderCount > REPLAY_ORDERS || record.mAggression > eAggressionAggressive ||
            record.mRunning > 1)
        {
            return Refuse(reason, reasonSize,
                          "an order count, aggression or running flag out of range", i);
        }
        for (u32 k = 0; k < record.mOrderCount; ++k)
        {
            const SSquadOrder& order = record.mOrders[k];
            if (order.mEndPoint.x < 0 || order.mEndPoint.x >= limits.tilesAcross ||
                order.mEndPoint.y < 0 || order.mEndPoint.y >= limits.tilesDown)
            {
                return Refuse(reason, reasonSize, "an order that ends outside the order tiles", i);
            }
            if (order.mAttack != 0 && (SquadDescSide(order.mTarget) >= DISPLAY_SIDES ||
                                       SquadDescIndex(order.mTarget) >= DISPLAY_SLOTS))
            {
                return Refuse(reason, reasonSize, "a target that is no slot of a side", i);
            }
        }
    }
    return true;
}

// The records are the file's bytes as they stand: the record's layout is the file's, and the
// machines the game runs on are little-endian.
bool ParseReplay(const u8* data, size_t size, const TReplayLimits& limits,
                 std::vector<SReplayRecord>* records, char* reason, u32 reasonSize)
{
    records->clear();
    if (size < REPLAY_COUNT_BYTES)
    {
        snprintf(reason, reasonSize, "the file is too short to hold its record count");
        return false;
    }
    const u32 count = ReadU32(data);
    if (count > MAX_REPLAY_RECORDS)
    {
        snprintf(reason, reasonSize, "%u records is more than %u", count, MAX_REPLAY_RECORDS);
        return false;
    }
    if (size != REPLAY_COUNT_BYTES + size_t(count) * sizeof(SReplayRecord))
    {
        snprintf(reason, reasonSize, "%zu bytes do not hold exactly %u records", size, count);
        return false;
    }
    records->resize(count);
    if (count > 0)
    {
        memcpy(records->data(), data + REPLAY_COUNT_BYTES, count * sizeof(SReplayRecord));
    }
    if (!CheckReplayRecords(*records, limits, reason, reasonSize))
    {
        records->clear();
        return false;
    }
    return true;
}

void CBattleDisplay::RecordReplay()
{
    if (mCombat == nullptr)
    {
        return;
    }
    for (u32 side = 0; side < DISPLAY_SIDES; ++side)
    {
        for (u32 index = 0; index < DISPLAY_SLOTS; ++index)
        {
            const SBattleDisplaySlot& slot = mSlots[side][index];
            if (slot.mInUse && slot.squad != nullptr)
            {
                RecordSquad(side, index, *slot.squad);
            }
        }
    }
}

// A change of the order list, the aggression or the running flag is recorded: the model repeats
// the battle only when it is given all three as they were.
void CBattleDisplay::RecordSquad(u32 side, u32 index, const CBattleSquad& squad)
{
    SReplayRecord& copy = mReplayCopies[side][index];
    const u32 n = squad.mOrderCount < REPLAY_ORDERS ? squad.mOrderCount : REPLAY_ORDERS;
    const u8 running = squad.mRunning ? 1 : 0;
    if (n == copy.mOrderCount && SameOrders(squad.mOrders, copy.mOrders, n) &&
        u8(squad.mAggression) == copy.mAggression && running == copy.mRunning)
    {
        return;
    }
    SReplayRecord record = {};
    record.mTick = mCombat->mTick;
    record.mSide = side;
    record.mSlot = index;
    record.mOrderCount = n;
    record.mAggression = u8(squad.mAggression);
    record.mRunning = running;
    for (u32 k = 0; k < n; ++k)
    {
        copy.mOrders[k] = squad.mOrders[k];
        record.mOrders[k] = squad.mOrders[k];
        if (record.mOrders[k].mAttack != 0)
        {
            CBattleSquad* target = mCombat->GetSquadFromRef(squad.mOrders[k].mTarget);
            record.mOrders[k].mTarget = target != nullptr ? GetSquadDescFromPointer(target) : 0;
        }
    }
    copy.mOrderCount = n;
    copy.mAggression = record.mAggression;
    copy.mRunning = running;
    mReplayRecords.push_back(record);
}

void CBattleDisplay::PlayReplay()
{
    if (mCombat == nullptr || mReplayCursor < 0)
    {
        return;
    }
    while (u32(mReplayCursor) < mReplayRecords.size() &&
           mReplayRecords[mReplayCursor].mTick == mCombat->mTick)
    {
        ApplyReplayRecord(mReplayRecords[mReplayCursor]);
        ++mReplayCursor;
    }
}

// A record the model made itself (a squad reaching a tile, a path started) finds the squad as it
// stands already. One that differs carries what the player did, and the model is given what the
// player's order gave it beside the orders: a new first order (the route given afresh) drops the
// old path as clearing the orders does, and an order added to a squad in melee breaks it off.
void CBattleDisplay::ApplyReplayRecord(const SReplayRecord& record)
{
    CBattleSquad* squad = mSlots[record.mSide][record.mSlot].squad;
    if (squad == nullptr)
    {
        return;
    }
    SSquadOrder orders[REPLAY_ORDERS];
    for (u32 k = 0; k < record.mOrderCount; ++k)
    {
        orders[k] = record.mOrders[k];
        if (orders[k].mAttack != 0)
        {
            const SBattleDisplaySlot* target = GetSlotFromDesc(orders[k].mTarget);
            orders[k].mTarget =
                target != nullptr ? mCombat->GetSquadRef(target->squad) : NO_SQUAD_REF;
        }
    }
    const u32 n = record.mOrderCount;
    const bool newRoute =
        n > 1 && (squad->mOrderCount <= 1 || !SameOrders(&orders[1], &squad->mOrders[1], 1));
    const bool added = n > squad->mOrderCount;
    if (newRoute)
    {
        squad->ClearOrders();
    }
    if ((newRoute || added) && squad->GetAttackerCount() > 0)
    {
        squad->BreakOffMelee();
    }
    for (u32 k = 0; k < n; ++k)
    {
        squad->mOrders[k] = orders[k];
    }
    squad->mOrderCount = n;
    squad->mAggression = record.mAggression;
    squad->mRunning = record.mRunning != 0;
}

void CBattleDisplay::SaveReplay()
{
    if (!mRecordingReplay || mBattleMap == nullptr || mReplayCursor != NO_REPLAY ||
        mReplayRecords.empty())
    {
        return;
    }
    char name[REPLAY_NAME_SIZE] = {};
    for (s32 n = 0; n < MAX_REPLAY_NUMBER; ++n)
    {
        snprintf(name, sizeof(name), REPLAY_NAME_FORMAT, mBattleMap->mName, n);
        FILE* existing = OpenKernelUserFile(name, "rb");
        if (existing == nullptr)
        {
            break;
        }
        fclose(existing);
    }
    FILE* file = OpenKernelUserFile(name, "wb");
    if (file == nullptr)
    {
        return;
    }
    const u32 count = u32(mReplayRecords.size());
    fwrite(&count, sizeof(count), 1, file);
    fwrite(mReplayRecords.data(), sizeof(SReplayRecord), count, file);
    fclose(file);
}

// The whole of a per-user file, at most limit bytes; false when it cannot be read or is larger.
static bool ReadUserFile(const char* name, size_t limit, std::vector<u8>* data)
{
    FILE* file = OpenKernelUserFile(name, "rb");
    if (file == nullptr)
    {
        return false;
    }
    data->clear();
    u8 buffer[4096];
    size_t got = 0;
    bool fits = true;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0 && fits)
    {
        fits = data->size() + got <= limit;
        data->insert(data->end(), buffer, buffer + (fits ? got : 0));
    }
    fclose(file);
    return fits;
}

// The refusal of a replay with its name, logged and handed to the caller.
static bool RefuseReplay(char* problem, u32 problemSize, const char* name, const char* reason)
{
    char text[REPLAY_PROBLEM_SIZE];
    snprintf(text, sizeof(text), "Replay \"%.260s\" %s", name, reason);
    LogWarning("%s", text);
    if (problem != nullptr && problemSize > 0)
    {
        snprintf(problem, problemSize, "%s", text);
    }
    return false;
}

bool CBattleDisplay::LoadReplay(const char* name, char* problem, u32 problemSize)
{
    mReplayRecords.clear();
    if (mBattleMap == nullptr || mCombat == nullptr || mPhase != eBattlePhaseDeploy)
    {
        return RefuseReplay(problem, problemSize, name, "not loaded: no battle is being deployed");
    }
    std::vector<u8> data;
    const size_t limit = REPLAY_COUNT_BYTES + size_t(MAX_REPLAY_RECORDS) * sizeof(SReplayRecord);
    if (!IsPlainFileName(name) || !ReadUserFile(name, limit, &data))
    {
        return RefuseReplay(problem, problemSize, name, "could not be read");
    }
    std::vector<SReplayRecord> records;
    char reason[128] = {};
    const TReplayLimits limits = {mBattleMap->GetOrderTileWidth(),
                                  mBattleMap->GetOrderTileHeight()};
    if (!ParseReplay(data.data(), data.size(), limits, &records, reason, sizeof(reason)) ||
        !ReplayFitsBattle(records, reason, sizeof(reason)))
    {
        char refusal[sizeof(reason) + 16];
        snprintf(refusal, sizeof(refusal), "refused: %s", reason);
        return RefuseReplay(problem, problemSize, name, refusal);
    }
    mReplayRecords = std::move(records);
    mReplayCursor = 0;
    // The squads the recording had on the map from its first tick stand where it had them; a
    // squad it never had there stays off the map.
    bool deployed[DISPLAY_SLOTS] = {};
    for (const SReplayRecord& record : mReplayRecords)
    {
        if (record.mTick == mCombat->mTick && record.mSide == mOwnSide)
        {
            deployed[record.mSlot] = true;
        }
    }
    for (u32 index = 0; index < DISPLAY_SLOTS; ++index)
    {
        if (mSlots[mOwnSide][index].mInUse)
        {
            ToggleDeploySquad(mOwnSide, index, true);
        }
    }
    PlayReplay();
    for (u32 index = 0; index < DISPLAY_SLOTS; ++index)
    {
        SBattleDisplaySlot& slot = mSlots[mOwnSide][index];
        if (deployed[index] && slot.squad != nullptr && !slot.mInUse)
        {
            slot.mTile = slot.squad->mOrders[0].mEndPoint;
            ToggleDeploySquad(mOwnSide, index, true);
        }
    }
    return true;
}

// Every squad a record names, and every target of its attacks, is a squad of this battle.
bool CBattleDisplay::ReplayFitsBattle(const std::vector<SReplayRecord>& records, char* reason,
                                      u32 reasonSize) const
{
    for (u32 i = 0; i < records.size(); ++i)
    {
        const SReplayRecord& record = records[i];
        if (mSlots[record.mSide][record.mSlot].squad == nullptr)
        {
            return Refuse(reason, reasonSize, "a squad this battle does not have", i);
        }
        for (u32 k = 0; k < record.mOrderCount; ++k)
        {
            const SSquadOrder& order = record.mOrders[k];
            if (order.mAttack != 0 &&
                mSlots[SquadDescSide(order.mTarget)][SquadDescIndex(order.mTarget)].squad ==
                    nullptr)
            {
                return Refuse(reason, reasonSize, "a target this battle does not have", i);
            }
        }
    }
    return true;
}
