// The rule tables of the game: squad types, squad templates, stats, skills, addon types, addons
// (weapons and shields), formations, sides, animation sets, banner models and the card table.
// Exactly one instance exists, gSideData, made by the game object once the battle simulation has
// read its terrain types, and read by every subsystem through that pointer.
//
// The constructor reads every rule file in a fixed order, and the order carries the references
// between the files: a name is always resolved against a table read earlier. Formations come
// first, then the addon types and the skills (which name squad types, formations and addon
// types), the sides, the addon folder listing, the animation sets, the weapons and shields (which
// name addon types, skills and animation sets), and last the squad templates (which name all of
// these and each other). Every fault of a rule file stops the program there: there are no partial
// tables. Afterwards the tables are read-only, except for the card table, which a campaign
// replaces with its own card file.
//
// Name lookups ignore case and give -1 for a name that is not in the table; the formation lookup
// alone compares exactly (names are stored upper case, and callers pass upper-case text) and
// gives -10. Accessors assert their bounds.
#pragma once

#include "gamedata/addon_def.h"
#include "gamedata/animation_set.h"
#include "gamedata/bonus_def.h"
#include "gamedata/formation_def.h"
#include "gamedata/side_def.h"
#include "gamedata/squad_template.h"
#include "kernel/kernel_array.h"
#include "kernel/report.h"
#include "kernel/types.h"

class CCardTable;
class CCSVCells;
class CParserChunk;
class CParserFile;
class CTextureList;
class CVTexture;
class CWideString;
class GrannyMesh;
struct TBattleSetup;
struct TTemplateRow;
struct TTemplateUpgrades;

constexpr int MAX_ANIMATION_SETS = 64;
constexpr u32 MAX_SQUAD_TYPES = 32;
constexpr u32 SQUAD_TYPE_NAME_FIELD = 64;
constexpr u32 BANNER_NAME_SIZE = 64;
constexpr u32 BANNER_LIST_STEP = 32;

constexpr const char* FORMATIONS_FILE = "data\\formations.csv";
constexpr const char* ADDON_TYPES_FILE = "DATA\\ADDONTYPES.TXT";
constexpr const char* SKILLS_FILE = "data\\skills.CSV";
constexpr const char* SIDES_FILE = "DATA\\SIDES.TXT";
constexpr const char* ANIMATIONS_FILE = "DATA\\ANIMATIONS.TXT";
constexpr const char* WEAPONS_FILE = "DATA\\WEAPONS.TXT";
constexpr const char* SHIELDS_FILE = "DATA\\SHIELDS.TXT";
constexpr const char* SQUADS_FILE = "data\\squads.csv";
constexpr const char* ADDON_FOLDER = "DATA\\BATTLE\\ADDONS";
constexpr const char* ADDON_FOLDER_PATTERN = "DATA\\BATTLE\\ADDONS\\*.*";
constexpr const char* SQUAD_ICON_FOLDER = "DATA\\UI\\TEXTURES\\ICONS";
constexpr const char* SKILL_ICON_FOLDER = "DATA\\UI\\TEXTURES\\SKILLS";
constexpr const char* BANNER_FOLDER = "DATA\\UI\\3D\\MARKERS";

struct TBannerMesh
{
    char mName[BANNER_NAME_SIZE];
    GrannyMesh* mMesh; // owned by the side data
};

// Selects the constructor that reads no file: every table empty, ready for one reader at a time
// (the tests and the fuzz targets use it).
struct TEmptyRuleTables
{
};

class CSideData
{
public:
    CAnimationSet mAnimationSets[MAX_ANIMATION_SETS];
    u32 mNumAnimationSets;
    CCardTable* mCardTable; // owned; null until the first card file is loaded
    u32 mNumSquadTemplates;
    CSquadTemplate* mSquadTemplates[MAX_SQUAD_TEMPLATES]; // owned
    char mSquadTemplateNames[MAX_SQUAD_TEMPLATES][TEMPLATE_NAME_SIZE];
    char mSquadTypeNames[MAX_SQUAD_TYPES][SQUAD_TYPE_NAME_FIELD];
    u32 mNumSquadTypes;
    TFormationDef mFormations[MAX_FORMATIONS];
    u32 mNumFormations;
    TSideDef mSides[MAX_SIDES];
    u32 mNumSides;
    TBonusDef mBonuses[MAX_KALDER_BONUSES];
    u32 mBonusCount;
    TAddonDef mAddons[eatMaxKalderAddons * MAX_KALDER_ADDONS]; // kind k, index i: k * 255 + i
    u32 mAddonCount[eatMaxKalderAddons];
    CTextureList* mAddonFolderList;               // owned
    CParserFile* mAddonFiles[eatMaxKalderAddons]; // owned until their reader has run
    char mAddonTypeNames[eatMaxKalderAddons][MAX_ADDON_TYPES][ADDON_TYPE_NAME_SIZE];
    u32 mAddonTypeCounts[eatMaxKalderAddons];
    KernelArray<TBannerMesh> mBannerMeshes;

