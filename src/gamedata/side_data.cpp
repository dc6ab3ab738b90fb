// The rule tables object: construction in the load order, destruction, accessors and lookups.
#include "gamedata/side_data.h"

#include "engine/texture_list.h"
#include "gamedata/addon_models.h"
#include "gamedata/autodocs.h"
#include "gamedata/battle_types.h"
#include "gamedata/card_table.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/crt.h"

// Builds the rule tables, frees what they own and answers lookups by index or by name. The full
// constructor starts from the empty one and then runs the readers one after another, each adding
// to tables that later readers search. Most tables are fixed arrays with a count beside them, and
// the name searches stop at that count. The addons of all kinds share one flat array, cut into a
// block of MAX_KALDER_ADDONS slots for each kind.
CSideData* gSideData = nullptr;

CSideData::CSideData(TEmptyRuleTables)
    : mNumAnimationSets(0), mCardTable(nullptr),
      mNumSquadTemplates(0), mSquadTemplates{}, mSquadTemplateNames{}, mSquadTypeNames{},
      mNumSquadTypes(0), mFormations{}, mNumFormations(0), mSides{}, mNumSides(0), mBonuses{},
      mBonusCount(0), mAddons{}, mAddonCount{},
      mAddonFolderList(nullptr), mAddonFiles{}, mAddonTypeNames{}, mAddonTypeCounts{},
      mBannerMeshes(0, BANNER_LIST_STEP)
{
    // mAnimationSets is not in the initialiser list, so its bytes are zeroed here.
    ClearAnimationSets();
    ClearTables();
}

// Delegating first means that all counts are zero and the owned pointers null before the first
// reader runs.
CSideData::CSideData() : CSideData(TEmptyRuleTables{})
{
    if (gTweaks[eTweakAutoDocs] != 0)
    {
        WriteSquadDocs();
    }
    mAddonFiles[eatWeapon] = new CParserFile(WEAPONS_FILE, true);
    mAddonFiles[eatShield] = new CParserFile(SHIELDS_FILE, true);
    // FindSquadType searches this copy, so it has to be filled before the skills and templates
    // that name squad types are read.
    CopySquadTypes();
    LoadFormations();
    LoadSkills();
    LoadSides();
    mAddonFolderList = new CTextureList(ADDON_FOLDER_PATTERN);
    LoadAnimationSets(ANIMATIONS_FILE);
    LoadAddons(eatWeapon);
    LoadAddons(eatShield);
    LoadSquadTemplates();
}

CSideData::~CSideData()
{
    delete mCardTable;
    mCardTable = nullptr;
    delete mAddonFolderList;
    mAddonFolderList = nullptr;
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        delete mAddonFiles[type];
        mAddonFiles[type] = nullptr;
        // Only slots below the kind's count were filled; index 2 of kind 1 is slot 1 * 255 + 2 =
        // 257.
        for (u32 i = 0; i < mAddonCount[type]; ++i)
        {
            FreeAddonModels(mAddons[type * MAX_KALDER_ADDONS + i]);
        }
    }
    FreeFormations();
    for (u32 i = 0; i < mNumSquadTemplates; ++i)
    {
        delete mSquadTemplates[i];
        mSquadTemplates[i] = nullptr;
    }
    FreeBanners();
}

void CSideData::ClearAnimationSets()
{
    for (CAnimationSet& set : mAnimationSets)
    {
        // Overwrites the raw bytes without running a destructor, so a set must be valid when all
        // its bytes are zero.
        memset(static_cast<void*>(&set), 0, sizeof(set));
    }
    mNumAnimationSets = 0;
}

// Forgets pointers without freeing them, so it suits only tables that own nothing yet; on filled
// ones the templates and formation data would leak.
void CSideData::ClearTables()
{
    memset(mBonuses, 0, sizeof(mBonuses));
    mBonusCount = 0;
    mNumSquadTemplates = 0;
    memset(mSquadTemplates, 0, sizeof(mSquadTemplates));
    memset(mSquadTemplateNames, 0, sizeof(mSquadTemplateNames));
    memset(mSquadTypeNames, 0, sizeof(mSquadTypeNames));
    mNumSquadTypes = 0;
    memset(mFormations, 0, sizeof(mFormations));
    mNumFormations = 0;
}

