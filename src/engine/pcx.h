// 8-bit paletted PCX images, read for map data (the battle map's terrain image, a campaign's
// area image) rather than for drawing: one palette index per pixel and the 256-colour palette
// from the end of the file.
//
// The reader checks the header's sizes against the file: the image must fit in the bytes of a
// scan line, the run-length data must hold every row before the palette, and the file must be
// long enough for the 768-byte palette. A file that fails these checks is logged and left not
// loaded, as a missing file is. LoadCheckedPCX also checks the header first and says what is
// wrong, for the readers of map data that name the file they refuse.
#pragma once

#include "kernel/types.h"

#include <cstddef>

constexpr u32 PCX_HEADER_BYTES = 128;
constexpr u32 PCX_PALETTE_BYTES = 768;
constexpr u32 PCX_PALETTE_COLOURS = 256;
constexpr u8 PCX_ID_VALUE = 10;

// The header fields the reader uses (the rest of the 128 bytes is ignored).
struct TPcxHeader
{
    u8 Id;
    u8 bitsPerPixel;
    u16 xMin;
    u16 yMin;
    u16 xMax;
    u16 yMax;
    u8 planes;
    u16 bytesPerLine;
};

struct TPcxImage
{
    u32 width;
    u32 height;
    u8* pixels; // width x height palette indices, top row first (C heap, the owner frees it)
    u32 palette[PCX_PALETTE_COLOURS]; // 0x00RRGGBB
    u8 loaded;
};

// The used fields of the first 128 bytes.
TPcxHeader ReadPcxHeader(const u8* data);

// Fills image from a PCX file held in memory; false when the file is not a readable 8-bit
// image (the reason is logged with the file name). A short file and a bad identifier are
// assertions and a file that is not paletted is fatal, as for the file form below.
bool DecodePCX(TPcxImage* image, const u8* data, size_t size, const char* fileName);

// Run-length decodes height rows of the image into dest (width x height bytes). Returns the
// position after the data used, or null when the rows need more data than there is before end.
const u8* DecodePCXData(u8* dest, const u8* data, const u8* end, const TPcxHeader& header);

// Reads a PCX file into image; a missing or unreadable file leaves it not loaded.
void LoadPCX(TPcxImage* image, const char* fileName);

// What keeps DecodePCX from taking the file's header, as a phrase ("it is not a PCX file"), or
// null when it may be given the file.
const char* PcxHeaderProblem(const u8* data, size_t size);

// Reads a PCX file as LoadPCX does, for a reader that refuses a bad file by its name and its own
// instead of stopping on the header's assertions: what keeps the file from being read, as a
// phrase, the image left not loaded; null once it is loaded.
const char* LoadCheckedPCX(TPcxImage* image, const char* fileName);
