// Fuzzes the scenario file reader with arbitrary scenario text against small rule tables, and
// checks each scenario it accepts against a map of 24 x 24 order tiles. Scenario files come from
// outside (campaign folders): nothing in them may end the program, a fault refuses the file.
#include "campaign/scenario.h"
#include "fuzz_support.h"
#include "rule_tables_fixture.h"

#include <cstdlib>
#include <memory>

namespace
{
constexpr s32 FUZZ_MAP_TILES = 24;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitArmyFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile("test.WSS", data, size))
    {
        return 0;
    }
    std::unique_ptr<CScenario> scenario(new CScenario());
    bool clean = RunFuzzBody(
        [&]()
        {
            char problem[SCENARIO_PROBLEM_SIZE];
            if (scenario->Load("test.WSS", problem, sizeof(problem)))
            {
                scenario->CheckTiles(FUZZ_MAP_TILES, FUZZ_MAP_TILES, problem, sizeof(problem));
            }
        });
    if (!clean)
    {
        abort();
    }
    return 0;
}
