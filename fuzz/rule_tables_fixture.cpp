// The fixed rule tables of the game data's fuzz targets.
#include "rule_tables_fixture.h"

#include "engine/device.h"
#include "engine/texture_cache.h"
#include "fuzz_device.h"
#include "fuzz_support.h"
#include "gamedata/battle_types.h"
#include "gamedata/side_data.h"
#include "gltf_writer.h"
#include "kernel/string_store.h"
#include "model_shapes.h"
#include "platform/d3d9/d3d9_control.h"
#include "tga_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace
{
// Each name fills a row of 32 bytes; gBattleTypeTables is given the first row, this width and the
// row count, so all three must change together.
char gSquadTypes[2][32] = {"FOOT", "HORSE"};
char gTerrains[1][32] = {"GRASS"};
// The addon model file the weapons inputs name ("FILE PIKE").
const char* const gAddonModelFiles[] = {"PIKE"};
constexpr int ADDON_TEXTURE_EDGE = 8;
constexpr u32 ADDON_TEXTURE_COLOUR = 0xFF8A8070u;
constexpr u32 FUZZ_DEVICE_WIDTH = 64;
constexpr u32 FUZZ_DEVICE_HEIGHT = 64;

// Kept for the whole process: the addon models are loaded into its buffers.
CVDevice* gFuzzDevice = nullptr;

void WriteText(const char* name, const char* text)
{
    WriteFuzzFile(name, text, strlen(text));
}

void WriteBytes(const std::filesystem::path& name, const std::string& bytes)
{
    WriteFuzzFile(name, bytes.data(), bytes.size());
}

// For each named file, the near and far models ("<FILE>_0.gr2", "<FILE>_1.gr2"): a box along
// the grip with its texture "<FILE>.tga", in the addon folder.
void WriteAddonModels(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    TGltfPrimitive shape;
    TBox box;
    box.end[1] = 20.0f;
    AddBox(&shape, box, false);
    const std::string texture = EncodeTga(MakeImage(ADDON_TEXTURE_EDGE, ADDON_TEXTURE_COLOUR));
    for (const char* file : gAddonModelFiles)
    {
        const std::string model = StaticModel(file, shape);
        // Every model number gets the same geometry, so for PIKE the files PIKE_0.gr2 and
        // PIKE_1.gr2 are identical.
        for (u32 i = 0; i < ADDON_MODELS; ++i)
        {
            WriteBytes(folder / (std::string(file) + "_" + std::to_string(i) + ".gr2"), model);
        }
        WriteBytes(folder / (std::string(file) + ".tga"), texture);
    }
}
} // namespace

void InitRuleFuzzing()
{
    std::filesystem::path folder = MakeFuzzFolder();
    std::filesystem::create_directories(folder / "data" / "text");
    // The paths below are relative, so the working folder must be entered before the first of them
    // is written or the string store opens its text folder.
    std::filesystem::current_path(folder);
    WriteText("data/text/Text0.txt", "");
    WriteAddonModels(std::filesystem::path("data") / "battle" / "addons");
    gStringStore = new CStringStore("data\\text");
    gBattleTypeTables = {gSquadTypes[0], 32, 2, gTerrains[0], 32, 1};
    gFuzzDevice =
        MakeFuzzDevice(D3D9DefaultConfig(eD3D9AdapterNull), FUZZ_DEVICE_WIDTH, FUZZ_DEVICE_HEIGHT);
}

void LoadNamedTables(CSideData& sides)
{
    // Set on every call as well as at the start, so a load begins from these names whatever an
    // earlier input left in the tables.
    gBattleTypeTables = {gSquadTypes[0], 32, 2, gTerrains[0], 32, 1};
    for (u32 i = 0; i < 2; ++i)
    {
        strcpy(sides.mSquadTypeNames[i], gSquadTypes[i]);
    }
    sides.mNumSquadTypes = 2;
    // The files are written anew each time because a fuzz target may have put its input over one
    // of them, as the rule file target does with data/skills.csv.
    WriteText("data/formations.csv", "1\n1\n1\n0\n0\n0\nLINE\n0\n");
    WriteText("data/addontypes.txt", "WEAPON SPEAR\nSHIELD ROUND\n");
    WriteText("data/skills.csv", "Skills\nBonus,UsedBy\nDRILL,FOOT 1\n");
    WriteText("data/sides.txt", "[NORTH]\nSTRING N\n");
    WriteText("data/animations.txt", "[FOOT]\nWAIT 0 0 0 IDLE\n");
    // The squad type names are filled in before any reader runs, since the skill row and the
    // animation section both name FOOT.
    sides.LoadFormations();
    sides.LoadSkills();
    sides.LoadSides();
    sides.LoadAnimationSets(ANIMATIONS_FILE);
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        // The addons lie in one flat array with MAX_KALDER_ADDONS slots for each type, so type 1
        // begins at index MAX_KALDER_ADDONS. Only the first slot of each type is filled, which
        // matches the count of 1 set below.
        TAddonDef& addon = sides.mAddons[type * MAX_KALDER_ADDONS];
        strcpy(addon.mName, type == eatWeapon ? "PIKE" : "TARGE");
        addon.mAnimSet = -1;
        addon.mSkill = -1;
        sides.mAddonCount[type] = 1;
    }
}

CSideData* NewEmptySideData()
{
    // Creation and deletion live here because the header only forward-declares CSideData, and its
    // RunOnNamedTables template could not construct or delete an incomplete type.
    return new CSideData(TEmptyRuleTables{});
}

void DeleteSideData(CSideData* sides)
{
    delete sides;
}

CSideData* MakeArmyTables()
{
    CSideData* sides = NewEmptySideData();
    LoadNamedTables(*sides);
    // The row names FOOT, NORTH, PIKE and TARGE, all of which LoadNamedTables has just put in
    // place, so it has to be loaded after them. The caller owns the returned tables.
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
    // Made last, as the tables are read from files in the working folder that InitRuleFuzzing
    // enters.
    gSideData = MakeArmyTables();
}
