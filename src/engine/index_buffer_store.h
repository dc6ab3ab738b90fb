// Index ranges in managed index buffers. CVDevice::AllocIB makes a new store for every request,
// sized for it (at least MIN_INDEX_STORE_INDICES unless the exact-size flag is given), and hands
// out a TIndexRange handle of it.
//
// A store lays its blocks end to end from index 0, and a block keeps its size for ever: a freed
// block is given to the smallest later request it holds (the first of equal ones), otherwise a
// new block is appended after the last while the buffer has room. Locking is counted as in the
// vertex stores: the buffer is locked with the first range and unlocked with the last.
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

class CVDevice;
class CVIndexBufferStore;

// Store flags.
constexpr u32 INDEX_FLAG_16BIT = 1;
constexpr u32 INDEX_FLAG_32BIT = 2;
constexpr u32 INDEX_FLAG_EXACT_SIZE = 8;

// The smallest store made without the exact-size flag.
constexpr u32 MIN_INDEX_STORE_INDICES = 4096;
// Blocks the block array grows by.
constexpr u32 INDEX_BLOCK_STEP = 16;

// The handle of an index range.
struct TIndexRange
{
    CVIndexBufferStore* mStore;
    u32 mStart;
    u32 mCount;
    u8 mLocked;

    void Lock();
    void Unlock();
    // Writes index i of the range; the range must be locked.
    void SetIndex(u32 i, u32 value);
};

struct TIndexBlock
{
    u32 mCount;
    u32 mStart;
    TIndexRange* mOwner; // null while the block is free
};

class CVIndexBufferStore
{
public:
    // Flags with neither width become 16-bit; both widths at once is a fatal error.
    CVIndexBufferStore(u32 flags, CVDevice* device, u32 indexCount);
    ~CVIndexBufferStore();
    CVIndexBufferStore(const CVIndexBufferStore&) = delete;
    CVIndexBufferStore& operator=(const CVIndexBufferStore&) = delete;

    // A range of count indices, or null when the flags differ from the store's or it is full.
    TIndexRange* Alloc(u32 flags, u32 count);
    // Frees the range's block (unlocking the range first); a range of another store is ignored.
    void Free(TIndexRange* range);
    void SetIndex(u32 index, u32 value);

    // Counted locking of the whole buffer for one range.
    void LockRange(TIndexRange* range);
    void UnlockRange(TIndexRange* range);

    IDirect3DIndexBuffer9* mIndexBuffer;
    u32 mCapacity;
    TIndexBlock* mBlocks;
    u32 mBlockCount;
    u32 mBlockCapacity;
    CVDevice* mDevice;
    u8* mLockedBase;
    u32 mLockCount;
    u32 mFlags;
};

// The range calls as the engine names them.
class CVIndexRange
{
public:
    static void Lock(TIndexRange* range) { range->Lock(); }
    static void Unlock(TIndexRange* range) { range->Unlock(); }
    static void SetIndex(TIndexRange* range, u32 i, u32 value) { range->SetIndex(i, value); }
};
