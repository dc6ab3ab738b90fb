// A battle script of the headless battle runner: a chunked text file (lines before any chunk)
// that names the map, the seed, how long to run, how often to print the checksum, the two army
// files, where each army squad stands, and timed orders:
//
//   MAP hillpass                    the battle map, by its plain name
//   SEED 21825                      the battle generator's seed
//   TICKS 2400                      the last tick, unless a side has won before (at most an hour)
//   CHECKSUMEVERY 30                the state checksum after every this many ticks
//   ARMY DATA\SKIRMISH\ARMY0.SAV    side 0's army file, then side 1's, inside the data folder
//   TWEAK RallyLimit 300            a tweak's value for this battle only (any number of lines)
//   SQUAD 0 2 8 3 180 [PLACED]      side, army squad, order tile x and y, facing in degrees;
//                                   PLACED: placed as a scenario places squads (mission ids
//                                   900 and 1000 on count them)
//   MISSION DATA\BATTLESIM\X.BSF    a battle script of the battle-script language, run after
//                                   every tick as the battle view runs a scenario's script
//   ORDER 40 0 2 MOVE 12 14 [shape] at tick 40, side 0's army squad 2 marches to tile (12, 14)
//   ORDER 90 1 0 ATTACK 0 2         ... attacks side 0's army squad 2
//   ORDER 0 0 1 WALK                ... walks (RUN: runs; HALT: drops its pending orders)
//
// Squads and orders keep their file order; orders are given before the tick they name runs. An
// order at or after the last tick is never given, which the reader warns about. Scripts come from
// outside the program: a script that cannot be read is refused with its line and what is wrong.
#pragma once

#include "kernel/types.h"

#include <string>
#include <vector>

constexpr u32 SCRIPT_SIDES = 2;
// The longest battle a script may ask for: an hour of model time.
constexpr u32 MAX_SCRIPT_TICKS = 30 * 60 * 60;
// The largest tile coordinate and squad index a script may write.
constexpr u32 MAX_SCRIPT_TILE = 255;
constexpr u32 MAX_SCRIPT_FACING = 359;
constexpr u32 MAX_SCRIPT_LINE_SHAPE = 255;

enum eScriptOrder
{
    eScriptMove,
    eScriptAttack,
    eScriptRun,
    eScriptWalk,
    eScriptHalt,
};

struct TScriptSquad
{
    u32 side;
    u32 armySquad;
    s32 tileX;
    s32 tileY;
    float facing;
    u32 line; // in the script, for messages
    bool placed;
};

struct TScriptOrder
{
    u32 tick;
    u32 side;
    u32 armySquad;
    eScriptOrder kind;
    s32 a; // MOVE: tile x; ATTACK: the target's side
    s32 b; // MOVE: tile y; ATTACK: the target's army squad
    u32 shape;
    u32 line; // in the script, for messages
};

struct TScriptTweak
{
    int tweak; // eTweak
    s32 value;
};

struct TBattleScript
{
    std::string path;
    std::string map;
    u32 seed = 0;
    u32 ticks = 0;
    u32 checksumEvery = 0;
    std::string armies[SCRIPT_SIDES];
    u32 armyLines[SCRIPT_SIDES] = {};
    std::vector<TScriptTweak> tweaks;
    std::vector<TScriptSquad> squads;
    std::vector<TScriptOrder> orders;
    std::string mission; // empty without one
    u32 missionLine = 0;
};

// Reads a script; false, with the file, the line and what is wrong in problem, when it cannot be
// used. Orders at or after the last tick are kept and warned about.
bool ParseBattleScript(const char* path, TBattleScript* script, std::string* problem);
// The same; a script that cannot be used stops the program with the problem.
void ReadBattleScript(const char* path, TBattleScript* script);
// Whether a script's army path stays inside the data folder: relative, without a drive, a
// parent or an empty component.
bool IsDataFolderPath(const std::string& path);
// Whether a map name is a plain file name: letters, digits, '_' and '-' only.
bool IsPlainMapName(const std::string& name);
