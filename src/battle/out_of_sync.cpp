// The combat object's out-of-sync checks: the seed reports and snapshot images of one tick
// paired up and compared, and the first difference logged and told once.
#include "battle/combat.h"

#include "battle/battle_squad.h"
#include "battle/combat_state_fields.h"
#include "battle/out_of_sync.h"
#include "kernel/report.h"

#include <cstring>

// Pairs the two reports made for a tick, whichever comes first: the first is stored, the second is
// compared with it and the stored one dropped. Seeds and squad images wait in separate lists but
// share mOutOfSync, so the first difference of either kind ends both checks. WriteSnapshotSquad
// builds the squad records of an image, and the logging helpers turn a differing byte back into
// side, slot and man.
TOutOfSyncHook gOutOfSyncHook = nullptr;

namespace
{
// Writes words into one area of a squad record; the area's size is its limit.
class CSnapshotWriter : public CStateSink
{
public:
    CSnapshotWriter(u8* area, u32 words) : mArea(area), mWords(words), mCount(0) {}
    void Add(u32 value) override
    {
        // Each area has a fixed number of words, so a field added to the state walk needs its
        // SNAPSHOT_ count raised, or it trips here.
        VASSERT(mCount < mWords);
        memcpy(mArea + 4 * mCount++, &value, sizeof(value));
    }

private:
    u8* mArea;
    u32 mWords;
    u32 mCount;
};

void TellOutOfSync(const char* text)
{
    if (gOutOfSyncHook != nullptr)
    {
        gOutOfSyncHook(text);
    }
}

// The squad, and within it the man, a byte of an image lies in.
void LogDifferenceAt(const u8* image, u32 offset)
{
    // Byte 309973, for example, is in record 21 (14664 bytes each), so Squad[1][1] @ 2029; less
    // the men's offset of 1864 that leaves 165, byte 5 of man 1. The tick behind the last record
    // gives 40 and is not logged.
    const u32 squads = SNAPSHOT_SIDES * SNAPSHOT_SLOTS;
    const u32 squad = offset / SNAPSHOT_SQUAD_BYTES;
    if (squad >= squads)
    {
        return;
    }
    const u32 within = offset % SNAPSHOT_SQUAD_BYTES;
    DebugPrint("Squad[%u][%u] @ %u", squad / SNAPSHOT_SLOTS, squad % SNAPSHOT_SLOTS, within);
    u32 men = 0;
    memcpy(&men, image + squad * SNAPSHOT_SQUAD_BYTES + 4 * SNAPSHOT_MEN_COUNT_WORD, sizeof(men));
    if (within >= SNAPSHOT_MEN_OFFSET)
    {
        const u32 man = (within - SNAPSHOT_MEN_OFFSET) / SNAPSHOT_MAN_BYTES;
        if (man < men && man < SNAPSHOT_MEN)
        {
            DebugPrint("Unit %u @ %u", man, (within - SNAPSHOT_MEN_OFFSET) % SNAPSHOT_MAN_BYTES);
        }
    }
}

void LogDifferences(const u8* reported, const u8* stored)
{
    u32 logged = 0;
    for (u32 i = 0; i < SNAPSHOT_IMAGE_SIZE && logged < SNAPSHOT_LOGGED_BYTES; ++i)
    {
        if (reported[i] != stored[i])
        {
            DebugPrint("Bytes: %d = %d @ %u", reported[i], stored[i], i);
            LogDifferenceAt(reported, i);
            ++logged;
        }
    }
}
} // namespace

void WriteSnapshotSquad(const CCombat& combat, const CBattleSquad* squad, u8* record)
{
    // Unfilled words must be zero, since images are compared as raw bytes.
    memset(record, 0, SNAPSHOT_SQUAD_BYTES);
    if (squad == nullptr)
    {
        return;
    }
    u8* area = record;
    CSnapshotWriter head(area, SNAPSHOT_SQUAD_WORDS);
    // The men count has to stay first: LogDifferenceAt reads it back from word
    // SNAPSHOT_MEN_COUNT_WORD.
    head.Add(squad->mNumUnits);
    AddSquadFields(head, combat, *squad);
    area += 4 * SNAPSHOT_SQUAD_WORDS;
    CSnapshotWriter orders(area, SNAPSHOT_ORDER_WORDS + SNAPSHOT_PATH_WORDS);
    AddOrderFields(orders, *squad);
    area += 4 * (SNAPSHOT_ORDER_WORDS + SNAPSHOT_PATH_WORDS);
    CSnapshotWriter places(area, SNAPSHOT_SLOT_ORDER_WORDS);
    for (u32 i = 0; i < squad->mNumUnits; ++i)
    {
        places.Add(squad->mSlotOrder[i]);
    }
    // Men start at a fixed offset, whatever the areas before them used, so man i has the same
    // place in both images.
    for (u32 i = 0; i < squad->mNumUnits && i < SNAPSHOT_MEN; ++i)
    {
        CSnapshotWriter man(record + SNAPSHOT_MEN_OFFSET + i * SNAPSHOT_MAN_BYTES,
                            SNAPSHOT_MAN_WORDS);
        AddManFields(man, combat, squad->mUnits[i], false);
    }
}

u32 SnapshotImageTick(const u8* image)
{
    u32 tick = 0;
    memcpy(&tick, image + SNAPSHOT_IMAGE_SIZE - sizeof(tick), sizeof(tick));
    return tick;
}

void CCombat::CheckSyncSeed(u32 tick, u32 seed)
{
    if (mOutOfSync)
    {
        return;
    }
    for (u32 i = 0; i < mSyncSeeds.NumElements(); ++i)
    {
        if (mSyncSeeds[i].tick == tick)
        {
            if (mSyncSeeds[i].seed != seed)
            {
                DebugPrint("Tick: %u, OOS found", tick);
                // Set before the hook is called; from then on both checks return at once and store
                // nothing.
                mOutOfSync = 1;
                TellOutOfSync(OUT_OF_SYNC_TEXT);
            }
            mSyncSeeds.RemoveAt(i);
            return;
        }
    }
    mSyncSeeds.Add({tick, seed});
}

void CCombat::CheckSyncSquadData(u32 tick, const u8* image)
{
    if (mOutOfSync)
    {
        return;
    }
    for (auto stored = mSyncSnapshots.begin(); stored != mSyncSnapshots.end(); ++stored)
    {
        if (SnapshotImageTick(stored->get()) != tick)
        {
            continue;
        }
        if (memcmp(stored->get(), image, SNAPSHOT_IMAGE_SIZE) != 0)
        {
            DebugPrint("Tick: %u, OOS found in squad data", tick);
            mOutOfSync = 1;
            TellOutOfSync(OUT_OF_SYNC_SQUAD_TEXT);
            // Needs the stored image, so it runs before the erase below frees it.
            LogDifferences(image, stored->get());
        }
        mSyncSnapshots.erase(stored);
        return;
    }
    // The image has to outlast this call until its partner arrives, hence a copy of its own.
    std::unique_ptr<u8[]> copy(new u8[SNAPSHOT_IMAGE_SIZE]);
    memcpy(copy.get(), image, SNAPSHOT_IMAGE_SIZE);
    mSyncSnapshots.push_back(std::move(copy));
}
