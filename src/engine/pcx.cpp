// The PCX reader: header checks, run-length rows and the trailing palette.
#include "engine/pcx.h"

#include "engine/file_data.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Turns the bytes of a PCX file into palette indices and a 256-colour table, refusing input whose
// sizes do not add up. LoadPCX and LoadCheckedPCX clear the image and read the file through
// ReadPCXFile, then hand the bytes to DecodePCX, which checks the sizes, expands the rows with
// DecodePCXData and converts the palette. LoadCheckedPCX first asks PcxHeaderProblem, because
// DecodePCX asserts on a bad header instead of returning. The image's fields are filled only after
// every step has succeeded, so a failed load keeps loaded at 0.
constexpr u8 PCX_RUN_MARK = 0xC0;
constexpr u8 PCX_RUN_COUNT = 0x3F;

// Low byte first: the bytes 0x7F 0x02 give 0x027F, which is 639.
u16 ReadU16(const u8* p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}

// The fewest data bytes height rows can take: a run of two bytes covers at most 63 bytes of a
// scan line, and no run carries over into the next row. Checked before the image is allocated,
// so a small file cannot ask for a huge one.
u64 FewestDataBytes(const TPcxHeader& header, u32 height)
{
    u64 lineBytes = static_cast<u64>(header.planes) * header.bytesPerLine;
    // Rounds 2 * lineBytes / 63 up. A line of 640 bytes gives (1280 + 62) / 63 = 21 bytes per row.
    // This is a lower bound, so passing it does not prove that the rows are complete;
    // DecodePCXData still tests for the end of the data.
    return static_cast<u64>(height) * ((2 * lineBytes + PCX_RUN_COUNT - 1) / PCX_RUN_COUNT);
}

bool CheckSizes(const TPcxHeader& header, size_t size, const char* fileName)
{
    // Must come first: the subtraction in the row check below is unsigned and would wrap for a
    // smaller file.
    if (size < PCX_HEADER_BYTES + PCX_PALETTE_BYTES)
    {
        LogWarning("PCX file %s is too short for its palette", fileName);
        return false;
    }
    if (header.xMax < header.xMin || header.yMax < header.yMin)
    {
        LogWarning("PCX file %s has an empty image", fileName);
        return false;
    }
    // The bounds are inclusive, so xMin 0 and xMax 639 make 640 pixels. The test above keeps the
    // subtraction from going negative.
    u32 width = header.xMax - header.xMin + 1u;
    u32 height = header.yMax - header.yMin + 1u;
    u32 lineBytes = static_cast<u32>(header.planes) * header.bytesPerLine;
    // Each row copies width bytes out of the decoded scan line, so a wider image would read past
    // it.
    if (width > lineBytes)
    {
        LogWarning("PCX file %s is wider (%u) than its scan line (%u)", fileName, width, lineBytes);
        return false;
    }
    if (FewestDataBytes(header, height) > size - PCX_HEADER_BYTES - PCX_PALETTE_BYTES)
    {
        LogWarning("PCX file %s is too short for its %u rows", fileName, height);
        return false;
    }
    return true;
}

// An empty image and the whole file, or false (logged) when the file cannot be read.
bool ReadPCXFile(TPcxImage* image, const char* fileName, std::vector<u8>* data)
{
    // Cleared before the read, so that a failure here or later in DecodePCX leaves an image that
    // is marked not loaded and holds no pixels.
    image->loaded = 0;
    image->width = 0;
    image->height = 0;
    image->pixels = nullptr;
    if (!ReadFileData(fileName, data))
    {
        DebugPrint("Failed to open PCX file for reading: %s", fileName);
        return false;
    }
    return true;
}
} // namespace

TPcxHeader ReadPcxHeader(const u8* data)
{
    TPcxHeader header;
    header.Id = data[0];
    header.bitsPerPixel = data[3];
    header.xMin = ReadU16(data + 4);
    header.yMin = ReadU16(data + 6);
    header.xMax = ReadU16(data + 8);
    header.yMax = ReadU16(data + 10);
    header.planes = data[65];
    header.bytesPerLine = ReadU16(data + 66);
    return header;
}

