// The index-buffer store: blocks laid end to end, reused by best fit, and counted range locks.
#include "engine/index_buffer_store.h"

#include "engine/device.h"
#include "kernel/report.h"

#include <cstdlib>

namespace
{
// Neither width means 16-bit; both is a fatal error.
u32 NormaliseIndexFlags(u32 flags)
{
    // Other bits pass through, so 8 (exact size alone) becomes 9.
    if ((flags & (INDEX_FLAG_16BIT | INDEX_FLAG_32BIT)) == 0)
    {
        flags |= INDEX_FLAG_16BIT;
    }
    if ((flags & INDEX_FLAG_16BIT) && (flags & INDEX_FLAG_32BIT))
    {
        FatalError("Conflicting Index Buffer Formats");
    }
    return flags;
}

u32 IndexSize(u32 flags)
{
    return (flags & INDEX_FLAG_32BIT) ? 4 : 2;
}
} // namespace

CVIndexBufferStore::CVIndexBufferStore(u32 flags, CVDevice* device, u32 indexCount)
    : mIndexBuffer(nullptr), mCapacity(0), mBlocks(nullptr), mBlockCount(0), mBlockCapacity(0),
      mDevice(device), mLockedBase(nullptr), mLockCount(0), mFlags(NormaliseIndexFlags(flags))
{
    // The body works from mFlags, which already has a width, and not from the raw argument. A
    // 16-bit request for 300 indices without the exact-size flag makes a store of 4096 indices, or
    // 8192 bytes.
    mCapacity = indexCount;
    if (!(mFlags & INDEX_FLAG_EXACT_SIZE) && mCapacity < MIN_INDEX_STORE_INDICES)
    {
        mCapacity = MIN_INDEX_STORE_INDICES;
    }
    D3DFORMAT format = (mFlags & INDEX_FLAG_32BIT) ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    device->mD3DDevice->CreateIndexBuffer(mCapacity * IndexSize(mFlags), 0, format, D3DPOOL_MANAGED,
                                          &mIndexBuffer, nullptr);
}

// The store owns the handles it gave out: ranges still allocated are deleted here, and their
// pointers must not be used afterwards.
CVIndexBufferStore::~CVIndexBufferStore()
{
    for (u32 i = 0; i < mBlockCount; ++i)
    {
        delete mBlocks[i].mOwner;
    }
    free(mBlocks);
    if (mIndexBuffer)
    {
        mIndexBuffer->Release();
    }
}

TIndexRange* CVIndexBufferStore::Alloc(u32 flags, u32 count)
{
    // Both sides are compared in normalised form, so a request with flags 0 matches a store made
    // as 16-bit. The exact-size bit has to match too.
    if (NormaliseIndexFlags(flags) != mFlags || count > mCapacity)
    {
        return nullptr;
    }
    TIndexBlock* best = nullptr;
    u32 used = 0;
    for (u32 i = 0; i < mBlockCount; ++i)
    {
        TIndexBlock& block = mBlocks[i];
        // Free blocks count as well: blocks lie end to end, so the sum of all sizes is where the
        // next one would start.
        used += block.mCount;
        if (block.mOwner == nullptr && block.mCount >= count &&
            (best == nullptr || block.mCount < best->mCount))
        {
            best = &block;
        }
    }
    if (best)
    {
        // The range gets the requested count while the block keeps its own. A free block of 600
        // given to a request for 200 stays 600 long, and its other 400 indices lie idle until it
        // is freed.
        best->mOwner = new TIndexRange{this, best->mStart, count, 0};
        return best->mOwner;
    }
    if (used + count > mCapacity)
    {
        return nullptr;
    }
    if (mBlockCount == mBlockCapacity)
    {
        u32 capacity = mBlockCapacity + INDEX_BLOCK_STEP;
        void* grown = ReallocLocked(mBlocks, capacity * sizeof(TIndexBlock));
        // mBlocks and its capacity change only after the growth has succeeded, and the range is
        // created later still, so a failure here leaves the store as it was.
        if (grown == nullptr)
        {
            return nullptr;
        }
        mBlocks = static_cast<TIndexBlock*>(grown);
        mBlockCapacity = capacity;
    }
    TIndexRange* range = new TIndexRange{this, used, count, 0};
    mBlocks[mBlockCount++] = TIndexBlock{count, used, range};
    return range;
}

void CVIndexBufferStore::Free(TIndexRange* range)
{
    for (u32 i = 0; i < mBlockCount; ++i)
    {
        if (mBlocks[i].mOwner == range)
        {
            // Unlocking comes before the delete because it reads the range, and because a range
            // lost while locked would keep the store's lock count above zero.
            range->Unlock();
            delete range;
            mBlocks[i].mOwner = nullptr;
            return;
        }
    }
}

void CVIndexBufferStore::LockRange(TIndexRange* range)
{
    VASSERT(mIndexBuffer);
    // Only the first lock reaches Direct3D, and it maps the whole buffer (offset and size 0).
    // Later ranges share that base pointer.
    if (mLockCount == 0)
    {
        void* base = nullptr;
        mIndexBuffer->Lock(0, 0, &base, 0);
        mLockedBase = static_cast<u8*>(base);
    }
    ++mLockCount;
    range->mLocked = 1;
}

void CVIndexBufferStore::UnlockRange(TIndexRange* range)
{
    if (mLockCount > 0)
    {
        --mLockCount;
    }
    // With two ranges locked, the first unlock takes the count to 1 and the pointer stays valid
    // for the other; the second takes it to 0 and unmaps the buffer.
    if (mLockCount == 0 && mLockedBase)
    {
        mIndexBuffer->Unlock();
        mLockedBase = nullptr;
    }
    range->mLocked = 0;
}

void CVIndexBufferStore::SetIndex(u32 index, u32 value)
{
    VASSERT(mLockedBase);
    VASSERT(index < mCapacity);
    if (mFlags & INDEX_FLAG_16BIT)
    {
        // Only the low 16 bits are stored, so values have to stay below 65536.
        reinterpret_cast<u16*>(mLockedBase)[index] = static_cast<u16>(value);
    }
    else if (mFlags & INDEX_FLAG_32BIT)
    {
        reinterpret_cast<u32*>(mLockedBase)[index] = value;
    }
    else
    {
        FatalError("Invalid Index buffer format");
    }
}

void TIndexRange::Lock()
{
    // The flag makes repeated locks of one range count once, which keeps the store's count equal
    // to the number of locked ranges.
    if (!mLocked)
    {
        mStore->LockRange(this);
    }
}

void TIndexRange::Unlock()
{
    if (mLocked)
    {
        mStore->UnlockRange(this);
    }
}

void TIndexRange::SetIndex(u32 i, u32 value)
{
    VASSERT(mLocked && "IndexBuffer not locked");
    // The index is moved from range to buffer: i = 5 in a range starting at 300 writes index 305.
    // Keep i below mCount, or the write lands outside the range.
    mStore->SetIndex(mStart + i, value);
}
