// The compressed blob: large records that travel to the peer (the army record at the start of a
// two-player battle, the squad snapshot of the out-of-sync check) are packed with zlib first.
// A blob is the raw size as an unsigned 32-bit little-endian number followed by the zlib stream
// (RFC 1950) that compress2 writes; its total length is known to the transport, not stored.
//
// Blobs arrive from the peer, so expanding one is checked: a blob that is too short, announces
// more data than the receiver's record holds, or does not expand to exactly its announced size
// is reported bad, and the receiver refuses it with a warning.
#pragma once

#include "kernel/types.h"

// Bytes of the raw-size field in front of the zlib stream.
constexpr u32 BLOB_HEADER_SIZE = 4;
// The zlib level the two-player transfers use.
constexpr int BLOB_DEFAULT_LEVEL = 6;

enum eBlobResult
{
    eBlobOK,
    eBlobTooShort, // not even the raw-size field
    eBlobTooLarge, // announces more bytes than the output buffer holds
    eBlobCorrupt,  // the stream is damaged or truncated, or expands to another size
};

// Writes the blob of the raw data into the output buffer, which must be larger than
// rawDataSize x 1.1 + 16 bytes; returns the blob's total size.
u32 CompressResource(const void* rawData, u32 rawDataSize, void* compressedData,
                     u32 outputBufferSize, int level);

// Expands a blob into the output buffer; on anything but eBlobOK the buffer's contents are not
// to be used.
eBlobResult DecompressResource(const void* compressedData, u32 blobSize, void* output,
                               u32 outputBufferSize);

// The raw size the blob announces, or 0 when it is too short to hold one.
u32 BlobRawSize(const void* compressedData, u32 blobSize);

// A short description of a result for the receiver's warning.
const char* BlobResultText(eBlobResult result);
