// The base decal layer draws nothing and says so.
#include "engine/decal_render.h"

#include "kernel/report.h"

CVDecalRender::~CVDecalRender() = default;

void CVDecalRender::Render(CVDevice*, const D3DXMATRIX*)
{
    DebugPrint("Empty Decal Render....");
}
