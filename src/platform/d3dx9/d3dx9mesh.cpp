// The D3DX vertex-format helper, over the stand-in's own format facts.
#include "platform/d3dx9/d3dx9mesh.h"

#include "platform/d3d9/format_info.h"

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    return FvfVertexSize(fvf);
}
