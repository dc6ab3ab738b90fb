// The fixed rule tables of the game data's fuzz targets.
#include "rule_tables_fixture.h"

#include "engine/texture_cache.h"
#include "fuzz_support.h"
#include "gamedata/battle_types.h"
#include "gamedata/side_data.h"
#include "kernel/string_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace
{
char gSquadTypes[2][32] = {"FOOT", "HORSE"};
char gTerrains[1][32] = {"GRASS"};

void WriteText(const char* name, const char* text)
{
    WriteFuzzFile(name, text, strlen(text));
}
} // namespace

void InitRuleFuzzing()
{
    std::filesystem::path folder = MakeFuzzFolder();
    std::filesystem::create_directories(folder / "data" / "text");
    std::filesystem::current_path(folder);
    WriteText("data/text/Text0.txt", "");
    gStringStore = new CStringStore("data\\text");
    gBattleTypeTables = {gSquadTypes[0], 32, 2, gTerrains[0], 32, 1};
    InitVoxtar();
}

void LoadNamedTables(CSideData& sides)
{
    gBattleTypeTables = {gSquadTypes[0], 32, 2, gTerrains[0], 32, 1};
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
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        TAddonDef& addon = sides.mAddons[type * MAX_KALDER_ADDONS];
        strcpy(addon.mName, type == eatWeapon ? "PIKE" : "TARGE");
        addon.mAnimSet = -1;
        addon.mSkill = -1;
        sides.mAddonCount[type] = 1;
    }
}

CSideData* MakeArmyTables()
{
    CSideData* sides = new CSideData(TEmptyRuleTables{});
    LoadNamedTables(*sides);
    WriteText("data/squads.csv", "Squads\nName,Type,Men,MadeBy,Weapon,Shield\n"
                                 "PIKES,FOOT,40,NORTH,*PIKE,TARGE\n");
    sides->LoadSquadTemplates();
    WriteText("data/cards.txt", "[RALLY]\nMULTIPLAYER\n[AMBUSH]\n");
    sides->LoadCards("DATA\\CARDS.TXT");
    return sides;
}

void InitArmyFuzzing()
{
    InitFuzzing();
    InitRuleFuzzing();
    gSideData = MakeArmyTables();
}
