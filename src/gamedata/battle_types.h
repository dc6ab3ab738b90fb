// The squad types and terrain types belong to the battle simulation, which reads them from its
// terrain file before the rule tables are built. The rule tables name them: a template's type, a
// skill's bonus against a type or on a terrain, a card's squad types. The battle simulation sits
// above the game data, so it publishes its tables here when it has read them, and the game data
// reads them only through this view.
#pragma once

#include "kernel/types.h"

struct TBattleTypeTables
{
    const char* mSquadTypeNames; // mSquadTypeCount names, mSquadTypeStride bytes apart
    u32 mSquadTypeStride;
    u32 mSquadTypeCount;
    const char* mTerrainNames; // mTerrainCount names, mTerrainStride bytes apart
    u32 mTerrainStride;
    u32 mTerrainCount;
};

// Empty (no types, no terrains) until the terrain file has been read.
extern TBattleTypeTables gBattleTypeTables;

// The name of squad type or terrain type index in the view.
inline const char* SquadTypeNameAt(const TBattleTypeTables& tables, u32 index)
{
    return tables.mSquadTypeNames + index * tables.mSquadTypeStride;
}
inline const char* TerrainNameAt(const TBattleTypeTables& tables, u32 index)
{
    return tables.mTerrainNames + index * tables.mTerrainStride;
}
