// Fuzzes the PCX reader with arbitrary files: a header it refuses ends the input through the
// reported-end hook; everything else must decode within the file or be refused with a warning.
#include "engine/pcx.h"
#include "fuzz_support.h"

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
    RunFuzzBody(
        [&]()
        {
            TPcxImage image{};
            if (DecodePCX(&image, file.data(), file.size(), "fuzz.pcx"))
            {
                free(image.pixels);
            }
        });
    return 0;
}
