// The vertex- and index-buffer stores on the null adapter: store sizes, best-fit allocation with
// unmerged free spans, flags that must match, block reuse, and locks counted per store.
#include "common/test_support.h"
#include "engine/index_buffer_store.h"
#include "engine/vertex_buffer_store.h"
#include "null_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using test::NullDevice;

// The position and the normal take 12 bytes each and the one pair of texture coordinates 8, so a
// vertex has 32 bytes. The draw test checks this number as the stream's stride.
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class BufferStoreTest : public ::testing::Test
{
protected:
    // Googletest builds a new fixture for each test, so the device and its store lists start
    // afresh, and the store counts and indices expected below hold whatever ran before.
    void SetUp() override { mDevice.Create(); }

    NullDevice mDevice;
};

// Copies the free spans in the order in which the store keeps them. The order matters because
// among equal spans the first in the list is taken.
std::vector<TSpan> Spans(const CVVertexBufferStore* store)
{
    return std::vector<TSpan>(store->mFreeSpans.mArray,
                              store->mFreeSpans.mArray + store->mFreeSpans.NumElements());
}

// Compares start, count and position in the list, so a test that expects the right spans in
// another order fails.
void ExpectSpans(const CVVertexBufferStore* store, std::vector<TSpan> want)
{
    std::vector<TSpan> got = Spans(store);
    // The sizes are settled first because the loop indexes both vectors. A fatal assertion leaves
    // only this helper, and the calling test goes on after it.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(got[i].mStart, want[i].mStart) << "span " << i;
        EXPECT_EQ(got[i].mCount, want[i].mCount) << "span " << i;
    }
}

// A small request gets a store of 2048 vertices, and a larger one gets a store of exactly its own
// size.
TEST_F(BufferStoreTest, VertexStoreSizes)
{
    // Each case has to open a new store. After the first request 2038 vertices are free, too few
    // for 2048; the second store is filled completely, and neither has room for 5000.
    struct
    {
        u32 request;
        u32 capacity;
    } const cases[] = {{10, 2048}, {2048, 2048}, {5000, 5000}};
    for (const auto& c : cases)
    {
        TVertexRange* range = mDevice->AllocVB(D3DFVF_XYZ | D3DFVF_DIFFUSE, c.request);
        ASSERT_NE(range, nullptr);
        CVVertexBufferStore* store = range->mStore;
        EXPECT_EQ(store->mCapacity, c.capacity);
        // Twelve bytes of position and four of diffuse colour make 16, so the first buffer has
        // 2048 * 16 = 32768 bytes.
        EXPECT_EQ(store->mStride, 16u);
        D3DVERTEXBUFFER_DESC desc = {};
        store->mVertexBuffer->GetDesc(&desc);
        EXPECT_EQ(desc.Size, c.capacity * 16);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Usage, 0u);
        EXPECT_EQ(range->mStart, 0u);
        EXPECT_EQ(range->mCount, c.request);
        EXPECT_TRUE(range->mNeedsRefill);
        EXPECT_FALSE(range->mLocked);
    }
    EXPECT_EQ(mDevice->mVertexBufferStores.NumElements(), 3u);
}

