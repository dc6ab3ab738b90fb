// Fuzzes the army text reader with arbitrary "[ARMY]" chunks (saves and army files come from
// outside), against small rule tables; an army it accepts is also written back. Read as an
// outside file, nothing in the text may end the program: a fault refuses the army.
#include "fuzz_support.h"
#include "gamedata/army.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "rule_tables_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitArmyFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile("army.sav", data, size))
    {
        return 0;
    }
    std::unique_ptr<CArmy> army(new CArmy());
    bool clean = RunFuzzBody(
        [&]()
        {
            CParserFile file("army.sav", true, eParserOutsideFile);
            CParserChunk* chunk = file.FindChunk("ARMY");
            char problem[ARMY_PROBLEM_SIZE];
            if ((chunk != nullptr || file.HasFault()) &&
                army->Read(file, chunk, problem, sizeof(problem)))
            {
                FILE* back = ::fopen("back.sav", "w");
                army->Write(back);
                fclose(back);
            }
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
