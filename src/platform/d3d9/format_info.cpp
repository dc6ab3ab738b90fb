// Format tables of the Direct3D stand-in.
#include "platform/d3d9/format_info.h"

#include <algorithm>
#include <cstring>

namespace
{
// Holds the size and channel facts from which surface, texture and vertex memory is measured, and
// converts single pixels to and from D3DCOLOR. GetFormatInfo is the base of the pitch, row and
// level sizes, which count 4 x 4 blocks for compressed formats and pixels for the rest. PackColor
// and UnpackColor rely instead on the channel masks, which cover fewer formats. The functions keep
// no state between calls, and unknown input gives 0 or false.
constexpr u32 DXT_BLOCK_EDGE = 4;
constexpr u32 MAX_FVF_TEXTURE_SETS = 8;

// A mask of 0 means that the format lacks the channel.
struct TChannelLayout
{
    D3DFORMAT format;
    u32 bytes;
    u32 mask[4]; // alpha, red, green, blue
};

// Masks apply to the pixel read as a little-endian number. None may be wider than 8 bits, because
// PackChannel shifts by 8 minus the width. A format missing here cannot be packed or unpacked,
// even if GetFormatInfo knows its size.
const TChannelLayout CHANNEL_LAYOUTS[] = {
    {D3DFMT_A8R8G8B8, 4, {0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu}},
    {D3DFMT_X8R8G8B8, 4, {0, 0xFF0000u, 0xFF00u, 0xFFu}},
    {D3DFMT_A8B8G8R8, 4, {0xFF000000u, 0xFFu, 0xFF00u, 0xFF0000u}},
    {D3DFMT_X8B8G8R8, 4, {0, 0xFFu, 0xFF00u, 0xFF0000u}},
    {D3DFMT_R8G8B8, 3, {0, 0xFF0000u, 0xFF00u, 0xFFu}},
    {D3DFMT_R5G6B5, 2, {0, 0xF800u, 0x7E0u, 0x1Fu}},
    {D3DFMT_X1R5G5B5, 2, {0, 0x7C00u, 0x3E0u, 0x1Fu}},
    {D3DFMT_A1R5G5B5, 2, {0x8000u, 0x7C00u, 0x3E0u, 0x1Fu}},
    {D3DFMT_A4R4G4B4, 2, {0xF000u, 0xF00u, 0xF0u, 0xFu}},
    {D3DFMT_X4R4G4B4, 2, {0, 0xF00u, 0xF0u, 0xFu}},
    {D3DFMT_A8, 1, {0xFFu, 0, 0, 0}},
};

const TChannelLayout* FindLayout(D3DFORMAT format)
{
    for (const TChannelLayout& layout : CHANNEL_LAYOUTS)
    {
        if (layout.format == format)
        {
            return &layout;
        }
    }
    return nullptr;
}

u32 LowestBit(u32 mask)
{
    // __builtin_ctz is undefined for 0, hence the test.
    return mask == 0 ? 0 : static_cast<u32>(__builtin_ctz(mask));
}

u32 BitCount(u32 mask)
{
    return static_cast<u32>(__builtin_popcount(mask));
}

// An 8-bit channel value reduced to a mask's width and moved into place.
u32 PackChannel(u32 value8, u32 mask)
{
    if (mask == 0)
    {
        return 0;
    }
    const u32 bits = BitCount(mask);
    // Low bits are dropped, not rounded. For the 6-bit mask 0x7E0, 0xFF >> 2 is 0x3F, and shifting
    // it left by 5 gives 0x7E0.
    return ((value8 >> (8 - bits)) << LowestBit(mask)) & mask;
}

// A channel widened back to 8 bits by repeating its high bits.
u32 UnpackChannel(u32 pixel, u32 mask)
{
    if (mask == 0)
    {
        return 0;
    }
    const u32 bits = BitCount(mask);
    const u32 value = (pixel & mask) >> LowestBit(mask);
    if (bits >= 8)
    {
        return value & 0xFF;
    }
    // Repeating the bits makes a full channel come out as 0xFF. Five bits of 0x1F give 0xF8, then
    // 0xF8 >> 5 adds 0x07; 0x10 gives 0x80 | 0x04 = 0x84. A 1-bit channel goes round seven times
    // and ends as 0 or 0xFF.
    u32 widened = value << (8 - bits);
    for (u32 shift = bits; shift < 8; shift += bits)
    {
        widened |= value << (8 - bits) >> shift;
    }
    return widened & 0xFF;
}
} // namespace

TFormatInfo GetFormatInfo(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_R32F:
    case D3DFMT_G16R16F:
        return {4, false, false, 0, false};
    case D3DFMT_R8G8B8:
        return {3, false, false, 0, false};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_A8P8:
        return {2, false, false, 0, false};
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_P8:
    case D3DFMT_R3G3B2:
        return {1, false, false, 0, false};
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return {8, false, false, 0, false};
    case D3DFMT_A32B32G32R32F:
        return {16, false, false, 0, false};
    // For the DXT formats the first number is bytes per block: 8 here, 16 for the others.
    case D3DFMT_DXT1:
        return {8, true, false, 0, false};
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return {16, true, false, 0, false};
    case D3DFMT_D16_LOCKABLE:
        return {2, false, true, 0, true};
    case D3DFMT_D16:
        return {2, false, true, 0, false};
    case D3DFMT_D15S1:
        return {2, false, true, 1, false};
    case D3DFMT_D32:
    case D3DFMT_D24X8:
        return {4, false, true, 0, false};
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8:
        return {4, false, true, 8, false};
    case D3DFMT_D24X4S4:
        return {4, false, true, 4, false};
    case D3DFMT_D32F_LOCKABLE:
        return {4, false, true, 0, true};
    case D3DFMT_INDEX16:
        return {2, false, false, 0, false};
    case D3DFMT_INDEX32:
        return {4, false, false, 0, false};
    // Zero bytes marks an unknown format, and the pitch and level size computed from it are 0 too.
    default:
        return {0, false, false, 0, false};
    }
}

