// The D3DX vertex-format helper the buffer stores size their vertices with.
#pragma once

#include "platform/d3d9/d3d9.h"

// Bytes of one vertex of the flexible vertex format; 0 for a format without a position.
UINT D3DXGetFVFVertexSize(DWORD fvf);
