// A battle script of the headless battle runner: a chunked text file (lines before any chunk)
// that names the map, the seed, how long to run, how often to print the checksum, the two army
// files, where each army squad stands, and timed orders:
//
//   MAP hillpass                    the battle map
//   SEED 21825                      the battle generator's seed
//   TICKS 2400                      the last tick, unless a side has won before
//   CHECKSUMEVERY 30                the state checksum after every this many ticks
//   ARMY DATA\SKIRMISH\ARMY0.SAV    side 0's army file, then side 1's
//   SQUAD 0 2 8 3 180               side, army squad, order tile x and y, facing in degrees
//   ORDER 40 0 2 MOVE 12 14 [shape] at tick 40, side 0's army squad 2 marches to tile (12, 14)
//   ORDER 90 1 0 ATTACK 0 2         ... attacks side 0's army squad 2
//   ORDER 0 0 1 WALK                ... walks (RUN: runs; HALT: drops its pending orders)
//
// Squads and orders keep their file order; orders are given before the tick they name runs.
// A script that cannot be read stops the runner with the line and what is wrong with it.
#pragma once

#include "kernel/types.h"

#include <string>
#include <vector>

constexpr u32 SCRIPT_SIDES = 2;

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

struct TBattleScript
{
    std::string map;
    u32 seed = 0;
    u32 ticks = 0;
    u32 checksumEvery = 0;
    std::string armies[SCRIPT_SIDES];
    std::vector<TScriptSquad> squads;
    std::vector<TScriptOrder> orders;
};

// Reads a script; a missing file or a bad line is a fatal error naming it.
void ReadBattleScript(const char* path, TBattleScript* script);