TEST_F(BufferStoreTest, BestFitTakesTheSmallestSpanAndSplitsIt)
{
    // The four ranges are cut one after another from the store's single span: a at 0, b at 100, c
    // at 140 and d at 300. The remainder starts at 320 and has 2048 - 320 = 1728 vertices.
    TVertexRange* a = mDevice->AllocVB(FVF, 100);
    TVertexRange* b = mDevice->AllocVB(FVF, 40);
    TVertexRange* c = mDevice->AllocVB(FVF, 160);
    TVertexRange* d = mDevice->AllocVB(FVF, 20);
    CVVertexBufferStore* store = a->mStore;
    ASSERT_EQ(d->mStore, store);
    EXPECT_EQ(d->mStart, 300u);
    mDevice->FreeVB(b);
    mDevice->FreeVB(d);
    // Freed spans are added at the end of the list in the order of the calls, after the remainder,
    // and are not sorted by their start.
    ExpectSpans(store, {{320, 1728}, {100, 40}, {300, 20}});
    EXPECT_EQ(store->mRanges.NumElements(), 2u);

    // The span of 20 fits exactly and leaves the list. The request for 30 below then finds 1728
    // and 40, takes the front of the smaller one and leaves 10 vertices at 130.
    TVertexRange* exact = mDevice->AllocVB(FVF, 20);
    EXPECT_EQ(exact->mStart, 300u);
    ExpectSpans(store, {{320, 1728}, {100, 40}});
    TVertexRange* part = mDevice->AllocVB(FVF, 30);
    EXPECT_EQ(part->mStart, 100u);
    ExpectSpans(store, {{320, 1728}, {130, 10}});
    EXPECT_EQ(store->mRanges.NumElements(), 4u);
    // Live ranges keep the order of their allocation. Freeing b and d closed the gaps, so c moved
    // up to index 1 and the new ranges follow it.
    EXPECT_EQ(store->mRanges[0], a);
    EXPECT_EQ(store->mRanges[1], c);
    EXPECT_EQ(store->mRanges[2], exact);
}

TEST_F(BufferStoreTest, EqualSpansGoToTheFirstInTheList)
{
    // The four requests add up to 50 + 10 + 50 + 1938 = 2048 and leave no remainder, so the two
    // freed spans of 50 are the only candidates.
    CVVertexBufferStore store(2048, FVF);
    TVertexRange* first = store.Alloc(50);
    store.Alloc(10);
    TVertexRange* second = store.Alloc(50);
    store.Alloc(1938);
    // The range at 60 is freed first and so stands first in the list. A choice by the lowest start
    // would take 0 instead of 60, which tells the two rules apart.
    store.Free(second);
    store.Free(first);
    TVertexRange* taken = store.Alloc(50);
    EXPECT_EQ(taken->mStart, 60u);
    ExpectSpans(&store, {{0, 50}});
    EXPECT_EQ(store.Alloc(51), nullptr);
}

TEST_F(BufferStoreTest, AdjacentFreedSpansAreNotMerged)
{
    // Two halves fill the store. After both are freed all 2048 vertices are free, yet the largest
    // single span has 1024, so a request for 2048 needs a second store.
    TVertexRange* left = mDevice->AllocVB(FVF, 1024);
    TVertexRange* right = mDevice->AllocVB(FVF, 1024);
    CVVertexBufferStore* store = left->mStore;
    ASSERT_EQ(right->mStore, store);
    mDevice->FreeVB(left);
    mDevice->FreeVB(right);
    ExpectSpans(store, {{0, 1024}, {1024, 1024}});
    EXPECT_EQ(store->Alloc(2048), nullptr);
    TVertexRange* whole = mDevice->AllocVB(FVF, 2048);
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(whole->mStore, store);
    EXPECT_EQ(mDevice->mVertexBufferStores.NumElements(), 2u);
    // Another FVF never shares a store.
    TVertexRange* other = mDevice->AllocVB(D3DFVF_XYZ, 10);
    EXPECT_NE(other->mStore, store);
    EXPECT_EQ(mDevice->mVertexBufferStores.NumElements(), 3u);
}

TEST_F(BufferStoreTest, AStoreWithoutABufferRefusesAndIsSkipped)
{
    // Makes the next creation fail, and only that one. The store whose buffer could not be made
    // stays in the device's list with no capacity and no free spans, and the second request passes
    // over it and gets a new store at index 1.
    D3D9FailCreations(mDevice.D3D(), 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(mDevice->AllocVB(FVF, 10), nullptr);
    EXPECT_TRUE(mDevice.Log().Has("WARNING: Failed to allocate VB buffer space!\n"));
    ASSERT_EQ(mDevice->mVertexBufferStores.NumElements(), 1u);
    EXPECT_EQ(mDevice->mVertexBufferStores[0]->mCapacity, 0u);
    EXPECT_EQ(mDevice->mVertexBufferStores[0]->mFreeSpans.NumElements(), 0u);
    TVertexRange* range = mDevice->AllocVB(FVF, 10);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->mStore, mDevice->mVertexBufferStores[1]);
}

