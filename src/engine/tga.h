// TGA images: the texture cache's reader for everything that has no DDS form, and the format
// the screenshot saver writes. Types 2 (uncompressed true colour) and 10 (run-length coded true
// colour) with 15, 16, 24 or 32 bits a pixel are read; the pixel bytes are kept as the file
// stores them (blue, green, red, alpha), which are the layouts of the codes 0x5550, 0x8880 and
// 0x8888, and bottom-up files are turned the right way up.
//
// Every size in the header is checked against the file before anything is allocated or read:
// a file too short for its image, or a run-length stream that ends early, is unreadable like a
// missing file, and LoadTGA gives the placeholder image for it.
#pragma once

#include "kernel/types.h"

#include <cstddef>

class CVTexture;

constexpr u32 TGA_HEADER_BYTES = 18;
constexpr u8 TGA_TYPE_TRUE_COLOUR = 2;
constexpr u8 TGA_TYPE_RLE_TRUE_COLOUR = 10;
constexpr u8 TGA_DESCRIPTOR_TOP_DOWN = 0x20;

// Decodes a TGA file held in memory into a zeroed record; false (with a warning) when the file
// is not one this reader handles or holds less than its header announces.
bool DecodeTGA(const u8* data, size_t size, CVTexture* texture);

// Fills a zeroed record from a TGA file, or with the placeholder image when the file is missing
// or unreadable.
void LoadTGA(CVTexture* texture, const char* fileName);
