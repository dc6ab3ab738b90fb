// The small rule tables the game data's fuzz targets read against, from fixed files written in
// a temporary working folder: two squad types, a terrain, a formation, a skill, a side, an
// animation set, addon types, a weapon and a shield, a template and two cards. The folder also
// holds the models of the weapon the weapons inputs name, which load into a render device on
// the null adapter.
#pragma once

#include "fuzz_support.h"

class CSideData;

// Makes the working folder with the addon models, the string store, the texture cache and the
// render device, and points the game data at the battle types; once per process.
void InitRuleFuzzing();
// Reads the tables every reader may name into empty side data (all but the templates and cards).
void LoadNamedTables(CSideData& sides);
// Empty side data, and its deletion.
CSideData* NewEmptySideData();
void DeleteSideData(CSideData* sides);
// Runs the body on empty side data that holds the named tables, as a fuzz body (a reported end
// ends it); the side data goes afterwards.
template <typename TBody> void RunOnNamedTables(TBody body)
{
    CSideData* sides = NewEmptySideData();
    RunFuzzBody(
        [&]()
        {
            LoadNamedTables(*sides);
            body(*sides);
        });
    DeleteSideData(sides);
}
// Rule tables complete with a template and cards, for the army fuzz targets.
CSideData* MakeArmyTables();
// The start of an army fuzz target: fuzzing and rule fuzzing set up, gSideData made.
void InitArmyFuzzing();
