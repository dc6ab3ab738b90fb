// battlesim: runs a battle of the battle model with no window, display or sound, from a battle
// script (battle_script.h), and prints its events and state checksums (battle_runner.h). Run
// from the data folder; without an argument it plays the bundled default battle.
//
//   battlesim [script]
#include "battle_runner.h"
#include "headless_data.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc > 2)
    {
        fprintf(stderr, "usage: battlesim [battle script]\n");
        return 2;
    }
    const char* script = argc == 2 ? argv[1] : DEFAULT_BATTLE_SCRIPT;
    CHeadlessData data;
    CBattleRunner runner(script);
    runner.Run([](const std::string& line) { printf("%s\n", line.c_str()); });
    return 0;
}