TEST_F(BufferStoreTest, VertexLocksAreCountedPerStore)
{
    TVertexRange* a = mDevice->AllocVB(FVF, 10);
    TVertexRange* b = mDevice->AllocVB(FVF, 20);
    CVVertexBufferStore* store = a->mStore;
    IDirect3DVertexBuffer9* buffer = store->mVertexBuffer;
    // Both ranges share one locked buffer: the first lock maps it and the second only raises the
    // count. The pointers differ by the 10 vertices of a, which is 10 * 32 = 320 bytes.
    u8* first = static_cast<u8*>(CVVertexRange::Lock(a));
    u8* second = static_cast<u8*>(CVVertexRange::Lock(b));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(store->mStride * 10));
    EXPECT_EQ(D3D9GetLockInfo(buffer).lockCount, 1u);
    EXPECT_EQ(store->mLockCount, 2u);

    // A repeated lock warns and returns the same pointer but is not counted, so a single unlock of
    // this range still balances it.
    EXPECT_EQ(CVVertexRange::Lock(a), first);
    EXPECT_TRUE(mDevice.Log().Has("WARNING: Locking a VB which is already locked...\n"));
    EXPECT_EQ(store->mLockCount, 2u);

    // The buffer stays locked until its last locked range is released. The extra unlock of b
    // afterwards must only warn and leave the buffer's state alone.
    CVVertexRange::Unlock(a);
    EXPECT_TRUE(D3D9GetLockInfo(buffer).locked);
    CVVertexRange::Unlock(b);
    EXPECT_FALSE(D3D9GetLockInfo(buffer).locked);
    EXPECT_EQ(store->mLockedBase, nullptr);
    CVVertexRange::Unlock(b);
    EXPECT_TRUE(mDevice.Log().Has("WARNING: Unlocking a VB which has not been locked...\n"));
    EXPECT_EQ(D3D9GetLockInfo(buffer).lockCount, 1u);
}

// A request with neither width flag gets 16-bit indices, and the exact-size flag turns off the
// rounding up to 4096.
TEST_F(BufferStoreTest, IndexStoreFlagsAndSizes)
{
    struct
    {
        u32 flags;
        u32 count;
        u32 capacity;
        u32 storeFlags;
        D3DFORMAT format;
    } const cases[] = {
        {0, 100, 4096, INDEX_FLAG_16BIT, D3DFMT_INDEX16},
        {INDEX_FLAG_EXACT_SIZE, 100, 100, INDEX_FLAG_16BIT | INDEX_FLAG_EXACT_SIZE, D3DFMT_INDEX16},
        {INDEX_FLAG_32BIT, 5000, 5000, INDEX_FLAG_32BIT, D3DFMT_INDEX32},
    };
    for (const auto& c : cases)
    {
        TIndexRange* range = mDevice->AllocIB(c.flags, c.count);
        ASSERT_NE(range, nullptr);
        CVIndexBufferStore* store = range->mStore;
        EXPECT_EQ(store->mCapacity, c.capacity);
        EXPECT_EQ(store->mFlags, c.storeFlags);
        D3DINDEXBUFFER_DESC desc = {};
        store->mIndexBuffer->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Size, c.capacity * (c.format == D3DFMT_INDEX32 ? 4 : 2));
    }
    // Every request makes a store of its own (the device's quad indices hold the first).
    EXPECT_EQ(mDevice->mIndexBufferStores.NumElements(), 4u);

    // A store made with flags 0 counts as a 16-bit one. The first two requests fail although there
    // is room, because their flags differ from the store's; the third has matching flags but too
    // many indices.
    CVIndexBufferStore store(0, mDevice.operator->(), 100);
    EXPECT_EQ(store.Alloc(INDEX_FLAG_16BIT | INDEX_FLAG_EXACT_SIZE, 10), nullptr);
    EXPECT_EQ(store.Alloc(INDEX_FLAG_32BIT, 10), nullptr);
    EXPECT_EQ(store.Alloc(0, 5000), nullptr);
    EXPECT_NE(store.Alloc(0, 10), nullptr);
}

