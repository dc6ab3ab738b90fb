// Vertex ranges in shared managed vertex buffers. Meshes, Granny models and squads do not own
// Direct3D vertex buffers one by one: they ask the device (CVDevice::AllocVB) for a range of
// vertices of an FVF and get a TVertexRange handle out of a store of that FVF.
//
// A store is one buffer of at least MIN_VERTEX_STORE_VERTICES vertices with a list of free
// spans. A request takes the smallest free span that holds it (the first of equal ones); freed
// spans are appended and never merged or sorted, and a store never grows, so a request larger
// than every free span goes to another store of the same FVF or to a new one.
//
// Locking is counted per store: the buffer is locked once, when the first of its ranges is
// locked, and unlocked when the last locked range is unlocked, so several ranges can be filled
// under one lock.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

class CVVertexBufferStore;

// The smallest store made.
constexpr u32 MIN_VERTEX_STORE_VERTICES = 2048;

struct TSpan
{
    u32 mStart;
    u32 mCount;
};

// The handle of a vertex range.
struct TVertexRange
{
    u32 mStart;
    u32 mCount;
    IDirect3DVertexBuffer9* mVertexBuffer;
    CVVertexBufferStore* mStore;
    u8 mLocked;
    // Set when the range is made and when the device asks for a refill; the owner fills the
    // range and clears it.
    u8 mNeedsRefill;
};

class CVVertexBufferStore
{
public:
    // Capacity = the count, at least MIN_VERTEX_STORE_VERTICES; a buffer that cannot be created
    // leaves the store with capacity 0, refusing every request.
    CVVertexBufferStore(u32 vertexCount, u32 fvf);
    // Deletes every handle still given out and releases the buffer.
    ~CVVertexBufferStore();
    CVVertexBufferStore(const CVVertexBufferStore&) = delete;
    CVVertexBufferStore& operator=(const CVVertexBufferStore&) = delete;

    // A range of count vertices from the best-fitting free span, or null.
    TVertexRange* Alloc(u32 count);
    // Gives the range's span back and deletes the handle.
    void Free(TVertexRange* range);

    u32 mCapacity;
    IDirect3DVertexBuffer9* mVertexBuffer;
    u32 mFVF;
    u8* mLockedBase;
    u32 mLockCount;
    u32 mStride;
    KernelArray<TVertexRange*> mRanges;
    KernelArray<TSpan> mFreeSpans;
};

class CVVertexRange
{
public:
    // The address of the range's first vertex, locking the store's buffer when it is the first
    // lock; null when the buffer cannot be locked.
    static void* Lock(TVertexRange* range);
    static void Unlock(TVertexRange* range);
    // Locks the range's first count vertices on their own, apart from the store's counted lock,
    // so that the buffer sends only those when UnlockPart unlocks it (vertices rewritten every
    // frame); null when the buffer cannot be locked or the range is shorter.
    static void* LockPart(TVertexRange* range, u32 count);
    static void UnlockPart(TVertexRange* range);
};
