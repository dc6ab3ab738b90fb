// Fuzzes the rule-file readers: the first byte of an input picks the reader and the rest is its
// file. Each input gets empty rule tables holding the few names the readers resolve against
// (rule_tables_fixture.h), so that names in the fuzzed file can be found as well as missed.
#include "battle/terrain_types.h"
#include "engine/texture_cache.h"
#include "fuzz_support.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "rule_tables_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
enum eFuzzedReader
{
    eReadTerrainTypes,
    eReadFormations,
    eReadSkills,
    eReadSides,
    eReadAnimationSets,
    eReadWeapons,
    eReadSquads,
    eFuzzedReaders
};

const char* const gFiles[eFuzzedReaders] = {
    "data/terrain.txt",    "data/formations.csv", "data/skills.csv", "data/sides.txt",
    "data/animations.txt", "data/weapons.txt",    "data/squads.csv"};

void WriteFile(const char* name, const void* data, size_t size)
{
    FILE* out = ::fopen(name, "wb");
    if (out != nullptr)
    {
        fwrite(data, 1, size, out);
        fclose(out);
    }
}

// The named tables are read first, from their fixed files; then the fuzzed file takes its place.
void RunReader(u32 reader, const uint8_t* data, size_t size)
{
    if (reader == eReadTerrainTypes)
    {
        WriteFile(gFiles[reader], data, size);
        LoadTerrainTypes();
        return;
    }
    CSideData* sides = new CSideData(TEmptyRuleTables{});
    RunFuzzBody(
        [&]()
        {
            if (reader != eReadFormations)
            {
                LoadNamedTables(*sides);
            }
            WriteFile(gFiles[reader], data, size);
            switch (reader)
            {
            case eReadFormations:
                sides->LoadFormations();
                break;
            case eReadSkills:
                sides->LoadSkills();
                break;
            case eReadSides:
                sides->LoadSides();
                break;
            case eReadAnimationSets:
                sides->LoadAnimationSets(ANIMATIONS_FILE);
                break;
            case eReadWeapons:
                sides->mAddonFiles[eatWeapon] = new CParserFile(WEAPONS_FILE, true);
                sides->LoadAddons(eatWeapon);
                break;
            default:
                sides->LoadSquadTemplates();
                break;
            }
        });
    delete sides;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    InitRuleFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    u32 reader = data[0] % eFuzzedReaders;
    RunFuzzBody([&]() { RunReader(reader, data + 1, size - 1); });
    // Pushed folders and cached textures of an input that stopped halfway are not kept.
    while (gVoxtarTexCachePathStack->NumElements() > 0)
    {
        PopTexturePath();
    }
    PurgeTextures(PURGE_ALL_TEXTURES);
    return 0;
}
