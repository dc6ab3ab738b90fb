// The TGA reader: header checks, uncompressed and run-length pixel data, row order.
#include "engine/tga.h"

#include "engine/file_data.h"
#include "engine/texture.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr u8 TGA_RLE_PACKET = 0x80;
constexpr u8 TGA_PACKET_COUNT = 0x7F;
constexpr u32 TGA_MAX_PACKET_PIXELS = 128;

struct TTgaHeader
{
    u8 idLength;
    u8 colourMapType;
    u8 imageType;
    u16 colourMapLength;
    u8 colourMapEntryBits;
    u16 width;
    u16 height;
    u8 bitsPerPixel;
    u8 descriptor;
};

u16 ReadU16(const u8* p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}

TTgaHeader ReadHeader(const u8* data)
{
    TTgaHeader header;
    header.idLength = data[0];
    header.colourMapType = data[1];
    header.imageType = data[2];
    header.colourMapLength = ReadU16(data + 5);
    header.colourMapEntryBits = data[7];
    header.width = ReadU16(data + 12);
    header.height = ReadU16(data + 14);
    header.bitsPerPixel = data[16];
    header.descriptor = data[17];
    return header;
}

ePixelFormat FormatOfDepth(u8 bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 15:
    case 16:
        return ePixelFormat555;
    case 24:
        return ePixelFormat888;
    case 32:
        return ePixelFormat8888;
    default:
        return ePixelFormatUnknown;
    }
}

// Where the pixel data begins: after the header, the image id and any colour map (which true
// colour images do not use).
size_t PixelDataOffset(const TTgaHeader& header)
{
    size_t mapBytes = header.colourMapType != 0 ? static_cast<size_t>(header.colourMapLength) *
                                                      ((header.colourMapEntryBits + 7u) / 8u)
                                                : 0;
    return TGA_HEADER_BYTES + header.idLength + mapBytes;
}

// The fewest data bytes the image can take: the whole image uncompressed, or for run-length
// data one repeat packet per 128 pixels of every row, since each row starts a new packet.
// Checked before the image is allocated, so a small file cannot ask for a huge one.
u64 FewestDataBytes(const TTgaHeader& header, u32 bytesPerPixel)
{
    u64 rowBytes = static_cast<u64>(header.width) * bytesPerPixel;
    if (header.imageType == TGA_TYPE_TRUE_COLOUR)
    {
        return rowBytes * header.height;
    }
    u64 packets = (header.width + TGA_MAX_PACKET_PIXELS - 1) / TGA_MAX_PACKET_PIXELS;
    return packets * (1 + bytesPerPixel) * header.height;
}

// Decodes one run-length row into dest; false when the data ends before the row is full.
// Pixels of a packet that run past the end of the row are read and dropped.
bool DecodeRleRow(u8* dest, u32 width, u32 bytesPerPixel, const u8** cursor, const u8* end)
{
    const u8* p = *cursor;
    u32 column = 0;
    while (column < width)
    {
        if (p == end)
        {
            return false;
        }
        u8 packet = *p++;
        u32 count = (packet & TGA_PACKET_COUNT) + 1u;
        bool repeat = (packet & TGA_RLE_PACKET) != 0;
        size_t packetBytes = repeat ? bytesPerPixel : static_cast<size_t>(count) * bytesPerPixel;
        if (static_cast<size_t>(end - p) < packetBytes)
        {
            return false;
        }
        u32 kept = count < width - column ? count : width - column;
        for (u32 i = 0; i < kept; ++i)
        {
            const u8* source = repeat ? p : p + static_cast<size_t>(i) * bytesPerPixel;
            memcpy(dest + static_cast<size_t>(column + i) * bytesPerPixel, source, bytesPerPixel);
        }
        column += kept;
        p += packetBytes;
    }
    *cursor = p;
    return true;
}

// Decodes the pixel data into image (rows in file order); false when the data runs out.
bool DecodeRows(const TTgaHeader& header, u32 bytesPerPixel, const u8* data, const u8* end,
                u8* image)
{
    size_t rowBytes = static_cast<size_t>(header.width) * bytesPerPixel;
    if (header.imageType == TGA_TYPE_TRUE_COLOUR)
    {
        memcpy(image, data, rowBytes * header.height);
        return true;
    }
    for (u32 row = 0; row < header.height; ++row)
    {
        if (!DecodeRleRow(image + row * rowBytes, header.width, bytesPerPixel, &data, end))
        {
            return false;
        }
    }
    return true;
}

// Reverses the order of the rows in place, so that a bottom-up image starts with its top row.
void FlipRows(u8* image, size_t rowBytes, u32 height)
{
    std::vector<u8> swap(rowBytes);
    for (u32 top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    {
        u8* a = image + top * rowBytes;
        u8* b = image + bottom * rowBytes;
        memcpy(swap.data(), a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, swap.data(), rowBytes);
    }
}

bool CheckHeader(const TTgaHeader& header, size_t size, u32* bytesPerPixel)
{
    ePixelFormat format = FormatOfDepth(header.bitsPerPixel);
    if (format == ePixelFormatUnknown)
    {
        LogWarning("DecodeTGA::Unknown Format %X", static_cast<u32>(header.bitsPerPixel));
        return false;
    }
    if (header.imageType != TGA_TYPE_TRUE_COLOUR && header.imageType != TGA_TYPE_RLE_TRUE_COLOUR)
    {
        LogWarning("DecodeTGA::Invalid Data Type");
        return false;
    }
    if (header.width == 0 || header.height == 0)
    {
        LogWarning("DecodeTGA::Empty image");
        return false;
    }
    *bytesPerPixel = BytesPerPixel(format);
    size_t offset = PixelDataOffset(header);
    if (offset > size || FewestDataBytes(header, *bytesPerPixel) > size - offset)
    {
        LogWarning("DecodeTGA::File too short for its %u x %u image", header.width, header.height);
        return false;
    }
    return true;
}
} // namespace

bool DecodeTGA(const u8* data, size_t size, CVTexture* texture)
{
    if (size < TGA_HEADER_BYTES)
    {
        LogWarning("DecodeTGA::File too short for its header");
        return false;
    }
    TTgaHeader header = ReadHeader(data);
    u32 bytesPerPixel = 0;
    if (!CheckHeader(header, size, &bytesPerPixel))
    {
        return false;
    }
    size_t rowBytes = static_cast<size_t>(header.width) * bytesPerPixel;
    u8* image = static_cast<u8*>(malloc(rowBytes * header.height));
    if (image == nullptr)
    {
        LogWarning("DecodeTGA::Out of memory for a %u x %u image", header.width, header.height);
        return false;
    }
    if (!DecodeRows(header, bytesPerPixel, data + PixelDataOffset(header), data + size, image))
    {
        LogWarning("DecodeTGA::Run-length data ends before the image");
        free(image);
        return false;
    }
    if (!(header.descriptor & TGA_DESCRIPTOR_TOP_DOWN))
    {
        FlipRows(image, rowBytes, header.height);
    }
    texture->mWidth = header.width;
    texture->mHeight = header.height;
    texture->mFormat = FormatOfDepth(header.bitsPerPixel);
    texture->mPixels = image;
    return true;
}

void LoadTGA(CVTexture* texture, const char* fileName)
{
    std::vector<u8> data;
    if (!ReadFileData(fileName, &data) || data.size() < TGA_HEADER_BYTES ||
        !DecodeTGA(data.data(), data.size(), texture))
    {
        MakePlaceholderImage(texture);
    }
}
