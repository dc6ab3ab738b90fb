// The D3DX texture helpers the engine calls: image information, texture and cube-texture
// creation from a DDS file held in memory, and saving a surface or texture to a file.
//
// Files read are DDS files (texture_files.cpp, over dds_file.h): uncompressed formats and DXT1,
// DXT3 and DXT5, with their mip chains and cube faces; any other file is refused with
// D3DXERR_INVALIDDATA. Nothing is resampled: the size asked for must be D3DX_DEFAULT (or 0, the
// file's size), and the top levels of the chain can be skipped with D3DX_SKIP_DDS_MIP_LEVELS in
// the mip filter, so a large texture comes down to a smaller level of its own. The information
// record handed back describes the texture made, that is the first level kept.
//
// Surfaces are saved as 32-bit TGA, PNG or JPEG, and textures (cube textures too) as DDS with
// every level, in the published formats of their kinds.
//
// Textures can also be made empty (D3DXCreateTexture, with D3DX's defaults) and filled texel by
// texel from a function of the texture coordinate (D3DXFillTexture, texture_fill.cpp).
#pragma once

#include "platform/d3d9/d3d9.h"

struct D3DXVECTOR2;
struct D3DXVECTOR4;

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS_MASK = 0x1F;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS_SHIFT = 26;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS(DWORD levels, DWORD filter)
{
    return ((levels & D3DX_SKIP_DDS_MIP_LEVELS_MASK) << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) | filter;
}
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
// JPEG quality of saved surfaces, 1 to 100.
constexpr int D3DX_JPEG_QUALITY = 90;

// A palette colour; palettes are never used here, so only null is passed.
struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

enum D3DXIMAGE_FILEFORMAT : uint32_t
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// format D3DFMT_UNKNOWN keeps the file's format (the only choice, since nothing is converted);
// filter and colour key are not used; palette must be null.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colourKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data,
                                                UINT dataSize, UINT size, UINT mipLevels,
                                                DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colourKey,
                                                D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);

// Saves a whole 32-bit surface (A8R8G8B8 or X8R8G8B8) as TGA, PNG or JPEG; rect must be null.
// The file is written to a temporary name and renamed into place.
HRESULT D3DXSaveSurfaceToFileA(LPCSTR fileName, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                               const RECT* rect);
// Saves a texture or cube texture with every level as DDS.
HRESULT D3DXSaveTextureToFileA(LPCSTR fileName, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette);

// Width and height 0 or D3DX_DEFAULT are 256 (the other one's size when only one is given),
// both capped at the device's maximum texture size; mip levels 0 or D3DX_DEFAULT make the full
// chain down to 1 x 1; format D3DFMT_UNKNOWN is A8R8G8B8. Then the device's CreateTexture.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// The colour (x, y, z, w = red, green, blue, alpha, each 0 to 1) of the texel whose centre is at
// the texture coordinate; texelSize is one texel of the level being filled.
typedef void (*LPD3DXFILL2D)(D3DXVECTOR4* out, const D3DXVECTOR2* texCoord,
                             const D3DXVECTOR2* texelSize, LPVOID data);
// Fills every texel of every level of a texture of an uncompressed colour format with the
// function's colour, clamped to 0..1; D3DERR_INVALIDCALL for another format or a level that
// cannot be locked.
HRESULT D3DXFillTexture(IDirect3DTexture9* texture, LPD3DXFILL2D function, LPVOID data);
