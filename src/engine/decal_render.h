// CVDecalRender: the interface of the layers drawn as textured quads on the world (damage marks,
// particle buffers, dust sprites, billboards). Their owners call Render with the device and the
// current camera's view; each layer writes its quads into the device's shared quad vertex
// buffer and draws them with the device's pre-filled quad index range.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

class CVDevice;

class CVDecalRender
{
public:
    virtual ~CVDecalRender();
    // Logs "Empty Decal Render...." and draws nothing.
    virtual void Render(CVDevice* device, const D3DXMATRIX* view);
};