// Expands one scan line at a time into a buffer, then copies the visible part to dest. The caller
// must have checked the sizes, since width is not compared with the line here.
const u8* DecodePCXData(u8* dest, const u8* data, const u8* end, const TPcxHeader& header)
{
    u32 width = header.xMax - header.xMin + 1u;
    u32 height = header.yMax - header.yMin + 1u;
    std::vector<u8> line(static_cast<size_t>(header.bitsPerPixel) * header.planes *
                         header.bytesPerLine);
    for (u32 row = 0; row < height; ++row)
    {
        // Reset for each row but not for each plane: a run may continue into the next plane of its
        // row, while what is left of it at the row's end is dropped.
        u32 count = 0;
        u8 value = 0;
        for (u32 plane = 0; plane < header.planes; ++plane)
        {
            u8* part = line.data() + static_cast<size_t>(plane) * header.bytesPerLine;
            u32 filled = 0;
            while (filled < header.bytesPerLine)
            {
                if (count == 0)
                {
                    if (data == end)
                    {
                        return nullptr;
                    }
                    u8 b = *data++;
                    // Both top bits set mark a run: 0xC5 0x07 writes the value 7 five times, while
                    // a plain 0x2A stands for itself once. A value of 0xC0 or more therefore has
                    // to be stored as a run, even for a single pixel.
                    if ((b & PCX_RUN_MARK) == PCX_RUN_MARK)
                    {
                        if (data == end)
                        {
                            return nullptr;
                        }
                        count = b & PCX_RUN_COUNT;
                        value = *data++;
                        // A run of length 0 uses up its two bytes and writes nothing; the loop
                        // goes on to the next code.
                        if (count == 0)
                        {
                            continue;
                        }
                    }
                    else
                    {
                        count = 1;
                        value = b;
                    }
                }
                // Stops at the end of the plane even when the run is longer, so part is never
                // overfilled; count keeps the remainder.
                for (; count > 0 && filled < header.bytesPerLine; --count)
                {
                    part[filled++] = value;
                }
            }
        }
        // Rows are packed without padding in dest; bytes of the scan line beyond width are left
        // out.
        memcpy(dest + static_cast<size_t>(row) * width, line.data(), width);
    }
    return data;
}

bool DecodePCX(TPcxImage* image, const u8* data, size_t size, const char* fileName)
{
    VASSERT(size >= PCX_HEADER_BYTES && "bytes >= sizeof( header )");
    TPcxHeader header = ReadPcxHeader(data);
    VASSERT(header.Id == PCX_ID_VALUE);
    if (header.bitsPerPixel * header.planes != 8)
    {
        FatalError("Trying to load a non-paletted PCX file: %s", fileName);
    }
    // Done before the allocation below, whose size comes from the header alone.
    if (!CheckSizes(header, size, fileName))
    {
        return false;
    }
    u32 width = header.xMax - header.xMin + 1u;
    u32 height = header.yMax - header.yMin + 1u;
    u8* pixels = static_cast<u8*>(malloc(static_cast<size_t>(width) * height));
    // The palette is found from the end of the file, and its start also bounds the image data, so
    // a run cannot read palette bytes as pixels.
    const u8* paletteStart = data + size - PCX_PALETTE_BYTES;
    // A failed allocation takes the same exit as short data; free accepts null.
    if (pixels == nullptr ||
        DecodePCXData(pixels, data + PCX_HEADER_BYTES, paletteStart, header) == nullptr)
    {
        LogWarning("PCX file %s is too short for its image data", fileName);
        free(pixels);
        return false;
    }
    for (u32 i = 0; i < PCX_PALETTE_COLOURS; ++i)
    {
        const u8* rgb = paletteStart + 3 * i;
        // The bytes 0x10 0x20 0x30 become 0x00102030; the top byte stays 0.
        image->palette[i] = static_cast<u32>(rgb[0]) << 16 | static_cast<u32>(rgb[1]) << 8 | rgb[2];
    }
    image->width = width;
    image->height = height;
    // From here the buffer belongs to the image's owner.
    image->pixels = pixels;
    image->loaded = 1;
    return true;
}

// The result of DecodePCX is not passed on; callers look at the image's loaded field.
void LoadPCX(TPcxImage* image, const char* fileName)
{
    std::vector<u8> data;
    if (ReadPCXFile(image, fileName, &data))
    {
        DecodePCX(image, data.data(), data.size(), fileName);
    }
}

const char* PcxHeaderProblem(const u8* data, size_t size)
{
    // Tested before ReadPcxHeader, which reads as far as byte 67 without knowing the size.
    if (size < PCX_HEADER_BYTES)
    {
        return "it is shorter than a PCX header";
    }
    const TPcxHeader header = ReadPcxHeader(data);
    if (header.Id != PCX_ID_VALUE)
    {
        return "it is not a PCX file";
    }
    if (header.bitsPerPixel * header.planes != 8)
    {
        return "it is not an 8-bit paletted image";
    }
    return nullptr;
}

const char* LoadCheckedPCX(TPcxImage* image, const char* fileName)
{
    std::vector<u8> data;
    if (!ReadPCXFile(image, fileName, &data))
    {
        return "it cannot be read";
    }
    const char* problem = PcxHeaderProblem(data.data(), data.size());
    if (problem != nullptr)
    {
        return problem;
    }
    if (!DecodePCX(image, data.data(), data.size(), fileName))
    {
        return "its image does not fit in the file";
    }
    return nullptr;
}
