// Fuzzes reading the quest variables of a campaign save: arbitrary save text is written to a
// file of its own, read as a chunked file and loaded into a campaign's variables. Refused
// entries only warn; a reported fatal error on a broken save is a clean end.
#include "fuzz_support.h"
#include "kernel/parser_file.h"
#include "kernel/script_helper.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
std::string gSavePath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    char pattern[] = "/tmp/vandre-fuzz-XXXXXX";
    int descriptor = mkstemp(pattern);
    if (descriptor >= 0)
    {
        close(descriptor);
    }
    gSavePath = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* save = ::fopen(gSavePath.c_str(), "wb");
    if (save == nullptr)
    {
        return 0;
    }
    fwrite(data, 1, size, save);
    fclose(save);

    CScriptHelper campaign(nullptr, nullptr);
    campaign.FindVariable("FordTaken", true);
    campaign.FindVariable("Gold", true);
    RunFuzzBody(
        [&]()
        {
            CParserFile file(gSavePath.c_str(), true);
            campaign.LoadQuestVariables(&file);
        });
    return 0;
}
