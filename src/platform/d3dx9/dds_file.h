// DirectDraw Surface files: the layout D3DX reads and writes for textures and cube textures.
// ParseDdsFile checks a file held in memory (header, pixel format, every level of every face
// within the file's length) and says where each level's data lies; WriteDdsFile lays out the
// same header for the savers. The D3DX texture creators (d3dx9/texture_files.h) build on both.
//
// A file is a 4-byte magic "DDS ", a 124-byte header (with a 32-byte pixel format inside), then
// the faces one after another (one face, or six for a cube in the order +X, -X, +Y, -Y, +Z, -Z),
// each a chain of mip levels from the largest down. Uncompressed levels are packed rows; DXT
// levels are rows of 4 x 4 blocks of 8 (DXT1) or 16 (DXT3, DXT5) bytes.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <string>
#include <vector>

// Format codes as D3DFORMAT numbers them (the FourCC codes are their four characters).
constexpr u32 DDS_FORMAT_R8G8B8 = 20;
constexpr u32 DDS_FORMAT_A8R8G8B8 = 21;
constexpr u32 DDS_FORMAT_X8R8G8B8 = 22;
constexpr u32 DDS_FORMAT_R5G6B5 = 23;
constexpr u32 DDS_FORMAT_X1R5G5B5 = 24;
constexpr u32 DDS_FORMAT_A1R5G5B5 = 25;
constexpr u32 DDS_FORMAT_A4R4G4B4 = 26;
constexpr u32 DDS_FORMAT_X4R4G4B4 = 30;
constexpr u32 DDS_FORMAT_DXT1 = 0x31545844; // "DXT1"
constexpr u32 DDS_FORMAT_DXT3 = 0x33545844; // "DXT3"
constexpr u32 DDS_FORMAT_DXT5 = 0x35545844; // "DXT5"

constexpr u32 DDS_MAGIC = 0x20534444; // "DDS "
constexpr u32 DDS_HEADER_SIZE = 124;
constexpr u32 DDS_PIXEL_FORMAT_SIZE = 32;
constexpr u32 DDS_FILE_HEADER_BYTES = 4 + DDS_HEADER_SIZE;
constexpr u32 DDS_CUBE_FACES = 6;
// The largest edge accepted; Direct3D 9 hardware goes no further.
constexpr u32 MAX_DDS_DIMENSION = 16384;

// Header flags, pixel-format flags and caps of the DDS header.
constexpr u32 DDSD_CAPS = 0x1;
constexpr u32 DDSD_HEIGHT = 0x2;
constexpr u32 DDSD_WIDTH = 0x4;
constexpr u32 DDSD_PITCH = 0x8;
constexpr u32 DDSD_PIXELFORMAT = 0x1000;
constexpr u32 DDSD_MIPMAPCOUNT = 0x20000;
constexpr u32 DDSD_LINEARSIZE = 0x80000;
constexpr u32 DDSD_DEPTH = 0x800000;
constexpr u32 DDPF_ALPHAPIXELS = 0x1;
constexpr u32 DDPF_FOURCC = 0x4;
constexpr u32 DDPF_RGB = 0x40;
constexpr u32 DDSCAPS_COMPLEX = 0x8;
constexpr u32 DDSCAPS_TEXTURE = 0x1000;
constexpr u32 DDSCAPS_MIPMAP = 0x400000;
constexpr u32 DDSCAPS2_CUBEMAP = 0x200;
constexpr u32 DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
constexpr u32 DDSCAPS2_VOLUME = 0x200000;

struct TDdsLevel
{
    u32 width;
    u32 height;
    size_t offset; // from the start of the file
    size_t size;
};

struct TDdsImage
{
    u32 width;
    u32 height;
    u32 format; // one of the DDS_FORMAT_ codes
    u32 levels; // mip levels of each face
    bool cube;
    // levels entries per face, face after face.
    std::vector<TDdsLevel> level;

    const TDdsLevel& Level(u32 face, u32 index) const { return level[face * levels + index]; }
};

// True for the three block-compressed formats.
bool IsDxtFormat(u32 format);
// Bytes of one pixel (uncompressed) or of one 4 x 4 block (DXT); 0 for a code not listed above.
u32 DdsFormatBytes(u32 format);
// Bytes of one level of the given size.
size_t DdsLevelSize(u32 format, u32 width, u32 height);
// Bytes of one row of pixels, or of 4 x 4 blocks for DXT, of the given width.
size_t DdsRowPitch(u32 format, u32 width);
// Rows of pixels, or of blocks for DXT, of the given height.
u32 DdsRowCount(u32 format, u32 height);

// Reads the header and places every level; false with the reason when the file is not a DDS
// this reader handles or when any level would run past the end of the data.
bool ParseDdsFile(const u8* data, size_t size, TDdsImage* image, std::string* why);

// The 128 bytes that open a DDS file of this description (levels > 1 adds the mip-map fields,
// cube adds all six faces).
std::vector<u8> MakeDdsHeader(u32 width, u32 height, u32 format, u32 levels, bool cube);