u32 FormatRowPitch(D3DFORMAT format, u32 width)
{
    const TFormatInfo info = GetFormatInfo(format);
    if (info.compressed)
    {
        // Partial blocks are rounded up: a DXT1 row 5 pixels wide needs (5 + 3) / 4 = 2 blocks, or
        // 16 bytes. A width of 0 still takes one block.
        return std::max(1u, (width + DXT_BLOCK_EDGE - 1) / DXT_BLOCK_EDGE) * info.bytes;
    }
    return width * info.bytes;
}

u32 FormatRowCount(D3DFORMAT format, u32 height)
{
    if (GetFormatInfo(format).compressed)
    {
        return std::max(1u, (height + DXT_BLOCK_EDGE - 1) / DXT_BLOCK_EDGE);
    }
    return height;
}

size_t FormatLevelSize(D3DFORMAT format, u32 width, u32 height)
{
    // Widened before multiplying, since 32 bits can overflow: 16384 x 16384 pixels of 16 bytes
    // come to 2^32. A 5 x 5 DXT1 level is 16 bytes times 2 rows, 32 in all.
    return size_t(FormatRowPitch(format, width)) * FormatRowCount(format, height);
}

u32 FullMipCount(u32 width, u32 height)
{
    u32 levels = 1;
    while (width > 1 || height > 1)
    {
        // The shorter side stays at 1 while the longer goes on halving, so 256 x 64 has 9 levels.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

u32 FvfVertexSize(DWORD fvf)
{
    u32 size = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        size = 16;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // The blend-weight codes rise in steps of 2 after XYZRHW, so B1 gives one extra float (16
        // bytes) and B5 gives five (32 bytes).
        size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
        break;
    default:
        return 0;
    }
    size += (fvf & D3DFVF_NORMAL) != 0 ? 12 : 0;
    size += (fvf & D3DFVF_PSIZE) != 0 ? 4 : 0;
    size += (fvf & D3DFVF_DIFFUSE) != 0 ? 4 : 0;
    size += (fvf & D3DFVF_SPECULAR) != 0 ? 4 : 0;
    // The count field can hold more than 8, but the size codes take 2 bits per set from bit 16 up;
    // a ninth set would shift by 32.
    const u32 sets =
        std::min((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, MAX_FVF_TEXTURE_SETS);
    for (u32 set = 0; set < sets; ++set)
    {
        // Indexed by the 2-bit code, where 0 means two floats and 3 means one. Position, normal
        // and one set with code 0 come to 12 + 12 + 8 = 32 bytes.
        static const u32 FLOATS_BY_CODE[4] = {2, 3, 4, 1};
        size += 4 * FLOATS_BY_CODE[(fvf >> (16 + 2 * set)) & 3];
    }
    return size;
}

u32 DeclTypeSize(BYTE type)
{
    // Indexed by the D3DDECLTYPE value, so the entries must stay in the order of that enumeration.
    static const u32 SIZES[D3DDECLTYPE_UNUSED] = {4, 8, 12, 16, 4, 4, 4, 8, 4,
                                                  4, 8, 4,  8,  4, 4, 4, 8};
    return type < D3DDECLTYPE_UNUSED ? SIZES[type] : 0;
}

// pixel needs room for the format's bytes and is untouched when the result is false. Opaque red,
// 0xFFFF0000, becomes 0xF800 in R5G6B5, stored as 0x00, 0xF8.
bool PackColor(D3DFORMAT format, D3DCOLOR color, u8* pixel)
{
    const TChannelLayout* layout = FindLayout(format);
    if (layout == nullptr)
    {
        return false;
    }
    const u32 value = PackChannel(color >> 24, layout->mask[0]) |
                      PackChannel((color >> 16) & 0xFF, layout->mask[1]) |
                      PackChannel((color >> 8) & 0xFF, layout->mask[2]) |
                      PackChannel(color & 0xFF, layout->mask[3]);
    for (u32 i = 0; i < layout->bytes; ++i)
    {
        pixel[i] = static_cast<u8>(value >> (8 * i));
    }
    return true;
}

bool UnpackColor(D3DFORMAT format, const u8* pixel, D3DCOLOR* color)
{
    const TChannelLayout* layout = FindLayout(format);
    if (layout == nullptr)
    {
        return false;
    }
    u32 value = 0;
    for (u32 i = 0; i < layout->bytes; ++i)
    {
        // Assembled byte by byte, so neither the alignment of pixel nor the host's byte order
        // matters.
        value |= u32(pixel[i]) << (8 * i);
    }
    // UnpackChannel gives 0 for a missing mask, which would make formats without alpha
    // transparent, so they take 0xFF here.
    const u32 alpha = layout->mask[0] != 0 ? UnpackChannel(value, layout->mask[0]) : 0xFF;
    *color = (alpha << 24) | (UnpackChannel(value, layout->mask[1]) << 16) |
             (UnpackChannel(value, layout->mask[2]) << 8) | UnpackChannel(value, layout->mask[3]);
    if (format == D3DFMT_A8)
    {
        *color = alpha << 24;
    }
    return true;
}