TEST_F(BufferStoreTest, IndexBlocksKeepTheirSizeAndAreReusedByBestFit)
{
    // Blocks are laid out from the front: a at 0, b at 100 and c at 150, so the unused part starts
    // at 180.
    CVIndexBufferStore store(INDEX_FLAG_16BIT, mDevice.operator->(), 4096);
    TIndexRange* a = store.Alloc(1, 100);
    TIndexRange* b = store.Alloc(1, 50);
    TIndexRange* c = store.Alloc(1, 30);
    EXPECT_EQ(b->mStart, 100u);
    EXPECT_EQ(c->mStart, 150u);
    store.Free(a);
    store.Free(b);
    // Of the free blocks of 100 and 50 the smaller one that fits is taken. It is not split: the
    // range reports 40 indices while the block stays at 50, so the 10 left over cannot be used
    // until the block is free again.
    TIndexRange* small = store.Alloc(1, 40);
    EXPECT_EQ(small->mStart, 100u);
    EXPECT_EQ(small->mCount, 40u);
    EXPECT_EQ(store.mBlocks[1].mCount, 50u);
    EXPECT_EQ(store.mBlocks[1].mOwner, small);
    TIndexRange* large = store.Alloc(1, 60);
    EXPECT_EQ(large->mStart, 0u);
    // Nothing free is large enough, and a new block would pass the end.
    EXPECT_EQ(store.Alloc(1, 3917), nullptr);
    // The 4096 - 180 = 3916 indices left at the end fit exactly, where 3917 did not. Reused blocks
    // add no entry, so this is the fourth block after those of a, b and c.
    TIndexRange* last = store.Alloc(1, 3916);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mStart, 180u);
    EXPECT_EQ(store.mBlockCount, 4u);
    // A range of another store is not touched.
    TIndexRange stranger = {&store, 0, 1, 0};
    // The range names this store and start 0, where a block does exist, but a block is found by
    // the address of its owner, so nothing is freed.
    store.Free(&stranger);
    EXPECT_EQ(store.mBlocks[0].mOwner, large);
}

TEST_F(BufferStoreTest, ManyBlocksGrowTheBlockArray)
{
    CVIndexBufferStore store(INDEX_FLAG_16BIT, mDevice.operator->(), 4096);
    // With no range freed in between, each request needs a new block. The capacity ends at exactly
    // three steps, where doubling from one step would end at four.
    for (u32 i = 0; i < 3 * INDEX_BLOCK_STEP; ++i)
    {
        TIndexRange* range = store.Alloc(1, 10);
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->mStart, 10 * i);
    }
    EXPECT_EQ(store.mBlockCapacity, 3 * INDEX_BLOCK_STEP);
}

TEST_F(BufferStoreTest, IndexLocksAreCountedAndWritesUseTheStoreWidth)
{
    TIndexRange* wide = mDevice->AllocIB(INDEX_FLAG_32BIT, 8);
    CVIndexBufferStore* store = wide->mStore;
    // The second range comes from the same store and starts at index 8, so its index 0 is element
    // 8 of the locked buffer. The value 70000 does not fit in 16 bits and would be cut off by a
    // narrower write.
    TIndexRange* next = store->Alloc(INDEX_FLAG_32BIT, 8);
    CVIndexRange::Lock(wide);
    CVIndexRange::Lock(next);
    CVIndexRange::Lock(next);
    EXPECT_EQ(store->mLockCount, 2u);
    EXPECT_EQ(D3D9GetLockInfo(store->mIndexBuffer).lockCount, 1u);
    CVIndexRange::SetIndex(wide, 1, 0x12345678);
    CVIndexRange::SetIndex(next, 0, 70000);
    // The written values are read through the locked base while both locks are held, since the
    // pointer becomes null with the last unlock.
    const u32* indices = reinterpret_cast<const u32*>(store->mLockedBase);
    EXPECT_EQ(indices[1], 0x12345678u);
    EXPECT_EQ(indices[8], 70000u);
    CVIndexRange::Unlock(wide);
    EXPECT_TRUE(D3D9GetLockInfo(store->mIndexBuffer).locked);
    // Freeing a locked range unlocks it first.
    store->Free(next);
    EXPECT_FALSE(D3D9GetLockInfo(store->mIndexBuffer).locked);
    EXPECT_EQ(store->mLockCount, 0u);
    EXPECT_EQ(store->mLockedBase, nullptr);
}

