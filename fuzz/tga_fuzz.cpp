// Fuzzes the TGA decoder with arbitrary files: every image it accepts must have been read
// within the file, and everything else refused with a warning.
#include "engine/texture.h"
#include "engine/tga.h"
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
            CVTexture texture{};
            if (DecodeTGA(file.data(), file.size(), &texture))
            {
                free(texture.mPixels);
            }
        });
    return 0;
}
