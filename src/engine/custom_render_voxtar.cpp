// The base layer's draw: reaching it means a layer forgot its own.
#include "engine/custom_render_voxtar.h"

#include "kernel/report.h"

void CVCustomRenderVoxtar::Render()
{
    FatalError("Calling CVCustomRenderVoxtar Base Class....");
}
