// The device's side of the buffer stores: finding or making a store for a range, and drawing
// from a vertex range.
#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/vertex_buffer_store.h"
#include "kernel/report.h"

// Hands out ranges of vertex and index buffers from stores the device owns, and draws from them.
// Vertex ranges of one FVF share stores: the first with room serves the request, and a new one is
// made when none has. Each index range gets a new store, which FreeIB deletes once it is empty,
// while FreeVB leaves its store for later ranges. Both allocators can return null after a warning,
// and the new store then stays listed.
TVertexRange* CVDevice::AllocVB(u32 fvf, u32 vertexCount)
{
    for (u32 i = 0; i < mVertexBufferStores.NumElements(); ++i)
    {
        CVVertexBufferStore* store = mVertexBufferStores[i];
        if (store->mFVF != fvf)
        {
            continue;
        }
        if (TVertexRange* range = store->Alloc(vertexCount))
        {
            return range;
        }
    }
    CVVertexBufferStore* store = new CVVertexBufferStore(vertexCount, fvf);
    mVertexBufferStores.Add(store);
    TVertexRange* range = store->Alloc(vertexCount);
    if (range == nullptr)
    {
        LogWarning("Failed to allocate VB buffer space!");
    }
    return range;
}

void CVDevice::FreeVB(TVertexRange* range)
{
    range->mStore->Free(range);
}

TIndexRange* CVDevice::AllocIB(u32 flags, u32 indexCount)
{
    CVIndexBufferStore* store = new CVIndexBufferStore(flags, this, indexCount);
    mIndexBufferStores.Add(store);
    TIndexRange* range = store->Alloc(flags, indexCount);
    if (range == nullptr)
    {
        LogWarning("Failed to allocate IB buffer space!");
    }
    return range;
}

void CVDevice::FreeIB(TIndexRange* range)
{
    // Read before Free, so that the range need not be touched after it was given back.
    CVIndexBufferStore* store = range->mStore;
    store->Free(range);
    for (u32 i = 0; i < store->mBlockCount; ++i)
    {
        // A block with an owner is still in use, so the store must live on.
        if (store->mBlocks[i].mOwner != nullptr)
        {
            return;
        }
    }
    for (u32 i = 0; i < mIndexBufferStores.NumElements(); ++i)
    {
        if (mIndexBufferStores[i] == store)
        {
            // Unlisted before it is deleted, or ReleaseResources would delete it a second time.
            mIndexBufferStores.RemoveAt(i);
            delete store;
            return;
        }
    }
}

// Binds the vertex stream and its format but no index buffer, so the caller must have set the
// indices. The base vertex is passed on as given, with nothing from the range added. A startIndex
// of 30 with 2 primitives reads indices 30 to 35.
void CVDevice::DrawIndexed(TVertexRange* range, s32 baseVertexIndex, u32 vertexCount,
                           u32 startIndex, u32 primitiveCount)
{
    CVVertexBufferStore* store = range->mStore;
    mD3DDevice->SetStreamSource(0, range->mVertexBuffer, 0, store->mStride);
    mD3DDevice->SetFVF(store->mFVF);
    HRESULT result = mD3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertexIndex, 0,
                                                      vertexCount, startIndex, primitiveCount);
    if (FAILED(result))
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
    }
}