    // Reads every rule file in the load order.
    CSideData();
    explicit CSideData(TEmptyRuleTables);
    ~CSideData();
    CSideData(const CSideData&) = delete;
    CSideData& operator=(const CSideData&) = delete;

    u32 GetNumSquadTemplates() const { return mNumSquadTemplates; }
    // Inline: the battle model asks a squad's template of every man at every pass.
    CSquadTemplate* GetSquadTemplate(u32 index)
    {
        VASSERT(index < mNumSquadTemplates);
        return mSquadTemplates[index];
    }
    u32 GetNumberOfSides() const { return mNumSides; }
    TSideDef* GetSide(u32 index);
    TBonusDef* GetBonus(u32 index);
    TAddonDef* GetAddon(u32 type, u32 index);

    int FindSquadTemplate(const char* name) const;
    int FindSquadType(const char* name) const;
    int FindSide(const char* name) const;
    int FindBonus(const char* name) const;
    int FindAddon(u32 type, const char* name) const;
    TAddonDef* GetAddonByName(u32 type, const char* name);
    int FindFormation(const char* name) const;

    // The lowest formation the template may use.
    int GetDefaultFormation(u32 templateIndex);
    // "Walk3" for animation entry 11; one static buffer, overwritten by the next call.
    static const char* GetAnimName(u32 index);
    // The addon's colour texture in the given variant, through the addon folder's list.
    CVTexture* GetAddonTexture(u32 type, u32 index, u32 variant);

    // Replaces the card table with the definitions of a card file.
    void LoadCards(const char* fileName);

    // The rules of squads and armies.
    u32 GetXPForLevel(u32 templateIndex, u32 level);
    // Sets gArmyOverLimits when the side's army is over the battle's gold or level limit.
    void CheckArmyLimits(u32 side, const TBattleSetup& battle);
    // A sample id of the template for the sound kind, drawn from the game-wide generator; -1
    // when it has none.
    s32 GetRandomSample(u32 templateIndex, u32 kind);
    // Fills the enemy army (side 1) with squads of the skirmish template armies, until it has
    // squadCount squads, as many as the enemy has deployment tiles, or no squad fits the budget.
    void BuildSkirmishArmy(const TBattleSetup& battle, u32 squadCount);

    // Texts for the player, appended to text.
    void GetStatModifierText(const s32 values[eStatMaxStats], CWideString& text);
    void GetBonusText(u32 index, CWideString& text);
    void GetTemplateStatsText(u32 index, CWideString& text);
    void GetAddonText(u32 type, u32 index, bool hideCost, CWideString& text);

    // The readers, in the order the constructor runs them.
    void LoadFormations();
    void LoadSkills();
    void LoadSides();
    void LoadAnimationSets(const char* fileName);
    void LoadAddons(u32 type);
    void LoadSquadTemplates();

private:
    void ClearAnimationSets();
    void ClearTables();
    void CopySquadTypes();
    void FreeFormations();
    void FreeBanners();

    void LoadAddonTypes();
    void ReadSkillLine(const CCSVCells& tags, const CCSVCells& cells, u32 skill, u32 lineNumber);
    void ApplySkillTag(s32 current, int tag, char** parameters, u32 maxParams, u32 lineNumber);
    void ApplyActivatedBy(TBonusDef& bonus, const char* name);
    u32 SkillSquadType(const char* name) const;
    s32 FindLinkedSkill(const char* name, s32 current) const;

    void ReadAddon(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon);
    void ReadAddonFile(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon);
    void ReadAddonType(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon);
    void ReadAddonLinks(u32 type, CParserFile& file, CParserChunk* chunk, TAddonDef& addon);

    void ReadTemplateRow(const CCSVCells& tags, const CCSVCells& cells, u32 lineNumber,
                         TTemplateUpgrades& upgrades);
    void ApplyTemplateTag(TTemplateRow& row, int tag, TTemplateUpgrades& upgrades);
    void ReadTemplateIcon(TTemplateRow& row, const char* name);
    void ReadTemplateSounds(TTemplateRow& row);
    void ReadTemplateAddon(TTemplateRow& row, u32 type, const char* cell);
    void ResolveTemplateLinks(const TTemplateUpgrades* upgrades);
    GrannyMesh* FindOrLoadBanner(const char* name, u32 lineNumber);
};

extern CSideData* gSideData;
