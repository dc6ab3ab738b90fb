// Reading a whole data file with one call into one buffer, the way the chunked-file reader and
// the string store take their files.
#pragma once

#include "kernel/types.h"

// The largest file read whole; anything larger is treated as a file that cannot be opened.
constexpr long MAX_FILE_BUFFER_SIZE = 0x7FFFFFFF;

// The file's bytes in a malloc buffer followed by padding zero bytes, and its size; null when
// the file cannot be opened. The caller frees the buffer.
u8* ReadFileWithPadding(const char* path, u32 padding, u32* size);

// Whether the file can be opened for reading.
bool CanOpenFile(const char* path);
