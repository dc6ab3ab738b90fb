// Fuzzes the reader of a map's grass types file with arbitrary text: it is refused with a reason
// or read into at most 16 types, each small enough for the grass vertex packing and with a name
// that ends within its record.
#include "fuzz_support.h"
#include "scenery/grass_fx.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TGrassType types[MAX_GRASS_TYPES];
    s32 count = -1;
    std::string reason;
    if (!ReadGrassTypes(reinterpret_cast<const char*>(data), size, types, &count, &reason))
    {
        if (reason.empty())
        {
            abort();
        }
        return 0;
    }
    if (count < 0 || count > MAX_GRASS_TYPES)
    {
        abort();
    }
    for (s32 i = 0; i < count; ++i)
    {
        const TGrassType& type = types[i];
        if (!(std::fabs(type.width) <= GRASS_MAX_WIDTH) ||
            !(type.height >= 0.0f && type.height <= GRASS_MAX_HEIGHT) ||
            type.name[GRASS_NAME_CHARS] != 0)
        {
            abort();
        }
    }
    return 0;
}
