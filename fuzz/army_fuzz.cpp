// Fuzzes the army text reader with arbitrary "[ARMY]" chunks (saves and army files come from
// outside), against small rule tables; an army it accepts is also written back.
#include "fuzz_support.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "rule_tables_fixture.h"

#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitArmyFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = ::fopen("army.sav", "wb");
    if (out == nullptr)
    {
        return 0;
    }
    fwrite(data, 1, size, out);
    fclose(out);
    std::unique_ptr<CArmy> army(new CArmy());
    RunFuzzBody(
        [&]()
        {
            CParserFile file("army.sav", true);
            CParserChunk* chunk = file.FindChunk("ARMY");
            char problem[ARMY_PROBLEM_SIZE];
            if (chunk != nullptr && army->Read(file, chunk, problem, sizeof(problem)))
            {
                FILE* back = ::fopen("back.sav", "w");
                army->Write(back);
                fclose(back);
            }
        });
    return 0;
}
