// Fuzzes the headless battle runner's battle scripts: the input is a script's text, written as the
// script file and read as the runner reads it; a script that is accepted is set up on the bundled
// data (its maps, armies and rules) and its battle run for a few seconds of model time. A script
// the runner cannot use must be refused with its reason: an assertion, a fatal error or any
// other reported end is a finding, as is every crash, sanitizer report or hang.
#include "battle_runner.h"
#include "fuzz_support.h"
#include "headless_data.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace
{
constexpr u32 MOST_FUZZ_TICKS = 90; // a bounded run: three seconds of model time

struct TFuzzWorld
{
    std::string script;
    CHeadlessData* data;
};

TFuzzWorld* World()
{
    static TFuzzWorld* world = []
    {
        InitFuzzing();
        TFuzzWorld* made = new TFuzzWorld;
        made->script = MakeFuzzFolder() + "/script.txt";
        std::filesystem::current_path(VANDRE_DATA_DIR);
        made->data = new CHeadlessData();
        return made;
    }();
    return world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzWorld* world = World();
    if (!WriteFuzzFile(world->script, data, size))
    {
        return 0;
    }
    TBattleScript script;
    std::string problem;
    if (!ParseBattleScript(world->script.c_str(), &script, &problem))
    {
        return 0;
    }
    script.ticks = script.ticks < MOST_FUZZ_TICKS ? script.ticks : MOST_FUZZ_TICKS;
    CBattleRunner runner;
    if (!runner.SetUp(script, &problem))
    {
        return 0;
    }
    runner.Run([](const std::string&) {});
    return 0;
}
