// Reading a whole data file with one call into one buffer, the way the chunked-file reader and
// the string store take their files.
#pragma once

#include "kernel/types.h"

// The file's bytes in a malloc buffer followed by padding zero bytes, and its size; null when
// the file cannot be opened. The caller frees the buffer.
u8* ReadFileWithPadding(const char* path, u32 padding, u32* size);
