// Whole-file reads through the platform's case-blind fopen.
#include "engine/file_data.h"

#include <cstdio>

#include "platform/win32/crt.h"

// Probes the size by seeking to the end, rewinds, then takes everything in one fread; a failure on
// the way leaves the vector empty, so a short read is not passed on.
bool ReadFileData(const char* fileName, std::vector<u8>* data)
{
    data->clear();
    FILE* file = fopen(fileName, "rb");
    if (file == nullptr)
    {
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = size >= 0 && static_cast<unsigned long>(size) <= MAX_FILE_DATA_BYTES &&
         fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        data->resize(static_cast<size_t>(size));
        // An empty file reads 0 of 0 bytes and succeeds.
        ok = fread(data->data(), 1, data->size(), file) == data->size();
    }
    fclose(file);
    if (!ok)
    {
        data->clear();
    }
    return ok;
}
