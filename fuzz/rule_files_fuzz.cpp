// Fuzzes the rule-file readers: the first byte of an input picks the reader and the rest is its
// file. Each input gets empty rule tables holding the few names the readers resolve against (two
// squad types, a terrain, a formation, a skill, a side, an animation set, addon types), so that
// names in the fuzzed file can be found as well as missed.
#include "battle/terrain_types.h"
#include "engine/texture_cache.h"
#include "fuzz_support.h"
#include "gamedata/battle_types.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/string_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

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

char gSquadTypes[2][32] = {"FOOT", "HORSE"};
char gTerrains[1][32] = {"GRASS"};

void WriteFile(const char* name, const void* data, size_t size)
{
    FILE* out = ::fopen(name, "wb");
    if (out != nullptr)
    {
        fwrite(data, 1, size, out);
        fclose(out);
    }
}

void WriteText(const char* name, const char* text)
{
    WriteFile(name, text, strlen(text));
}

// The tables every fuzzed reader may name, read from fixed files.
void LoadNamedTables(CSideData& sides)
{
    for (u32 i = 0; i < 2; ++i)
    {
        strcpy(sides.mSquadTypeNames[i], gSquadTypes[i]);
    }
    sides.mNumSquadTypes = 2;
    WriteText("data/formations.csv", "1\n1\n1\n0\n0\n0\nLINE\n0\n");
    WriteText("data/addontypes.txt", "WEAPON SPEAR\nSHIELD ROUND\n");
    WriteText("data/skills.csv", "Skills\nBonus,UsedBy\nDRILL,FOOT 1\n");
    WriteText("data/sides.txt", "[NORTH]\nSTRING N\n");
    WriteText("data/animations.txt", "[FOOT]\nWAIT 0 0 0 IDLE\n");
    sides.LoadFormations();
    sides.LoadSkills();
    sides.LoadSides();
    sides.LoadAnimationSets(ANIMATIONS_FILE);
    TAddonDef& pike = sides.mAddons[eatWeapon * MAX_KALDER_ADDONS];
    strcpy(pike.mName, "PIKE");
    sides.mAddonCount[eatWeapon] = 1;
}

void RunReader(u32 reader)
{
    if (reader == eReadTerrainTypes)
    {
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
    char pattern[] = "/tmp/vandre-fuzz-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder / "data" / "text");
    std::filesystem::current_path(folder);
    WriteText("data/text/Text0.txt", "");
    gStringStore = new CStringStore("data\\text");
    gBattleTypeTables = {gSquadTypes[0], 32, 2, gTerrains[0], 32, 1};
    InitVoxtar();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    u32 reader = data[0] % eFuzzedReaders;
    WriteFile(gFiles[reader], data + 1, size - 1);
    RunFuzzBody([&]() { RunReader(reader); });
    // Pushed folders and cached textures of an input that stopped halfway are not kept.
    while (gVoxtarTexCachePathStack->NumElements() > 0)
    {
        PopTexturePath();
    }
    PurgeTextures(PURGE_ALL_TEXTURES);
    gBattleTypeTables = {gSquadTypes[0], 32, 2, gTerrains[0], 32, 1};
    return 0;
}
