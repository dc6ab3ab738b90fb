// The vertex-buffer store: best-fit spans of one managed buffer, and counted range locks.
#include "engine/vertex_buffer_store.h"

#include "engine/device.h"
#include "kernel/report.h"
#include "platform/d3dx9/d3dx9mesh.h"

// Cuts vertex ranges out of one managed Direct3D buffer and lets several of them be filled under
// one buffer lock. The constructor enters the whole buffer as a single free span; Alloc takes
// vertices off the front of a span and Free puts them back. Lock and Unlock find the store through
// the range and share mLockedBase, which is set just while the counted lock is held.
CVVertexBufferStore::CVVertexBufferStore(u32 vertexCount, u32 fvf)
    : mCapacity(vertexCount < MIN_VERTEX_STORE_VERTICES ? MIN_VERTEX_STORE_VERTICES : vertexCount),
      mVertexBuffer(nullptr), mFVF(fvf), mLockedBase(nullptr), mLockCount(0),
      mStride(D3DXGetFVFVertexSize(fvf))
{
    VASSERT(CVDevice::GetSystemDevice());
    IDirect3DDevice9* device = CVDevice::GetSystemDevice()->mD3DDevice;
    HRESULT result = device->CreateVertexBuffer(mCapacity * mStride, 0, fvf, D3DPOOL_MANAGED,
                                                &mVertexBuffer, nullptr);
    if (FAILED(result) || mVertexBuffer == nullptr)
    {
        mVertexBuffer = nullptr;
        mCapacity = 0;
        return;
    }
    mFreeSpans.Add(TSpan{0, mCapacity});
}

CVVertexBufferStore::~CVVertexBufferStore()
{
    for (u32 i = 0; i < mRanges.NumElements(); ++i)
    {
        delete mRanges[i];
    }
    if (mVertexBuffer)
    {
        mVertexBuffer->Release();
    }
}

TVertexRange* CVVertexBufferStore::Alloc(u32 count)
{
    if (mCapacity == 0)
    {
        return nullptr;
    }
    // An index equal to the number of spans means none has been found yet.
    u32 best = mFreeSpans.NumElements();
    for (u32 i = 0; i < mFreeSpans.NumElements(); ++i)
    {
        const TSpan& span = mFreeSpans[i];
        // With free spans of 500, 120 and 300 vertices, a request for 100 takes the second and
        // leaves 20 there. The strict comparison keeps the first of equal spans.
        if (span.mCount >= count &&
            (best == mFreeSpans.NumElements() || span.mCount < mFreeSpans[best].mCount))
        {
            best = i;
        }
    }
    if (best == mFreeSpans.NumElements())
    {
        return nullptr;
    }
    TSpan& span = mFreeSpans[best];
    TVertexRange* range = new TVertexRange{span.mStart, count, mVertexBuffer, this, 0, 1};
    mRanges.Add(range);
    if (span.mCount == count)
    {
        mFreeSpans.RemoveAt(best);
    }
    else
    {
        span.mStart += count;
        span.mCount -= count;
    }
    return range;
}

// Two neighbouring spans of 100 freed here still cannot serve a request for 150. The lock count is
// not touched, so a range has to be unlocked before it is freed.
void CVVertexBufferStore::Free(TVertexRange* range)
{
    mFreeSpans.Add(TSpan{range->mStart, range->mCount});
    mRanges.RemoveValue(range);
    delete range;
}

void* CVVertexRange::Lock(TVertexRange* range)
{
    CVVertexBufferStore* store = range->mStore;
    if (store->mLockedBase == nullptr)
    {
        void* base = nullptr;
        if (FAILED(store->mVertexBuffer->Lock(0, 0, &base, 0)) || base == nullptr)
        {
            return nullptr;
        }
        store->mLockedBase = static_cast<u8*>(base);
    }
    // A repeated lock is not counted but still returns the address, so one Unlock ends it.
    if (range->mLocked)
    {
        LogWarning("Locking a VB which is already locked...");
    }
    else
    {
        range->mLocked = 1;
        ++store->mLockCount;
    }
    // Starts are in vertices and the base in bytes: with a stride of 32, vertex 100 is at byte
    // 3200.
    return store->mLockedBase + store->mStride * range->mStart;
}

void CVVertexRange::Unlock(TVertexRange* range)
{
    CVVertexBufferStore* store = range->mStore;
    if (range->mLocked)
    {
        range->mLocked = 0;
        --store->mLockCount;
    }
    else
    {
        LogWarning("Unlocking a VB which has not been locked...");
    }
    if (store->mLockCount == 0 && store->mLockedBase)
    {
        store->mVertexBuffer->Unlock();
        store->mLockedBase = nullptr;
    }
}

void* CVVertexRange::LockPart(TVertexRange* range, u32 count)
{
    CVVertexBufferStore* store = range->mStore;
    void* part = nullptr;
    // A count of 0 is refused because Direct3D takes an offset and size of 0 as the whole buffer.
    if (count == 0 || count > range->mCount ||
        FAILED(store->mVertexBuffer->Lock(store->mStride * range->mStart, store->mStride * count,
                                          &part, 0)))
    {
        return nullptr;
    }
    return part;
}

// Call this only after a LockPart that returned an address, since no count guards it.
void CVVertexRange::UnlockPart(TVertexRange* range)
{
    range->mStore->mVertexBuffer->Unlock();
}
