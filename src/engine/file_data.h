// Whole-file reads for the image and effect readers: each of them takes a file into memory at
// once and decodes it from there, checking every size against the length read.
#pragma once

#include "kernel/types.h"

#include <vector>

// Maximum size of a file read whole; a larger file is refused as unreadable.
constexpr u32 MAX_FILE_DATA_BYTES = 256u * 1024u * 1024u;

// Reads a game path ("DATA\GFX\SKY.DDS") in binary; false when it cannot be opened or read.
bool ReadFileData(const char* fileName, std::vector<u8>* data);
