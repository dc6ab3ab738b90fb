// Fuzzes the PCX reader with arbitrary files: a header it refuses ends the input through the
// reported-end hook; everything else must decode within the file or be refused with a warning.
// The checked reader of map data takes the same file from disk and must refuse every bad one
// with its reason, never through the hook.
#include "engine/pcx.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string gPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gPath = MakeFuzzFolder() + "/fuzz.pcx";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<u8> file(data, data + size);
    RunFuzzBody(
        [&]()
        {
            TPcxImage image{};
            if (DecodePCX(&image, file.data(), file.size(), "fuzz.pcx"))
            {
                free(image.pixels);
            }
        });
    if (!WriteFuzzFile(gPath, data, size))
    {
        return 0;
    }
    bool clean = RunFuzzBody(
        [&]()
        {
            TPcxImage image{};
            if (LoadCheckedPCX(&image, gPath.c_str()) == nullptr)
            {
                free(image.pixels);
            }
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
