// Facts about Direct3D formats, flexible vertex formats and declaration types that both adapters
// need: bytes per pixel or per 4 x 4 block, depth and stencil bits, the sizes of FVF vertices and
// of declaration elements, and the packing of a D3DCOLOR into a pixel of a given format.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/types.h"

#include <cstddef>

struct TFormatInfo
{
    u32 bytes;       // per pixel, or per 4 x 4 block when compressed; 0 for an unknown format
    bool compressed; // DXT1 to DXT5
    bool depth;      // a depth(-stencil) format
    u32 stencilBits;
    bool lockableDepth; // D16_LOCKABLE, D32F_LOCKABLE
};

TFormatInfo GetFormatInfo(D3DFORMAT format);
// Bytes of one row of pixels (or of blocks) of the given width.
u32 FormatRowPitch(D3DFORMAT format, u32 width);
// Rows of pixels (or of blocks) of the given height.
u32 FormatRowCount(D3DFORMAT format, u32 height);
size_t FormatLevelSize(D3DFORMAT format, u32 width, u32 height);
// Levels of a full mip chain down to 1 x 1.
u32 FullMipCount(u32 width, u32 height);

// Bytes of one vertex of this flexible vertex format (what D3DXGetFVFVertexSize gives); 0 for a
// format without a position.
u32 FvfVertexSize(DWORD fvf);
// Bytes of one element of this declaration type; 0 for D3DDECLTYPE_UNUSED or an unknown type.
u32 DeclTypeSize(BYTE type);

// A D3DCOLOR packed into one pixel of an uncompressed colour format (little-endian bytes);
// false when the format is not one of them.
bool PackColor(D3DFORMAT format, D3DCOLOR color, u8* pixel);
// One pixel of an uncompressed colour format as a D3DCOLOR (alpha 255 where it has none).
bool UnpackColor(D3DFORMAT format, const u8* pixel, D3DCOLOR* color);
