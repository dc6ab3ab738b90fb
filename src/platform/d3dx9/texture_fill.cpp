// D3DX textures made empty and filled from a function: the sizes and levels D3DX gives by
// default, and each texel's colour packed into the texture's own format.
#include "platform/d3d9/format_info.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr UINT D3DX_DEFAULT_TEXTURE_SIZE = 256;
constexpr float CHANNEL_MAX = 255.0f;

bool IsDefault(UINT value)
{
    return value == 0 || value == D3DX_DEFAULT;
}

// A size D3DX makes of the one asked for, the other side and the device's limit.
UINT ChosenSize(UINT wanted, UINT other, DWORD limit)
{
    // An unset side copies the other one, and both unset give the default: 0 by 512 becomes 512 by
    // 512, 0 by 0 becomes 256 by 256. A size above the limit is cut down to it without an error; a
    // limit of 0 means none is known.
    UINT size = !IsDefault(wanted) ? wanted : !IsDefault(other) ? other : D3DX_DEFAULT_TEXTURE_SIZE;
    return limit != 0 ? std::min<UINT>(size, limit) : size;
}

DWORD Channel(float value)
{
    // Clamping first keeps the result within 0 to 255, so it cannot spill into a neighbouring
    // channel in ToColor. Rounding is to the nearest: 0.5 gives 127.5 and so 128.
    return DWORD(std::lround(std::clamp(value, 0.0f, 1.0f) * CHANNEL_MAX));
}

D3DCOLOR ToColor(const D3DXVECTOR4& colour)
{
    return D3DCOLOR_ARGB(Channel(colour.w), Channel(colour.x), Channel(colour.y),
                         Channel(colour.z));
}

HRESULT FillLevel(IDirect3DTexture9* texture, UINT level, LPD3DXFILL2D function, LPVOID data)
{
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(level, &desc)))
    {
        return D3DERR_INVALIDCALL;
    }
    const TFormatInfo info = GetFormatInfo(desc.Format);
    // A trial pack finds out whether the format can be written, before the level is locked or the
    // caller's function runs.
    u8 probe[4];
    if (info.compressed || info.depth || !PackColor(desc.Format, 0, probe))
    {
        return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0)))
    {
        return D3DERR_INVALIDCALL;
    }
    const D3DXVECTOR2 texelSize(1.0f / float(desc.Width), 1.0f / float(desc.Height));
    for (UINT y = 0; y < desc.Height; ++y)
    {
        u8* row = static_cast<u8*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x)
        {
            // Coordinates are those of texel centres, from 0 to 1: a width of 4 gives 0.125,
            // 0.375, 0.625 and 0.875.
            const D3DXVECTOR2 centre((float(x) + 0.5f) * texelSize.x,
                                     (float(y) + 0.5f) * texelSize.y);
            D3DXVECTOR4 colour(0.0f, 0.0f, 0.0f, 0.0f);
            function(&colour, &centre, &texelSize, data);
            PackColor(desc.Format, ToColor(colour), row + size_t(x) * info.bytes);
        }
    }
    return texture->UnlockRect(level);
}
} // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (device == nullptr || texture == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // Zeroed first, so limits that are not filled in read as "no limit" in ChosenSize.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    const UINT w = ChosenSize(width, height, caps.MaxTextureWidth);
    const UINT h = ChosenSize(height, width, caps.MaxTextureHeight);
    const UINT levels = IsDefault(mipLevels) ? FullMipCount(w, h) : mipLevels;
    return device->CreateTexture(w, h, levels, usage,
                                 format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format, pool, texture,
                                 nullptr);
}

HRESULT D3DXFillTexture(IDirect3DTexture9* texture, LPD3DXFILL2D function, LPVOID data)
{
    if (texture == nullptr || function == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    const DWORD levels = texture->GetLevelCount();
    // The function runs anew for each level with that level's texel size; smaller levels are not
    // scaled from larger ones. A failure stops the loop and leaves earlier levels filled.
    for (UINT level = 0; level < levels; ++level)
    {
        const HRESULT result = FillLevel(texture, level, function, data);
        if (FAILED(result))
        {
            return result;
        }
    }
    return D3D_OK;
}
