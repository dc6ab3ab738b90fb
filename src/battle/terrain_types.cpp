// Reading the terrain types file: the squad type names first, then one row per terrain chunk.
#include "battle/terrain_types.h"

#include "gamedata/battle_types.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"

#include <cstdlib>
#include <cstring>

// Loads the terrain types file into fixed global tables and publishes them through
// gBattleTypeTables. The order matters: the TYPE names are read first, because each terrain row
// looks up its values by those names and stores them at the same index. A bad name or tag ends in
// FatalError.
char gSquadTypeNames[MAX_SQUAD_TYPE_NAMES][SQUAD_TYPE_NAME_SIZE];
u32 gSquadTypeNameCount = 0;
STerrainType gTerrainTypes[MAX_TERRAIN_TYPES];
u32 gTerrainTypeCount = 0;

namespace
{
constexpr u32 MAX_NAME_LENGTH = SQUAD_TYPE_NAME_SIZE - 1;

void ReadSquadTypeNames(CParserFile& file)
{
    gSquadTypeNameCount = 0;
    const char* name = nullptr;
    // The name found last is handed back in, null at the start, so that the search moves on to the
    // next TYPE line.
    while (file.GetString(file.mGlobalChunk, "TYPE", &name))
    {
        if (strlen(name) > MAX_NAME_LENGTH)
        {
            FatalError("Terrain type %s name is too long (must be %d or less)", name,
                       static_cast<int>(MAX_NAME_LENGTH));
        }
        // The name table and every row's value list hold this many types.
        if (gSquadTypeNameCount >= MAX_SQUAD_TYPE_NAMES)
        {
            FatalError("Too many squad types in %s: at most %u TYPE lines", TERRAIN_TYPES_FILE,
                       MAX_SQUAD_TYPE_NAMES);
        }
        char* entry = gSquadTypeNames[gSquadTypeNameCount++];
        strcpy(entry, name);
        ParserStrUpper(entry);
    }
}

// The neutral value is set first because the result of GetInt is ignored: a factor may be left out
// of a chunk, a squad type's value may not.
void ReadFactor(CParserFile& file, CParserChunk* chunk, const char* key, s32* factor)
{
    *factor = TERRAIN_FACTOR_NEUTRAL;
    file.GetInt(chunk, key, factor);
}

void ReadTerrainRow(CParserFile& file, CParserChunk* chunk, STerrainType& row)
{
    memset(&row, 0, sizeof(row));
    if (strlen(chunk->Name()) > MAX_NAME_LENGTH)
    {
        FatalError("Chunk %s name is too long (must be %d or less)", chunk->Name(),
                   static_cast<int>(MAX_NAME_LENGTH));
    }
    strcpy(row.mName, chunk->Name());
    ParserStrUpper(row.mName);
    ReadFactor(file, chunk, "MISSILEFACTOR", &row.mMissileFactor);
    ReadFactor(file, chunk, "TRAMPLEFACTOR", &row.mTrampleFactor);
    for (u32 type = 0; type < gSquadTypeNameCount; ++type)
    {
        if (!file.GetInt(chunk, gSquadTypeNames[type], &row.mTypeValues[type]))
        {
            FatalError("Missing tag %s in chunk %s", gSquadTypeNames[type], chunk->Name());
        }
    }
    char* unused = nullptr;
    u32 unusedCount = 0;
    // Has to follow all the reads above, as it reports the tags none of them asked for. A misspelt
    // MISSILEFACTOR is caught here instead of quietly staying neutral.
    file.GetUnusedTags(chunk, &unused, &unusedCount);
    free(unused);
    if (unusedCount > 0)
    {
        FatalError("Found unused/bad strings in terrain chunk %s", chunk->Name());
    }
}

void PublishTypeTables()
{
    // The tables are passed as a first name and a stride: name i lies i strides further on.
    // Terrain names sit inside their rows, so their stride is the whole row.
    gBattleTypeTables.mSquadTypeNames = gSquadTypeNames[0];
    gBattleTypeTables.mSquadTypeStride = SQUAD_TYPE_NAME_SIZE;
    gBattleTypeTables.mSquadTypeCount = gSquadTypeNameCount;
    gBattleTypeTables.mTerrainNames = gTerrainTypes[0].mName;
    gBattleTypeTables.mTerrainStride = sizeof(STerrainType);
    gBattleTypeTables.mTerrainCount = gTerrainTypeCount;
}
} // namespace

void LoadTerrainTypes()
{
    CParserFile file(TERRAIN_TYPES_FILE, true);
    ReadSquadTypeNames(file);
    gTerrainTypeCount = static_cast<u32>(file.GetChunkCount());
    for (u32 i = 0; i < gTerrainTypeCount; ++i)
    {
        VASSERT(i < MAX_TERRAIN_TYPES);
        ReadTerrainRow(file, file.GetChunk(static_cast<int>(i)), gTerrainTypes[i]);
    }
    PublishTypeTables();
}
