// battlesim: runs a battle of the battle model with no window, display or sound, from a battle
// script (battle_script.h), and prints its events and state checksums (battle_runner.h) on
// standard output; whatever the engine reports while it starts goes to standard error. Run it
// from the data folder; without an argument it plays the bundled default battle.
//
//   battlesim [script]
#include "battle_runner.h"
#include "headless_data.h"
#include "kernel/tweak.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int EXIT_USAGE = 2;

void PrintUsage(FILE* to)
{
    fprintf(to,
            "usage: battlesim [battle script]\n"
            "Plays a battle of the battle model with no window, display or sound and prints\n"
            "its events and state checksums. Run it from the data folder (the folder that\n"
            "holds Config\\system.txt); without a script it plays %s.\n",
            DEFAULT_BATTLE_SCRIPT);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
    {
        PrintUsage(stdout);
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
    {
        PrintUsage(stderr);
        return EXIT_USAGE;
    }
    if (GetFileAttributesA(TWEAK_SYSTEM_FILE) == INVALID_FILE_ATTRIBUTES)
    {
        fprintf(stderr,
                "battlesim: %s is missing here; run battlesim from the data folder, such as "
                "build/play/data of the source tree\n",
                TWEAK_SYSTEM_FILE);
        return EXIT_USAGE;
    }
    const char* script = argc == 2 ? argv[1] : DEFAULT_BATTLE_SCRIPT;
    CHeadlessData data;
    CBattleRunner runner(script);
    runner.Run([](const std::string& line) { printf("%s\n", line.c_str()); });
    return 0;
}
