// The D3DX mesh helpers the engine calls: the vertex size of a flexible vertex format, and the
// vertex-cache optimisation of an indexed triangle list (vertex_cache_order.h) as a face remap
// and a vertex remap.
#pragma once

#include "platform/d3d9/d3d9.h"

// Bytes of one vertex of the flexible vertex format; 0 for a format without a position.
UINT D3DXGetFVFVertexSize(DWORD fvf);

// The faces of a triangle list (3 indices a face, 16-bit or, with use32BitIndices, 32-bit) in an
// order that a vertex cache serves well: faceRemap[new face] = old face, numFaces entries.
// D3DERR_INVALIDCALL for null pointers or an index not below numVertices.
HRESULT D3DXOptimizeFaces(const void* indices, UINT numFaces, UINT numVertices,
                          BOOL use32BitIndices, DWORD* faceRemap);
// The vertices of a triangle list in the order its faces first use them, the unused ones last:
// vertexRemap[new vertex] = old vertex, numVertices entries (always a permutation).
// D3DERR_INVALIDCALL for null pointers or an index not below numVertices.
HRESULT D3DXOptimizeVertices(const void* indices, UINT numFaces, UINT numVertices,
                             BOOL use32BitIndices, DWORD* vertexRemap);