void CSideData::CopySquadTypes()
{
    const TBattleTypeTables& battle = gBattleTypeTables;
    // Checked before the loop because mSquadTypeNames has just MAX_SQUAD_TYPES rows to copy into.
    VASSERT(battle.mSquadTypeCount <= MAX_SQUAD_TYPES && "Too many squad types for the rules");
    for (u32 i = 0; i < battle.mSquadTypeCount; ++i)
    {
        strcpy(mSquadTypeNames[i], SquadTypeNameAt(battle, i));
    }
    mNumSquadTypes = battle.mSquadTypeCount;
}

void CSideData::FreeFormations()
{
    // Visits every slot, not just the first mNumFormations: unused ones hold null from
    // ClearTables, which free ignores.
    for (TFormationDef& formation : mFormations)
    {
        free(formation.mData);
        formation.mData = nullptr;
    }
}

// The log shows each condition's source text, spacing included; tools match it.
// clang-format off
TSideDef* CSideData::GetSide(u32 index)
{
    VASSERT(index<GetNumberOfSides());
    return &mSides[index];
}

TBonusDef* CSideData::GetBonus(u32 index)
{
    VASSERT(index<mBonusCount);
    return &mBonuses[index];
}

TAddonDef* CSideData::GetAddon(u32 type, u32 index)
{
    // The kind is checked first because the next check uses it to index mAddonCount.
    VASSERT(type < eatMaxKalderAddons);
    VASSERT(index < mAddonCount[type]);
    return &mAddons[type * MAX_KALDER_ADDONS + index];
}
// clang-format on

namespace
{
// The first (or last) of count names, stride bytes apart, equal to name without regard to case;
// -1 when none is.
int FindName(const char* name, const char* table, u32 count, size_t stride, bool last)
{
    int found = -1;
    for (u32 i = 0; i < count; ++i)
    {
        // Steps by whole records: when the name is a field of a struct, stride is the struct's
        // size, so table + 2 * stride is the name in the third record.
        if (_stricmp(table + i * stride, name) == 0)
        {
            found = static_cast<int>(i);
            // With last set the scan runs on and a later match replaces found: equal names at 1
            // and 4 give 4, otherwise 1.
            if (!last)
            {
                break;
            }
        }
    }
    return found;
}
} // namespace

int CSideData::FindSquadTemplate(const char* name) const
{
    return FindName(name, mSquadTemplateNames[0], mNumSquadTemplates, TEMPLATE_NAME_SIZE, false);
}

int CSideData::FindSquadType(const char* name) const
{
    return FindName(name, mSquadTypeNames[0], mNumSquadTypes, SQUAD_TYPE_NAME_FIELD, false);
}

int CSideData::FindSide(const char* name) const
{
    return FindName(name, mSides[0].mName, mNumSides, sizeof(TSideDef), true);
}

int CSideData::FindBonus(const char* name) const
{
    return FindName(name, mBonuses[0].mName, mBonusCount, sizeof(TBonusDef), false);
}

int CSideData::FindAddon(u32 type, const char* name) const
{
    VASSERT(type < eatMaxKalderAddons);
    return FindName(name, mAddons[type * MAX_KALDER_ADDONS].mName, mAddonCount[type],
                    sizeof(TAddonDef), true);
}

TAddonDef* CSideData::GetAddonByName(u32 type, const char* name)
{
    VASSERT(type < eatMaxKalderAddons);
    // Takes the first of equal names while FindAddon takes the last, so the two differ when a name
    // repeats within a kind.
    int index = FindName(name, mAddons[type * MAX_KALDER_ADDONS].mName, mAddonCount[type],
                         sizeof(TAddonDef), false);
    return index < 0 ? nullptr : &mAddons[type * MAX_KALDER_ADDONS + static_cast<u32>(index)];
}

int CSideData::FindFormation(const char* name) const
{
    for (u32 i = 0; i < mNumFormations; ++i)
    {
        if (strcmp(mFormations[i].mName, name) == 0)
        {
            return static_cast<int>(i);
        }
    }
    return FORMATION_NOT_FOUND;
}

int CSideData::GetDefaultFormation(u32 templateIndex)
{
    const CSquadTemplate* squad = GetSquadTemplate(templateIndex);
    int picked = -1;
    // Bit n of mFormationFlags allows formation n, and the scan stops at the lowest bit set: flags
    // of 12, bits 2 and 3, pick 2.
    for (u32 n = 0; n < MAX_FORMATIONS; ++n)
    {
        if ((squad->mFormationFlags & (1u << n)) != 0)
        {
            picked = static_cast<int>(n);
            break;
        }
    }
    // A template whose flags allow no formation leaves picked at -1 and fails here.
    VASSERT(picked != -1 && "Could not set up default formation...");
    return picked;
}
