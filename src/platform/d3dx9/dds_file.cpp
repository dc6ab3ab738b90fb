// DDS header reading and writing, with every size checked in 64-bit arithmetic against the data.
#include "platform/d3dx9/dds_file.h"

#include <cstdio>
#include <cstring>

namespace
{
// Offsets inside the 124-byte header (after the magic).
constexpr u32 OFFSET_SIZE = 0;
constexpr u32 OFFSET_FLAGS = 4;
constexpr u32 OFFSET_HEIGHT = 8;
constexpr u32 OFFSET_WIDTH = 12;
constexpr u32 OFFSET_PITCH = 16;
constexpr u32 OFFSET_MIP_COUNT = 24;
constexpr u32 OFFSET_PF_SIZE = 72;
constexpr u32 OFFSET_PF_FLAGS = 76;
constexpr u32 OFFSET_PF_FOURCC = 80;
constexpr u32 OFFSET_PF_BITS = 84;
constexpr u32 OFFSET_PF_MASKS = 88; // red, green, blue, alpha
constexpr u32 OFFSET_CAPS = 104;
constexpr u32 OFFSET_CAPS2 = 108;

// One uncompressed layout: the pixel's size in bits and where each channel sits in it. An alpha
// mask of 0 means the format has no alpha channel.
struct TMaskedFormat
{
    u32 format;
    u32 bits;
    u32 masks[4]; // red, green, blue, alpha
};

// Used in both directions: ReadPixelFormat looks up a format by bits and masks, while
// MakeDdsHeader and DdsFormatBytes look up bits and masks by format. Each pair of bits and masks
// must stay unique, because the first match wins when reading.
const TMaskedFormat MASKED_FORMATS[] = {
    {DDS_FORMAT_R8G8B8, 24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {DDS_FORMAT_A8R8G8B8, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {DDS_FORMAT_X8R8G8B8, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {DDS_FORMAT_R5G6B5, 16, {0xF800, 0x7E0, 0x1F, 0}},
    {DDS_FORMAT_X1R5G5B5, 16, {0x7C00, 0x3E0, 0x1F, 0}},
    {DDS_FORMAT_A1R5G5B5, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {DDS_FORMAT_A4R4G4B4, 16, {0xF00, 0xF0, 0xF, 0xF000}},
    {DDS_FORMAT_X4R4G4B4, 16, {0xF00, 0xF0, 0xF, 0}},
};

// Builds the value byte by byte, lowest first, so it works at any alignment and on any host byte
// order. The bytes 44 44 53 20 (hex) give 0x20534444, which is DDS_MAGIC.
u32 ReadU32(const u8* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

void WriteU32(u8* p, u32 value)
{
    p[0] = static_cast<u8>(value);
    p[1] = static_cast<u8>(value >> 8);
    p[2] = static_cast<u8>(value >> 16);
    p[3] = static_cast<u8>(value >> 24);
}

const TMaskedFormat* FindMaskedFormat(u32 format)
{
    for (const TMaskedFormat& masked : MASKED_FORMATS)
    {
        if (masked.format == format)
        {
            return &masked;
        }
    }
    return nullptr;
}

// The format code of the header's pixel format, or 0.
u32 ReadPixelFormat(const u8* header)
{
    u32 flags = ReadU32(header + OFFSET_PF_FLAGS);
    // FourCC is tested first, so the bit count and masks are ignored when that flag is set. A
    // FourCC other than the three DXT codes gives 0, which ParseDdsFile refuses.
    if (flags & DDPF_FOURCC)
    {
        u32 fourCC = ReadU32(header + OFFSET_PF_FOURCC);
        return IsDxtFormat(fourCC) ? fourCC : 0;
    }
    if (!(flags & DDPF_RGB))
    {
        return 0;
    }
    u32 bits = ReadU32(header + OFFSET_PF_BITS);
    u32 masks[4];
    for (u32 i = 0; i < 4; ++i)
    {
        masks[i] = ReadU32(header + OFFSET_PF_MASKS + 4 * i);
    }
    // Without the alpha flag the stored alpha mask does not count. A 32-bit file with mask
    // 0xFF000000 but no flag therefore matches X8R8G8B8 and not A8R8G8B8.
    if (!(flags & DDPF_ALPHAPIXELS))
    {
        masks[3] = 0;
    }
    for (const TMaskedFormat& masked : MASKED_FORMATS)
    {
        if (masked.bits == bits && memcmp(masked.masks, masks, sizeof(masks)) == 0)
        {
            return masked.format;
        }
    }
    return 0;
}

// Returns false in every case, so a caller can report the reason and fail in one statement.
// Messages that use fewer than two numbers leave the rest unused, and text beyond 159 characters
// is cut off.
bool Refuse(std::string* why, const char* format, u32 a = 0, u32 b = 0)
{
    char text[160];
    snprintf(text, sizeof(text), format, a, b);
    *why = text;
    return false;
}

// Counts halvings of the longer edge down to 1, plus the top level: 256 x 64 takes 8 halvings, so
// 9 levels.
u32 FullChainLength(u32 width, u32 height)
{
    u32 levels = 1;
    for (u32 edge = width > height ? width : height; edge > 1; edge >>= 1)
    {
        ++levels;
    }
    return levels;
}

// An edge never drops below 1, so the short side of an oblong texture stays at 1 while the long
// side goes on shrinking: 64 halved 7 times is 0, returned as 1.
u32 Halved(u32 edge, u32 times)
{
    edge >>= times;
    return edge ? edge : 1;
}
} // namespace

bool IsDxtFormat(u32 format)
{
    return format == DDS_FORMAT_DXT1 || format == DDS_FORMAT_DXT3 || format == DDS_FORMAT_DXT5;
}

u32 DdsFormatBytes(u32 format)
{
    if (IsDxtFormat(format))
    {
        return format == DDS_FORMAT_DXT1 ? 8 : 16;
    }
    const TMaskedFormat* masked = FindMaskedFormat(format);
    return masked ? masked->bits / 8 : 0;
}

size_t DdsRowPitch(u32 format, u32 width)
{
    // A partly covered block still takes a whole one: DXT1 at width 5 has (5 + 3) / 4 = 2 blocks,
    // 16 bytes. Uncompressed rows get no padding, so R8G8B8 at width 5 is 15 bytes.
    size_t units = IsDxtFormat(format) ? (static_cast<size_t>(width) + 3) / 4 : width;
    return units * DdsFormatBytes(format);
}

u32 DdsRowCount(u32 format, u32 height)
{
    return IsDxtFormat(format) ? (height + 3) / 4 : height;
}

size_t DdsLevelSize(u32 format, u32 width, u32 height)
{
    return DdsRowPitch(format, width) * DdsRowCount(format, height);
}

// Every check comes before the values it protects are used, and the image's own fields are filled
// in only at the end. Any refusal leaves the image empty with the reason in why. The image holds
// offsets only, so the caller must keep the data to read the texels.
bool ParseDdsFile(const u8* data, size_t size, TDdsImage* image, std::string* why)
{
    *image = TDdsImage{};
    // The length is tested first, so all later header reads stay inside the 128 bytes known to be
    // there.
    if (size < DDS_FILE_HEADER_BYTES || ReadU32(data) != DDS_MAGIC)
    {
        return Refuse(why, "not a DDS file");
    }
    const u8* header = data + 4;
    if (ReadU32(header + OFFSET_SIZE) != DDS_HEADER_SIZE ||
        ReadU32(header + OFFSET_PF_SIZE) != DDS_PIXEL_FORMAT_SIZE)
    {
        return Refuse(why, "bad DDS header size");
    }
    u32 width = ReadU32(header + OFFSET_WIDTH);
    u32 height = ReadU32(header + OFFSET_HEIGHT);
    if (width == 0 || height == 0 || width > MAX_DDS_DIMENSION || height > MAX_DDS_DIMENSION)
    {
        return Refuse(why, "DDS size %u x %u is out of range", width, height);
    }
    u32 caps2 = ReadU32(header + OFFSET_CAPS2);
    if (caps2 & DDSCAPS2_VOLUME)
    {
        return Refuse(why, "volume DDS files are not read");
    }
    bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0;
    // All six face bits must be set, since the level loop below places six faces of equal size one
    // after another.
    if (cube &&
        ((caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES || width != height))
    {
        return Refuse(why, "a cube DDS needs six square faces");
    }
    u32 format = ReadPixelFormat(header);
    if (format == 0)
    {
        return Refuse(why, "unsupported DDS pixel format");
    }
    u32 levels = 1;
    u32 flags = ReadU32(header + OFFSET_FLAGS);
    // A count of 0 or 1, or a count without its flag, means a single level.
    if ((flags & DDSD_MIPMAPCOUNT) && ReadU32(header + OFFSET_MIP_COUNT) > 1)
    {
        levels = ReadU32(header + OFFSET_MIP_COUNT);
        // Besides refusing nonsense counts, this bounds the shift in Halved: an edge of at most
        // 16384 allows 15 levels, so a shift of at most 14.
        if (levels > FullChainLength(width, height))
        {
            return Refuse(why, "%u mip levels are more than the size allows", levels);
        }
    }

    u32 faces = cube ? DDS_CUBE_FACES : 1;
    size_t offset = DDS_FILE_HEADER_BYTES;
    for (u32 face = 0; face < faces; ++face)
    {
        for (u32 i = 0; i < levels; ++i)
        {
            TDdsLevel level{Halved(width, i), Halved(height, i), offset, 0};
            level.size = DdsLevelSize(format, level.width, level.height);
            // The offset starts at 128, no more than size, and grows only by levels that fit, so
            // size - offset cannot wrap around. Adding the level to the offset and comparing
            // afterwards would not have that guarantee.
            if (level.size > size - offset)
            {
                *image = TDdsImage{};
                return Refuse(why, "DDS data ends inside face %u, level %u", face, i);
            }
            offset += level.size;
            image->level.push_back(level);
        }
    }
    image->width = width;
    image->height = height;
    image->format = format;
    image->levels = levels;
    image->cube = cube;
    return true;
}

std::vector<u8> MakeDdsHeader(u32 width, u32 height, u32 format, u32 levels, bool cube)
{
    // Starting from zeros lets the reserved fields, and those that do not apply to the format, be
    // left unwritten.
    std::vector<u8> bytes(DDS_FILE_HEADER_BYTES, 0);
    WriteU32(bytes.data(), DDS_MAGIC);
    u8* header = bytes.data() + 4;
    bool dxt = IsDxtFormat(format);
    u32 flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= dxt ? DDSD_LINEARSIZE : DDSD_PITCH;
    flags |= levels > 1 ? DDSD_MIPMAPCOUNT : 0;
    WriteU32(header + OFFSET_SIZE, DDS_HEADER_SIZE);
    WriteU32(header + OFFSET_FLAGS, flags);
    WriteU32(header + OFFSET_HEIGHT, height);
    WriteU32(header + OFFSET_WIDTH, width);
    // The same field holds the whole top level's size for DXT and one row's size otherwise: 256 x
    // 256 is 64 x 64 x 8 = 32768 for DXT1 but 256 x 4 = 1024 for A8R8G8B8. The flag chosen above
    // tells a reader which one it is.
    size_t pitch = dxt ? DdsLevelSize(format, width, height) : DdsRowPitch(format, width);
    WriteU32(header + OFFSET_PITCH, static_cast<u32>(pitch));
    // A single level is written as 0 with no mip flag, which ParseDdsFile reads back as one level.
    WriteU32(header + OFFSET_MIP_COUNT, levels > 1 ? levels : 0);
    WriteU32(header + OFFSET_PF_SIZE, DDS_PIXEL_FORMAT_SIZE);
    const TMaskedFormat* masked = FindMaskedFormat(format);
    if (dxt)
    {
        WriteU32(header + OFFSET_PF_FLAGS, DDPF_FOURCC);
        WriteU32(header + OFFSET_PF_FOURCC, format);
    }
    else if (masked)
    {
        WriteU32(header + OFFSET_PF_FLAGS, DDPF_RGB | (masked->masks[3] ? DDPF_ALPHAPIXELS : 0));
        WriteU32(header + OFFSET_PF_BITS, masked->bits);
        for (u32 i = 0; i < 4; ++i)
        {
            WriteU32(header + OFFSET_PF_MASKS + 4 * i, masked->masks[i]);
        }
    }
    u32 caps = DDSCAPS_TEXTURE;
    caps |= levels > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0;
    caps |= cube ? DDSCAPS_COMPLEX : 0;
    WriteU32(header + OFFSET_CAPS, caps);
    WriteU32(header + OFFSET_CAPS2, cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES : 0);
    return bytes;
}
