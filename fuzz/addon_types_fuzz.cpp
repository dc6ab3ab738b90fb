// Fuzzes the addon types reader ("DATA\ADDONTYPES.TXT"): the weapon and shield kinds that
// addons and skills name, read first by the skills' load, here with the fixture's skill table.
// Every kind it keeps fits its table and its name field.
#include "fuzz_support.h"
#include "gamedata/side_data.h"
#include "rule_tables_fixture.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    InitRuleFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunOnNamedTables(
        [&](CSideData& sides)
        {
            WriteFuzzFile("data/addontypes.txt", data, size);
            sides.LoadSkills();
            for (u32 type = 0; type < eatMaxKalderAddons; ++type)
            {
                if (sides.mAddonTypeCounts[type] > MAX_ADDON_TYPES)
                {
                    abort();
                }
                for (u32 i = 0; i < sides.mAddonTypeCounts[type]; ++i)
                {
                    if (strnlen(sides.mAddonTypeNames[type][i], ADDON_TYPE_NAME_SIZE) >=
                        ADDON_TYPE_NAME_SIZE)
                    {
                        abort();
                    }
                }
            }
        });
    return 0;
}
