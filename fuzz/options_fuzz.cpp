// Fuzzes the reader of the user options, "OPTIONS.TXT" in the per-user folder: every value it
// takes stays within its option's range, the user name stays terminated, and what it saves reads
// back to the same options.
#include "app/options.h"
#include "app/user_folder.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace
{
std::string gOptionsPath;

// The options, checked against their ranges.
void CheckRanges(const COptions& options)
{
    for (int i = 0; i < NUM_OPTIONS; ++i)
    {
        if (options.mValues[i] < gOptionInfo[i].mMin || options.mValues[i] > gOptionInfo[i].mMax)
        {
            abort();
        }
    }
    if (options.mUserNameEnd != 0)
    {
        abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    const std::string home = MakeFuzzFolder();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    mkdir((home + "/Documents").c_str(), 0700);
    mkdir((home + "/Documents/VDR").c_str(), 0700);
    gOptionsPath = home + "/Documents/VDR/" + OPTIONS_FILE;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzFile(gOptionsPath, data, size);
    RunFuzzBody(
        []()
        {
            COptions read;
            CheckRanges(read);
            read.Save();
            COptions again;
            if (memcmp(read.mValues, again.mValues, sizeof(read.mValues)) != 0 ||
                memcmp(read.mUserName, again.mUserName, sizeof(read.mUserName)) != 0)
            {
                abort();
            }
        });
    return 0;
}