TEST_F(BufferStoreTest, DrawIndexedDrawsTheRangeWithItsStoreFormat)
{
    TVertexRange* range = mDevice->AllocVB(FVF, 40);
    TIndexRange* indices = mDevice->AllocIB(0, 6);
    mDevice.D3D()->SetIndices(indices->mStore->mIndexBuffer);
    mDevice.D3D()->BeginScene();
    // The counters run on for the life of the device, so the test compares the change across one
    // call. Six indices make the two triangles.
    TD3D9Counters before = D3D9GetCounters(mDevice.D3D());
    mDevice->DrawIndexed(range, 4, 4, 0, 2);
    TD3D9Counters after = D3D9GetCounters(mDevice.D3D());
    EXPECT_EQ(after.drawCalls, before.drawCalls + 1);
    EXPECT_EQ(after.primitives, before.primitives + 2);
    IDirect3DVertexBuffer9* stream = nullptr;
    // The offset starts at 1 so that the expected 0 can only come from the call. GetStreamSource
    // adds a reference to the buffer, which the Release below gives back.
    UINT offset = 1, stride = 0;
    mDevice.D3D()->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, range->mVertexBuffer);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 32u);
    stream->Release();
    DWORD fvf = 0;
    mDevice.D3D()->GetFVF(&fvf);
    EXPECT_EQ(fvf, FVF);
    EXPECT_FALSE(mDevice.Log().Has("Failed D3D call"));

    // Without indices the draw is refused, and the failure is logged with its result.
    mDevice.D3D()->SetIndices(nullptr);
    mDevice->DrawIndexed(range, 0, 4, 0, 2);
    EXPECT_TRUE(mDevice.Log().Has("Failed D3D call: 8876086C"));
    mDevice.D3D()->EndScene();
}

using BufferStoreDeathTest = BufferStoreTest;

TEST_F(BufferStoreDeathTest, IndexStoreFailures)
{
    // The statement of a death test runs in a child process, so the abort leaves this process and
    // its device usable for the steps that follow.
    EXPECT_DEATH(mDevice->AllocIB(INDEX_FLAG_16BIT | INDEX_FLAG_32BIT, 10),
                 "Conflicting Index Buffer Formats");
    TIndexRange* range = mDevice->AllocIB(0, 10);
    EXPECT_DEATH(CVIndexRange::SetIndex(range, 0, 1),
                 test::LiteralRegex("ERROR\nmLocked && \"IndexBuffer not locked\"\n"));
    CVIndexBufferStore* store = range->mStore;
    // Calling the store directly goes past the range's own check of its lock flag and reaches the
    // store's check of the mapped pointer.
    EXPECT_DEATH(store->SetIndex(0, 1), "ERROR\nmLockedBase\n");
    IDirect3DIndexBuffer9* buffer = store->mIndexBuffer;
    // The pointer is taken away only to reach the assertion in Lock, and is put back so that the
    // store holds its buffer again when the fixture is torn down.
    store->mIndexBuffer = nullptr;
    EXPECT_DEATH(CVIndexRange::Lock(range), "ERROR\nmIndexBuffer\n");
    store->mIndexBuffer = buffer;
}
} // namespace

namespace
{
// It uses a plain TEST because the fixture would create the device. The first assertion makes sure
// that no earlier test has left one behind, or the constructor would find it and not abort.
TEST(BufferStoreNoDeviceDeathTest, AStoreNeedsTheDevice)
{
    ASSERT_EQ(CVDevice::GetSystemDevice(), nullptr);
    EXPECT_DEATH(CVVertexBufferStore(10, FVF),
                 test::LiteralRegex("ERROR\nCVDevice::GetSystemDevice()\n"));
}
} // namespace
