// CVDecalRender: the interface of the layers drawn as textured quads on the world (damage marks,
// particle buffers, dust sprites, billboards). Their owners call Render with the device and the
// current camera's view; each layer writes its quads into the device's shared quad vertex
// buffer and draws them with the device's pre-filled quad index range.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

#include "kernel/types.h"

class CVDevice;

// One vertex of the shared quad buffer (QUAD_VERTEX_FVF, QUAD_VERTEX_SIZE bytes).
struct TQuadVertex
{
    float x, y, z;
    u32 colour;
    float u, v;
};

// Locks the whole shared quad buffer for rewriting, once more after a failure (logging
// "FAILED LOCK...."); null when the second attempt fails too.
TQuadVertex* LockDecalQuads(CVDevice* device);
// Unlocks the shared quad buffer and draws its first quads through the shared quad indices
// (a failure logs "Failed D3D call: %X").
void DrawDecalQuads(CVDevice* device, u32 quads);

class CVDecalRender
{
public:
    virtual ~CVDecalRender();
    // Logs "Empty Decal Render...." and draws nothing.
    virtual void Render(CVDevice* device, const D3DXMATRIX* view);
};
