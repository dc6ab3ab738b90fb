// The base decal layer draws nothing and says so; the shared quad buffer's lock and draw that
// the layers batch their quads with.
#include "engine/decal_render.h"

#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "kernel/report.h"

// Gives the decal layers one shared way to batch quads: LockDecalQuads hands out the memory of the
// device's mQuadVB, the layer writes four vertices a quad, and DrawDecalQuads unlocks the buffer
// and issues the draw. Each successful lock needs its DrawDecalQuads, even when nothing was
// written, because the unlock happens there.
static_assert(sizeof(TQuadVertex) == QUAD_VERTEX_SIZE, "the shared quad vertex");

CVDecalRender::~CVDecalRender() = default;

void CVDecalRender::Render(CVDevice*, const D3DXMATRIX*)
{
    DebugPrint("Empty Decal Render....");
}

TQuadVertex* LockDecalQuads(CVDevice* device)
{
    void* data = nullptr;
    IDirect3DVertexBuffer9* buffer = device->mQuadVB;
    if (buffer == nullptr)
    {
        return nullptr;
    }
    // Discard drops the old contents, so a layer must write each vertex it draws.
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
    {
        DebugPrint("FAILED LOCK....");
        if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)))
        {
            return nullptr;
        }
    }
    return static_cast<TQuadVertex*>(data);
}

void DrawDecalQuads(CVDevice* device, u32 quads)
{
    IDirect3DDevice9* d3d = device->mD3DDevice;
    device->mQuadVB->Unlock();
    if (quads == 0)
    {
        return;
    }
    d3d->SetFVF(QUAD_VERTEX_FVF);
    // Three quads make 12 vertices and 6 triangles; at most QUAD_COUNT quads have indices.
    const HRESULT result = d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4,
                                                     device->mQuadIndexRange->mStart, quads * 2);
    if (FAILED(result))
    {
        DebugPrint("Failed D3D call: %X", static_cast<u32>(result));
    }
}
