// Fuzzes reading the quest variables of a campaign save: arbitrary save text is written to a
// file of its own, read as an outside chunked file and loaded into a campaign's variables.
// Refused entries only warn; nothing in a broken save may end the program.
#include "fuzz_support.h"
#include "kernel/parser_file.h"
#include "kernel/script_helper.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string gSavePath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    gSavePath = MakeFuzzFolder() + "/campaign.sav";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile(gSavePath, data, size))
    {
        return 0;
    }

    CScriptHelper campaign(nullptr, nullptr);
    campaign.FindVariable("FordTaken", true);
    campaign.FindVariable("Gold", true);
    bool clean = RunFuzzBody(
        [&]()
        {
            CParserFile file(gSavePath.c_str(), true, eParserOutsideFile);
            campaign.LoadQuestVariables(&file);
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
