// CVVertexDecs: the nine fixed vertex layouts of the shader paths, made once with the device
// and picked by slot number (SetVertexDeclaration with mDecs[slot]). The layouts are what the
// models' vertex buffers and the effects' programs agree on, so every element is exact:
//
//   0 (32 bytes): position, normal, uv                        plain models, squads
//   1 (36): position, copy number (uv 1), normal, uv          shader-drawn squad attachments
//   2 (56): position, normal, tangent, binormal, uv           normal-mapped models and squads
//   3 (60): slot 2 with the copy number after the position    normal-mapped attachments
//   4 (12): position
//   5 (16): position, copy number (uv 0)                      attachment shadows
//   6 (52): position, blend weights, blend indices, normal, uv
//   7 (76): slot 6 with tangent and binormal
//   8 (24): position, colour as uv 0 (a D3DCOLOR), uv 1       vertex-lit (pre-lit) models
#pragma once

#include "kernel/types.h"
#include "platform/d3d9/d3d9.h"

constexpr u32 VERTEX_DEC_COUNT = 9;

class CVVertexDecs
{
public:
    // Creates every slot on the system device; a slot left empty is a fatal error.
    CVVertexDecs();
    // Releases slots 0 to 8; an empty slot is an assertion failure.
    ~CVVertexDecs();
    CVVertexDecs(const CVVertexDecs&) = delete;
    CVVertexDecs& operator=(const CVVertexDecs&) = delete;

    IDirect3DVertexDeclaration9* mDecs[VERTEX_DEC_COUNT];
};
