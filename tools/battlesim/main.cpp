// battlesim: runs a battle of the battle model with no window, display or sound, from a battle
// script (battle_script.h), and prints its events and state checksums (battle_runner.h) on
// standard output; whatever the engine reports while it starts goes to standard error. Run it
// from the data folder; without a script it plays the bundled default battle. Two processes
// play one battle as two players over UDP on the loopback address (two_player_battle.h): the
// host, side 0, writes its port to a file, and the guest, side 1, joins it at that port.
//
//   battlesim [script]
//   battlesim --host <port file> [script]
//   battlesim --join <port> [script]
#include "battle_runner.h"
#include "headless_data.h"
#include "kernel/tweak.h"
#include "platform/win32/files.h"
#include "two_player_battle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int EXIT_USAGE = 2;

void PrintUsage(FILE* to)
{
    fprintf(to,
            "usage: battlesim [battle script]\n"
            "       battlesim --host <port file> [battle script]\n"
            "       battlesim --join <port> [battle script]\n"
            "Plays a battle of the battle model with no window, display or sound and prints\n"
            "its events and state checksums. Run it from the data folder (the folder that\n"
            "holds Config\\system.txt); without a script it plays %s.\n"
            "With --host and --join two processes play it as two players over UDP on the\n"
            "loopback address: the host (side 0) writes its port to the file, the guest\n"
            "(side 1) joins it there.\n",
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
    TTwoPlayerSettings twoPlayer;
    int first = 1;
    if (argc >= 3 && (strcmp(argv[1], "--host") == 0 || strcmp(argv[1], "--join") == 0))
    {
        twoPlayer.host = strcmp(argv[1], "--host") == 0;
        char* end = nullptr;
        const unsigned long port = twoPlayer.host ? 0 : strtoul(argv[2], &end, 10);
        if (!twoPlayer.host && (end == argv[2] || *end != 0 || port == 0 || port > 65535))
        {
            PrintUsage(stderr);
            return EXIT_USAGE;
        }
        twoPlayer.portFile = argv[2];
        twoPlayer.peerPort = u16(port);
        first = 3;
    }
    if (argc > first + 1 || (argc == first + 1 && argv[first][0] == '-'))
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
    const char* script = argc == first + 1 ? argv[first] : DEFAULT_BATTLE_SCRIPT;
    CHeadlessData data;
    if (first == 3)
    {
        twoPlayer.script = script;
        const int result = RunTwoPlayerBattle(twoPlayer, [](const std::string& line)
                                              { printf("%s\n", line.c_str()); });
        fflush(stdout);
        return result;
    }
    CBattleRunner runner(script);
    runner.Run([](const std::string& line) { printf("%s\n", line.c_str()); });
    return 0;
}
