// Fuzzes the battle-script function set with battle and card scripts: the input is a script's
// text, compiled against the function set with the variables a card is handed, and run after
// each tick of a short battle of the headless runner on the bundled data, squads of both sides
// placed as a scenario places them, with every hook of the battle view present. A script that
// does not compile, or whose call is refused by the function set as a fatal script error, is a
// clean end; an assertion or a fatal error while the battle runs with what the script did to it
// is a finding, as is every crash, sanitizer report or hang. Scripts with loops are compiled but
// not run, as a loop may never end.
#include "battle/battle_script_handler.h"
#include "battle/battle_script_hooks.h"
#include "battle_runner.h"
#include "fuzz_support.h"
#include "headless_data.h"
#include "kernel/report.h"
#include "kernel/script.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr s32 MOST_FUZZ_TICKS = 45; // a bounded run: a second and a half of model time

const char* const BATTLE = "MAP riverford\nSEED 99\nTICKS 9000\nCHECKSUMEVERY 1000\n"
                           "ARMY DATA\\SKIRMISH\\ARMY0.SAV\nARMY DATA\\SKIRMISH\\ARMY2.SAV\n"
                           "SQUAD 0 0 11 9 0\nSQUAD 0 1 13 9 0 PLACED\nSQUAD 0 4 12 7 0\n"
                           "SQUAD 1 0 11 12 180 PLACED\nSQUAD 1 1 13 12 180 PLACED\n"
                           "SQUAD 1 3 12 14 180\n";

const TScriptPredefined CARD_VARIABLES[] = {{"gCardSquad", 100},     {"gCardX", 12},
                                            {"gCardY", 12},          {"gCardSide", 0},
                                            {"gCardEnemySide", 100}, {"", 0}};

struct TFuzzWorld
{
    TBattleScript battle;
    CHeadlessData* data;
};

// While the battle runs only a fatal script error (a FatalError) ends the input cleanly.
bool gTicking = false;

void EndInput(const char*, const char* file, int)
{
    if (gTicking && file != nullptr && file[0] != 0)
    {
        abort();
    }
    throw TFuzzReportedEnd{};
}

void Nothing() {}

TFuzzWorld* World()
{
    static TFuzzWorld* world = []
    {
        InitFuzzing();
        gAssertEndHook = EndInput;
        TFuzzWorld* made = new TFuzzWorld;
        const std::string path = MakeFuzzFolder() + "/battle.txt";
        WriteFuzzFile(path, BATTLE, strlen(BATTLE));
        std::filesystem::current_path(VANDRE_DATA_DIR);
        made->data = new CHeadlessData();
        std::string problem;
        if (!ParseBattleScript(path.c_str(), &made->battle, &problem))
        {
            fprintf(stderr, "%s\n", problem.c_str());
            abort();
        }
        gBattleScriptHooks = {
            [](s32, s32) {},
            [](const char*, s32, s32, s32, CBattleSquad*) {},
            [](const char*, s32, s32, s32, CBattleSquad*) {},
            [](CBattleSquad*, const char*) {},
            [](CBattleSquad*, s32, s32) {},
            [](s32, s32) {},
            [](CBattleSquad*, const char*) {},
            [](CBattleSquad*, const char*) {},
            [](s32, const char*, s32, s32, s32, s32, const char*) {},
            [](CBattleSquad*) {},
            [](s32, s32, float, s32) {},
            Nothing,
            [](bool) {},
            [](const char*, s32, const char*) {},
            [] { return s32(0); },
            [](const char*, s32* value)
            {
                *value = 1;
                return true;
            },
            [](const char*, s32) { return false; },
        };
        return made;
    }();
    return world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzWorld* world = World();
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
    {
        c = static_cast<unsigned char>(c) > 127 ? 0 : c;
    }
    CBattleRunner runner;
    std::string problem;
    if (!runner.SetUp(world->battle, &problem))
    {
        abort();
    }
    CBattleScriptHandler handler;
    std::unique_ptr<CScript> script;
    gTicking = false;
    if (!RunFuzzBody(
            [&] { script.reset(new CScript(text.c_str(), &handler, CARD_VARIABLES, false)); }) ||
        script->mForLoops.NumElements() != 0 || script->mTickVar == nullptr)
    {
        return 0;
    }
    gTicking = true;
    bool running = true;
    for (s32 tick = 0; tick < MOST_FUZZ_TICKS && running; ++tick)
    {
        running = runner.Tick([](const std::string&) {});
        running = running && RunFuzzBody(
                                 [&]
                                 {
                                     script->mTickVar->value = tick;
                                     script->RunBlock(script->mRootBlock);
                                 });
    }
    gTicking = false;
    return 0;
}
