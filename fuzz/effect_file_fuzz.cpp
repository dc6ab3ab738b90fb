// Fuzzes the effect-file parser with arbitrary text: every input must end in a model or in one
// error line, never in a crash, a hang or a read past the text.
#include "fuzz_support.h"
#include "platform/d3dx9/effect_file.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's bytes, so that reading past them is caught.
    std::vector<char> text(data, data + size);
    TEffectFile effect;
    std::string error;
    bool parsed = ParseEffectFile(text.data(), text.size(), "fuzz.fx", &effect, &error);
    if (parsed == error.empty())
    {
        return 0;
    }
    abort();
}
