// Fuzzes the DDS header reader: every level it places must lie inside the file.
#include "fuzz_support.h"
#include "platform/d3dx9/dds_file.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<u8> file(data, data + size);
    TDdsImage image;
    std::string why;
    if (!ParseDdsFile(file.data(), file.size(), &image, &why))
    {
        return 0;
    }
    for (const TDdsLevel& level : image.level)
    {
        if (level.offset + level.size > file.size())
        {
            abort();
        }
    }
    return 0;
}
