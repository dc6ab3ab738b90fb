// Whole-file reads into zero-padded buffers.
#include "kernel/file_buffer.h"

#include "kernel/report.h"

#include <cstdlib>

#include "platform/win32/crt.h"

u8* ReadFileWithPadding(const char* path, u32 padding, u32* size)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
    {
        return nullptr;
    }
    long length = 0;
    if (fseek(file, 0, SEEK_END) == 0)
    {
        length = ftell(file);
    }
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
    {
        length = 0;
    }
    // A folder opens as a stream whose end lies at the largest offset: it is no file to read.
    if (length > MAX_FILE_BUFFER_SIZE)
    {
        fclose(file);
        return nullptr;
    }
    u8* bytes = static_cast<u8*>(calloc(static_cast<size_t>(length) + padding, 1));
    VASSERT(bytes != nullptr && "Out of memory reading a file");
    *size = static_cast<u32>(fread(bytes, 1, static_cast<size_t>(length), file));
    fclose(file);
    return bytes;
}

bool CanOpenFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    fclose(file);
    return true;
}
