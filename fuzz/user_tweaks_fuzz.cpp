// Fuzzes the reader of the player's tweak file, "USER.TXT" in the per-user folder, applied as at
// start-up: a tweak takes the value the file gives it or keeps the one it had, so applying the
// file over the defaults and over zeros must agree on every tweak the file sets.
#include "fuzz_support.h"
#include "kernel/tweak.h"

#include <cstdlib>
#include <string>

namespace
{
std::string gUserFile;
int gDefaults[MAX_TWEAKS];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gUserFile = MakeFuzzFolder() + "/" + TWEAK_USER_FILE;
    SetDefaultTweaks(gDefaults);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzFile(gUserFile, data, size);
    int overDefaults[MAX_TWEAKS];
    SetDefaultTweaks(overDefaults);
    int overZeros[MAX_TWEAKS] = {};
    const bool clean =
        RunFuzzBody([&]() { ApplyTweakFile(overDefaults, gUserFile.c_str(), true); }) &&
        RunFuzzBody([&]() { ApplyTweakFile(overZeros, gUserFile.c_str(), true); });
    for (int i = 0; clean && i < MAX_TWEAKS; ++i)
    {
        const bool untouched = overDefaults[i] == gDefaults[i] && overZeros[i] == 0;
        if (!untouched && overDefaults[i] != overZeros[i])
        {
            abort();
        }
    }
    return 0;
}
