// The terrain types file "DATA\TERRAIN.TXT": the squad types of the game and, for each terrain
// type, how well each squad type fights on it and how it changes missile hits and trampling.
//
// The lines before the first chunk are "TYPE" lines, one squad type each, in index order. Every
// chunk after them is one terrain type, in terrain order (the first chunk is terrain 0, the value
// 0 of a map's terrain grid): its keys are MISSILEFACTOR and TRAMPLEFACTOR (percentages, 100 when
// not given) and one key per squad type, spelt like the type, holding the melee percentage of
// that type on this terrain. Every type key is required and no other key may appear.
//
// LoadTerrainTypes reads the file once at start-up, before the rule tables are built, because
// they take the squad type names over from it; the tables never change afterwards.
#pragma once

#include "kernel/types.h"

constexpr const char* TERRAIN_TYPES_FILE = "DATA\\TERRAIN.TXT";
constexpr u32 MAX_TERRAIN_TYPES = 16;
constexpr u32 MAX_SQUAD_TYPE_NAMES = 32;
// Name fields with their terminator: at most 31 characters.
constexpr u32 SQUAD_TYPE_NAME_SIZE = 32;
constexpr u32 TERRAIN_NAME_SIZE = 32;
// The percentage that leaves a chance unchanged, the default of both factors.
constexpr s32 TERRAIN_FACTOR_NEUTRAL = 100;

struct STerrainType
{
    char mName[TERRAIN_NAME_SIZE]; // upper case
    s32 mTypeValues[MAX_SQUAD_TYPE_NAMES];
    s32 mMissileFactor;
    s32 mTrampleFactor;
};

extern char gSquadTypeNames[MAX_SQUAD_TYPE_NAMES][SQUAD_TYPE_NAME_SIZE]; // upper case
extern u32 gSquadTypeNameCount;
extern STerrainType gTerrainTypes[MAX_TERRAIN_TYPES];
extern u32 gTerrainTypeCount;

// Reads the terrain types file into the four tables and publishes the type names to the game
// data. Every fault of the file stops the program.
void LoadTerrainTypes();
