// Packing and checked expanding of compressed blobs with zlib.
#include "kernel/zlibres.h"

#include "kernel/report.h"

#include <zlib.h>

namespace
{
// Packs a memory block into a zlib stream behind a four-byte raw size, and expands it again with
// checks. The size field is written and read a byte at a time, so host byte order and alignment do
// not matter. Expanding tests the blob's length, then the announced size, and only then runs zlib,
// reporting the first failure as a result code that can be turned into text.
void StoreLittleEndian(u8* bytes, u32 value)
{
    for (u32 i = 0; i < BLOB_HEADER_SIZE; ++i)
    {
        bytes[i] = static_cast<u8>(value >> (8 * i));
    }
}

u32 LoadLittleEndian(const u8* bytes)
{
    u32 value = 0;
    for (u32 i = 0; i < BLOB_HEADER_SIZE; ++i)
    {
        value |= static_cast<u32>(bytes[i]) << (8 * i);
    }
    return value;
}
} // namespace

u32 CompressResource(const void* rawData, u32 rawDataSize, void* compressedData,
                     u32 outputBufferSize, int level)
{
    // This bound exceeds anything zlib can make of rawDataSize bytes.
    VASSERT(outputBufferSize > rawDataSize * 1.1 + 12 + sizeof(u4));
    u8* output = static_cast<u8*>(compressedData);
    StoreLittleEndian(output, rawDataSize);
    // On entry length is the room behind the size field; compress2 replaces it with the bytes
    // actually written.
    uLongf length = outputBufferSize - BLOB_HEADER_SIZE;
    int err = compress2(output + BLOB_HEADER_SIZE, &length, static_cast<const Bytef*>(rawData),
                        rawDataSize, level);
    VASSERT(err == Z_OK);
    return static_cast<u32>(length) + BLOB_HEADER_SIZE;
}

u32 BlobRawSize(const void* compressedData, u32 blobSize)
{
    if (blobSize < BLOB_HEADER_SIZE)
    {
        return 0;
    }
    return LoadLittleEndian(static_cast<const u8*>(compressedData));
}

eBlobResult DecompressResource(const void* compressedData, u32 blobSize, void* output,
                               u32 outputBufferSize)
{
    // Must precede the subtraction below, which would wrap around for a blob under four bytes.
    if (blobSize < BLOB_HEADER_SIZE)
    {
        return eBlobTooShort;
    }
    u32 rawSize = BlobRawSize(compressedData, blobSize);
    if (rawSize > outputBufferSize)
    {
        return eBlobTooLarge;
    }
    uLongf length = outputBufferSize;
    int err = uncompress(static_cast<Bytef*>(output), &length,
                         static_cast<const Bytef*>(compressedData) + BLOB_HEADER_SIZE,
                         blobSize - BLOB_HEADER_SIZE);
    // uncompress also succeeds when the stream yields less than the buffer holds, so the size is
    // compared too: a blob announcing 100 bytes but yielding 90 is corrupt.
    if (err != Z_OK || length != rawSize)
    {
        return eBlobCorrupt;
    }
    return eBlobOK;
}

const char* BlobResultText(eBlobResult result)
{
    switch (result)
    {
    case eBlobOK:
        return "blob is good";
    case eBlobTooShort:
        return "blob is too short to hold its size";
    case eBlobTooLarge:
        return "blob announces more data than its record holds";
    case eBlobCorrupt:
        return "blob is damaged or truncated";
    }
    // Reached only by a value outside the enum.
    return "blob is bad";
}
