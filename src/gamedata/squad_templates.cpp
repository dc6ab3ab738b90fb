// Reading "data\squads.csv": a CSV rule table of a title line, a line of column tags and one
// template a line. A column's tag is one of the squad-file tags below or a stat name; each cell
// is split into parameters at commas and blanks. Tags marked "each" may head several columns
// (two MadeBy columns give two sides). Upgrade names may name later rows, so they are resolved
// after the last row, together with the skill levels the templates take from the skills.
#include "engine/texture_cache.h"
#include "gamedata/autodocs.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/sound.h"
#include "kernel/string_stuff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

namespace
{
// Builds the squad templates, one object for each row of a comma-separated file.
// LoadSquadTemplates creates the template and passes the row to ReadTemplateRow, which cuts each
// cell into parameters and sends a known tag to ApplyTemplateTag and others to the stats by name.
// Names of sides, skills, formations, squad types and addons are looked up while the cells are
// read, so those tables have to be loaded before. Upgrade names wait in a separate list until
// ResolveTemplateLinks runs after the last row. The tags below are positions in gSquadFileTags,
// and both lists have to keep one order.
enum eSquadTag
{
    estType,
    estName,
    estID,
    estMen,
    estCost,
    estMadeBy,
    estIconID,
    estCanShoot,
    estSpeedVariance,
    estDisorderPenalty,
    estProjectileLength,
    estProjectileStartHeight,
    estNumShots,
    estIsCavalry,
    estTrampleChance,
    estTrampleAvoidChance,
    estFormation,
    estFireRate,
    estFirstLevel,
    estLevelStep,
    estLevelStepDelta,
    estXPValue,
    estSkillPoints,
    estDefaultBonuses,
    estSFX,
    estViewDistance,
    estDeployScale,
    estGeneralLevelRequired,
    estMissileImmunity,
    estDisplayFlags,
    estWeapon,
    estShield,
    estArmyListDistance,
    estArmyListAngle,
    estOutOfStep,
    estGfxFlags,
    estNoBlood,
    estCannotDisband,
    estAssetFilename,
    estPlacementRand,
    estUpgradeTo,
    estTextureMode,
    estArmyListAnim,
    estCanRecruit,
    estMask,
    estBlastAoE,
    estBlastKillChance,
    estBlastAccuracy,
    estBlastArc,
    estFixed,
    estIsGeneral,
    estStartingBonus,
    estBanner,
    estDefensive,
    estMaxTags
};
} // namespace

// FindSquadTag returns a row's position here as the eSquadTag value, so a new tag goes to the same
// place in both lists.
const TSquadFileTag gSquadFileTags[SQUAD_FILE_TAG_COUNT] = {
    {"Type", "Squad Type as defined in the proxysquad file"},
    {"Name", "A tag to identify the squad"},
    {"ID", "The string ID index used for this squad"},
    {"Men", "The number of men in the squad"},
    {"Cost", "The cost of the squad in the resource units of the game"},
    {"MadeBy", "* a side that can make this unit"},
    {"IconID", "the name of the unit icon file"},
    {"CanShoot", "does the squad have ranged weapons?"},
    {"SpeedVariance", "how much does the movement speed of units vary from the norm"},
    {"DisorderPenalty", "penalty for being disordered"},
    {"ProjectileLength", "how large are their projectiles?"},
    {"ProjectileStartHeight", "where do the projectiles fire from"},
    {"NumShots", "how much ammo do they carry"},
    {"IsCavalry", "is this a cavalry unit (and thus gains cavalry behaviours)"},
    {"TrampleChance", "4x chances of trampling the enemy (ordered, flanked, shaken, routed)"},
    {"TrampleAvoidChance",
     "4x chances of avoiding being trampled (ordered, flanked, shaken, routed)"},
    {"Formation", "* a formation this squad can use"},
    {"FireRate", "rate of fire of projectiles"},
    {"FirstLevel", "the xp required for the first level"},
    {"LevelStep", "the xp step each level"},
    {"LevelStepDelta", "how the xp step changes each level (as a %) stop at lvl 15"},
    {"XPValue", "The base amount of XP for killing this unit"},
    {"SkillPoints", "<num> <num> <num>...   max 33 The skill points given to a unit at each level"},
    {"DefaultBonuses", "list of the default skills given to a unit at each level (mainly used in "
                       "the scenario editor)"},
    {"SFX", "* the sound type followed by up to 3 samples which can be used for it"},
    {"ViewDistance", "distance value used when showing the unit in the Armylist screen"},
    {"DeployScale", "scale used on the deployment map (no longer used?)"},
    {"GeneralLevelRequired",
     "Level that the general is required to be before this unit can be purchased"},
    {"MissileImmunity", "Is this unit immune to missiles?"},
    {"DisplayFlags", "Display flags"},
    {"Weapon", "* a weapon this unit can be equiped with"},
    {"Shield", "* a shield this unit can be equiped with"},
    {"ArmyListDistance", "another AL screen display value"},
    {"ArmyListAngle", "angle of display on AL screen"},
    {"OutOfStep", "how much do these units march out of step"},
    {"GfxFlags", "gfx flags"},
    {"NoBlood", "does this unit bleed"},
    {"CannotDisband", "can this unit be disbanded"},
    {"AssetFilename", "The base filename of the main unit GR2 files"},
    {"PlacementRand",
     "How much out of place can the men end up in the squad. 0 to 100 valid values"},
    {"UpgradeTo", "A squad name which this squad can upgrade to"},
    {"TextureMode", "0 for normal 4 variation texturing, 1 for cavalry mode"},
    {"ArmyListAnim", "defaults to 0, can be any index into the animations.  Generally going to be "
                     "one of the wait anims"},
    {"CanRecruit",
     "defaults to 1, use 0 or 1 to control whether a squad appears on the recruit list"},
    {"Mask", "defaults to 0 (always available), other values require the mask value in the army "
             "to recruit"},
    {"BlastAoE", "default 0 (off) >0 denotes artillery.  This is the AoE length"},
    {"BlastKillChance", "% chance to kill a unit caught in the AoE"},
    {"BlastAccuracy", "angle of accuracy, will fire within that angle"},
    {"BlastArc", "Arc of fire for artill, they won't turn, just aim and shoot"},
    {"Fixed", "Is the unit fixed (cannot move or turn, used for artillery)"},
    {"IsGeneral", "Is the unit a general?"},
    {"StartingBonus", "Any special starting bonus a unit gets when the player builds it"},
    {"Banner", "The Banner GR2 used in battle"},
    {"Defensive", "Is this a defensive squad, which will never attack, tries to avoid, the enemy"},
};
// Catches a count that differs between the enum and the table's size; two tags in swapped order
// would pass.
static_assert(estMaxTags == SQUAD_FILE_TAG_COUNT);

namespace
{
// The most parameters one cell may hold.
constexpr u32 MAX_CELL_PARAMETERS = MAX_BONUS_LEVELS + 8;
constexpr u32 MAX_TEMPLATE_UPGRADES = 16;
constexpr u32 SQUAD_PATH_SIZE = 96;
constexpr char DEFAULT_ADDON_MARK = '*';
constexpr float PERCENT = 0.01f;

// Finds the tag in any letter case. A result of -1 is no error: ReadTemplateRow then tries the
// heading as a stat name.
int FindSquadTag(const char* tag)
{
    for (int i = 0; i < estMaxTags; ++i)
    {
        if (_stricmp(gSquadFileTags[i].mTag, tag) == 0)
        {
            return i;
        }
    }
    return -1;
}

int FindSoundKind(const char* name)
{
    return FindNameInList(name, gSquadSoundNames, eSoundMaxKinds);
}

// A name field filled from a cell, cut to the field.
void CopyName(char* field, const char* name)
{
    // strncpy adds no terminator to a name that fills its limit, so the last byte is set by hand.
    // A name of 70 characters keeps its first 63; the field has to be TEMPLATE_NAME_SIZE bytes
    // long.
    strncpy(field, name, TEMPLATE_NAME_SIZE - 1);
    field[TEMPLATE_NAME_SIZE - 1] = 0;
}

// Text that doesn't start with a number counts as 0, so "yes" gives false. The parameter must not
// be null.
bool IsSet(const char* parameter)
{
    return atoi(parameter) != 0;
}
} // namespace

// What one row of the table is read with: its template, its line and its upgrade names.
struct TTemplateRow
{
    CSquadTemplate* mSquad;
    u32 mIndex;
    u32 mLineNumber;
    // Refilled for each column; entries from mCount on may be left over from an earlier cell, so
    // they must not be read.
    char* mParameters[MAX_CELL_PARAMETERS];
    u32 mCount;
};

// The upgrade names of one template, kept as copies until ResolveTemplateLinks can match them to
// template numbers, because the line buffer they came from is reused for the next row.
struct TTemplateUpgrades
{
    u32 mCount;
    char mNames[MAX_TEMPLATE_UPGRADES][TEMPLATE_NAME_SIZE];
};

// Can run again: it first drops the templates of an earlier load, then reads rows until ReadLine
// reports the last and links the templates at the end. Pointers to templates kept from before are
// dead once it starts.
void CSideData::LoadSquadTemplates()
{
    for (u32 i = 0; i < MAX_SQUAD_TEMPLATES; ++i)
    {
        delete mSquadTemplates[i];
        mSquadTemplates[i] = nullptr;
        // Stays in place for a row without a Name cell, and shows up in error messages raised
        // before that cell is read.
        strcpy(mSquadTemplateNames[i], "Undefined name");
    }
    mNumSquadTemplates = 0;
    CRuleTable table(SQUADS_FILE);
    std::unique_ptr<char[]> tagLine(new char[CSV_LINE_BUFFER]);
    std::unique_ptr<char[]> line(new char[CSV_LINE_BUFFER]);
    table.ReadHeader(tagLine.get(), "f != NULL && \"Missing Squads.csv file\"",
                     "walk && \"Bad first line in Squads file\"",
                     "walk && \"Bad Tag line in Squads file\"");
    bool walk = true;
    CCSVCells tags;
    tags.Split(tagLine.get());
    // Checked once here, as an empty heading would otherwise be tried as a stat name in every row.
    for (u32 c = 0; c < tags.Count(); ++c)
    {
        if (tags[c][0] == 0)
        {
            FatalError("Empty tag cell in the squads file?   Possibly an empty column left in?");
        }
    }
    // The trailing () zeroes the counts. At 4 + 16 * 64 = 1028 bytes an entry, the 128 entries
    // take 131584 bytes, so they live on the heap.
    std::unique_ptr<TTemplateUpgrades[]> upgrades(new TTemplateUpgrades[MAX_SQUAD_TEMPLATES]());
    while (walk)
    {
        // The line that comes with false is still a row: it is read in full below and the loop
        // ends after it.
        walk = table.ReadLine(line.get());
        VASSERT(mNumSquadTemplates < MAX_SQUAD_TEMPLATES);
        CSquadTemplate* squad = new CSquadTemplate();
        mSquadTemplates[mNumSquadTemplates] = squad;
        // The constructor leaves 0, which is a real squad type; -1 marks a row without a Type cell
        // and makes ResolveTemplateLinks give it no skill levels.
        squad->mSquadType = -1;
        squad->mTemplateIndex = static_cast<u8>(mNumSquadTemplates);
        // Raised before the row is read, as ReadTemplateRow finds its template at
        // mNumSquadTemplates - 1.
        ++mNumSquadTemplates;
        CCSVCells cells;
        cells.Split(line.get());
        ReadTemplateRow(tags, cells, table.LineNumber(), upgrades[squad->mTemplateIndex]);
    }
    ResolveTemplateLinks(upgrades.get());
}

// Applies a row's cells from left to right, so where two columns set the same plain field the
// right one wins, and messages that use the squad's name need the Name column ahead of theirs.
void CSideData::ReadTemplateRow(const CCSVCells& tags, const CCSVCells& cells, u32 lineNumber,
                                TTemplateUpgrades& upgrades)
{
    TTemplateRow row = {};
    row.mIndex = mNumSquadTemplates - 1;
    row.mSquad = mSquadTemplates[row.mIndex];
    row.mLineNumber = lineNumber;
    // A row with fewer cells than tags keeps the constructor's defaults for the rest; surplus
    // cells have no tag and are ignored.
    u32 columns = tags.Count() < cells.Count() ? tags.Count() : cells.Count();
    for (u32 c = 0; c < columns; ++c)
    {
        u32 maxParams = SplitParameters(cells[c], row.mParameters, MAX_CELL_PARAMETERS);
        // The row has room for 32 + 8 = 40 parameters. Tags with smaller arrays, such as
        // SkillPoints with 33, check again for themselves.
        VASSERT(maxParams <= MAX_BONUS_LEVELS + 8);
        row.mCount = maxParams;
        int tag = FindSquadTag(tags[c]);
        if (tag >= 0)
        {
            ApplyTemplateTag(row, tag, upgrades);
        }
        else if (!row.mSquad->SetStatByName(tags[c], maxParams > 0 ? row.mParameters[0] : nullptr))
        {
            // Also reached by an empty cell under a valid stat heading, because SetStatByName
            // refuses a null text; the stat then keeps its default and the load goes on. The
            // number shown counts templates from 1.
            DebugPrint("Unknown Command in squads.txt:  %s in squad: %d", tags[c],
                       static_cast<int>(mNumSquadTemplates));
        }
    }
}

// The log shows each condition's source text, spacing included; tools match it.
// clang-format off
void CSideData::ApplyTemplateTag(TTemplateRow& row, int tag, TTemplateUpgrades& upgrades)
{
    CSquadTemplate* squad = row.mSquad;
    char** parameters = row.mParameters;
    u32 maxParams = row.mCount;
    const char* p0 = maxParams > 0 ? parameters[0] : nullptr;
    // Most tags read a number or a name: an empty cell leaves the field as it is.
    bool empty = p0 == nullptr;
    // The tags in this switch come ahead of the empty-cell test. Four of them assert that a
    // parameter is there, which an early return would hide. Their cases return, so the second
    // switch deals with the remaining tags and has p0 set.
    switch (tag)
    {
    case estMissileImmunity:
        squad->mMissileImmunity = true;
        return;
    case estNoBlood:
        VASSERT(maxParams==1 && "NOBLOOD requires a parameter.");
        squad->mNoBlood = IsSet(p0);
        return;
    case estCannotDisband:
        VASSERT(maxParams==1 && "CANNOTDISBAND requires a parameter.");
        squad->mCannotDisband = IsSet(p0);
        return;
    case estSkillPoints:
        VASSERT(maxParams>0 && "Skill Points must have at least one entry");
        VASSERT(maxParams <= MAX_BONUS_LEVELS+1);
        // Entry i belongs to level i: "2 1 1" gives 2 at level 0 and 1 at levels 1 and 2, and
        // higher levels stay at 0.
        for (u32 i = 0; i < maxParams; ++i)
        {
            squad->mSkillPoints[i] = static_cast<u8>(atoi(parameters[i]));
        }
        return;
    case estDefaultBonuses:
        VASSERT(maxParams>0 && "DEFAULTBONUSES");
        VASSERT(maxParams <= MAX_BONUS_LEVELS+1);
        for (u32 i = 0; i < maxParams; ++i)
        {
            int skill = FindBonus(parameters[i]);
            if (skill < 0)
            {
                FatalError("Could not find bonus %s in DEFAULTBONUSES", parameters[i]);
            }
            // Stored one up, because 0 means no skill: skill 0 becomes 1 and skill 7 becomes 8.
            // Code that reads the field has to subtract 1 again.
            squad->mDefaultBonuses[i] = skill + 1;
        }
        return;
    default:
        break;
    }
    if (empty)
    {
        return;
    }
    switch (tag)
    {
    case estType:
        squad->mSquadType = FindStringInTable(p0, mSquadTypeNames[0], mNumSquadTypes,
                                              SQUAD_TYPE_NAME_FIELD);
        if (squad->mSquadType == STRING_NOT_IN_TABLE)
        {
            FatalError("Could not find type %s in the proxytypes.txt", p0);
        }
        break;
    case estName:
        // A longer name is cut to the field rather than written past it.
        RequirePlainFileName(p0, SQUADS_FILE, row.mLineNumber);
        CopyName(mSquadTemplateNames[row.mIndex], p0);
        break;
    case estID:
        squad->mStringId = atoi(p0);
        break;
    case estMen:
        squad->mOrigMen = static_cast<u8>(atoi(p0));
        VASSERT(squad->mOrigMen > 0);
        VASSERT(squad->mOrigMen <= MAX_MEN_PER_SQUAD);
        break;
    case estCost:
        squad->mCost = atoi(p0);
        break;
    case estMadeBy:
    {
        int side = FindSide(p0);
        if (side < 0)
        {
            FatalError("String %s Not Recognised in MadeBy", p0);
        }
        // One bit a side, so repeated columns add up: sides 0 and 5 give 1 + 32 = 33. Side numbers
        // stay below MAX_SIDES, 32, so the shift fits the word.
        squad->mRecruitingSides |= 1u << side;
        break;
    }
    case estIconID:
        ReadTemplateIcon(row, p0);
        break;
    case estCanShoot:
        // Once set, the flag survives a later column with 0. IsCavalry and Fixed work the same
        // way, while CanRecruit, IsGeneral and Defensive take the value of the last column.
        squad->mCanShoot = squad->mCanShoot || IsSet(p0);
        break;
    case estSpeedVariance:
        squad->mSpeedVariance = static_cast<u8>(atoi(p0));
        break;
    case estDisorderPenalty:
        squad->mDisorderPenalty = static_cast<u8>(atoi(p0));
        break;
    case estProjectileLength:
        squad->mProjectileLength = static_cast<u8>(atoi(p0));
        break;
    case estProjectileStartHeight:
        squad->mProjectileStartHeight = static_cast<u8>(atoi(p0));
        break;
    case estNumShots:
        squad->mShots = static_cast<u8>(atoi(p0));
        break;
    case estIsCavalry:
        squad->mIsCavalry = squad->mIsCavalry || IsSet(p0);
        break;
    case estTrampleChance:
        // Four are needed because the loop reads four slots, and those from mCount on may hold
        // leftovers of earlier cells. A fifth parameter is ignored.
        VASSERT(maxParams >= 4 && "Insufficient parameters (expecting 4) in TrampleChance");
        for (u32 i = 0; i < TRAMPLE_STATES; ++i)
        {
            squad->mTrampleChances[i] = static_cast<u8>(atoi(parameters[i]));
        }
        break;
    case estTrampleAvoidChance:
        VASSERT(maxParams >= 4 && "Insufficient parameters (expecting 4) in TrampleAVOIDChance");
        for (u32 i = 0; i < TRAMPLE_STATES; ++i)
        {
            squad->mTrampleAvoidChances[i] = static_cast<u8>(atoi(parameters[i]));
        }
        break;
    case estFormation:
    {
        int formation = FindFormation(p0);
        if (formation == FORMATION_NOT_FOUND)
        {
            FatalError("Failed to find FORMATION name %s", p0);
        }
        squad->mFormationFlags |= 1u << formation;
        break;
    }
    case estFireRate:
        squad->mFireRate = static_cast<u8>(atoi(p0));
        break;
    case estFirstLevel:
        squad->mFirstLevel = static_cast<u32>(atoi(p0));
        break;
    case estLevelStep:
        squad->mLevelStep = static_cast<u32>(atoi(p0));
        break;
    case estLevelStepDelta:
        squad->mLevelStepDelta = static_cast<u32>(atoi(p0));
        break;
    case estXPValue:
        squad->mXPValue = atoi(p0);
        break;
    case estSFX:
        ReadTemplateSounds(row);
        break;
    case estViewDistance:
        squad->mViewDistance = atoi(p0);
        break;
    case estDeployScale:
        squad->mDeployScale = static_cast<float>(atof(p0));
        break;
    case estGeneralLevelRequired:
        squad->mGeneralLevelRequired = static_cast<u8>(atoi(p0));
        break;
    case estDisplayFlags:
        squad->mDisplayFlags = atoi(p0);
        break;
    case estWeapon:
        ReadTemplateAddon(row, eatWeapon, p0);
        break;
    case estShield:
        ReadTemplateAddon(row, eatShield, p0);
        break;
    case estArmyListDistance:
        squad->mArmyListDistance = static_cast<float>(atof(p0));
        break;
    case estArmyListAngle:
        squad->mArmyListAngle = static_cast<float>(atof(p0));
        break;
    case estOutOfStep:
        squad->mOutOfStep = atoi(p0);
        break;
    case estGfxFlags:
        squad->mGfxFlags = atoi(p0);
        break;
    case estAssetFilename:
        if (strlen(p0) >= TEMPLATE_FILE_NAME_SIZE)
        {
            FatalError("Asset filename (%s) name too long...", p0);
        }
        RequirePlainFileName(p0, SQUADS_FILE, row.mLineNumber);
        strcpy(squad->mAssetFileName, p0);
        break;
    case estPlacementRand:
        // The file gives a percentage and the field holds a fraction: "15" becomes 0.15, the
        // constructor's default.
        squad->mPlacementRand = static_cast<float>(atof(p0)) * PERCENT;
        break;
    case estUpgradeTo:
        // Tested before the name is stored, as the store also raises the count; the sixteenth name
        // still fits and a seventeenth is fatal.
        if (upgrades.mCount >= MAX_TEMPLATE_UPGRADES)
        {
            FatalError("Too many upgrades in squad %s (max is %d)",
                       mSquadTemplateNames[row.mIndex], static_cast<int>(MAX_TEMPLATE_UPGRADES));
        }
        CopyName(upgrades.mNames[upgrades.mCount++], p0);
        break;
    case estTextureMode:
        squad->mTextureMode = static_cast<u8>(atoi(p0));
        break;
    case estArmyListAnim:
        squad->mArmyListAnim = atoi(p0);
        break;
    case estCanRecruit:
        squad->mCanRecruit = IsSet(p0);
        break;
    case estMask:
        squad->mRecruitMask = static_cast<u32>(atoi(p0));
        break;
    case estBlastAoE:
        squad->mBlastLength = atoi(p0);
        break;
    case estBlastKillChance:
        squad->mBlastKillChance = atoi(p0);
        break;
    case estBlastAccuracy:
        squad->mBlastAccuracy = atoi(p0);
        break;
    case estBlastArc:
        squad->mBlastArc = atoi(p0);
        break;
    case estFixed:
        squad->mFixed = squad->mFixed || IsSet(p0);
        break;
    case estIsGeneral:
        squad->mIsGeneral = IsSet(p0);
        break;
    case estStartingBonus:
        // An unknown name has to be fatal: the negative result would otherwise read as the -1 that
        // means no starting skill.
        squad->mStartingBonus = FindBonus(p0);
        if (squad->mStartingBonus < 0)
        {
            FatalError("Could not find bonus %s in STARTINGBONUS", p0);
        }
        break;
    case estBanner:
        squad->mBanner = FindOrLoadBanner(p0, row.mLineNumber);
        break;
    case estDefensive:
        squad->mDefensive = IsSet(p0);
        break;
    default:
        break;
    }
}

void CSideData::ReadTemplateIcon(TTemplateRow& row, const char* name)
{
    char** parameters = row.mParameters;
    // The limit is TEMPLATE_FILE_NAME_SIZE; the assertion's text names it as a number.
    static_assert(TEMPLATE_FILE_NAME_SIZE == 64);
    VASSERT(strlen( parameters[0]) < 64 && "Icon name too long...");
    // The name becomes part of a file name below, so it is checked before it is stored.
    RequirePlainFileName(name, SQUADS_FILE, row.mLineNumber);
    strcpy(row.mSquad->mIconName, name);
    char icon[SQUAD_PATH_SIZE];
    snprintf(icon, sizeof(icon), "%s.TGA", name);
    // Has to be alive during GetTexture, which is given the bare file name. The returned texture
    // isn't kept: the template stores just the icon's name.
    CTextureFolderScope folder(SQUAD_ICON_FOLDER);
    GetTexture(icon, 0, -1, false);
}
// clang-format on

// An SFX cell: a sound kind, then the sample ids played for it.
void CSideData::ReadTemplateSounds(TTemplateRow& row)
{
    const char* kindName = row.mParameters[0];
    int kind = FindSoundKind(kindName);
    if (kind < 0)
    {
        FatalError("Could Not Find SFX Type %s", kindName);
    }
    s32 loaded = gSound != nullptr ? gSound->mNumSamples : 0;
    CSquadTemplate* squad = row.mSquad;
    // Parameter 0 is the kind, so the ids start at 1. "Hit 12 13" picks kind 3 and appends 12 and
    // 13, taking its count from 0 to 2; another Hit column goes on from there.
    for (u32 i = 1; i < row.mCount; ++i)
    {
        const char* id = row.mParameters[i];
        if (atoi(id) > loaded)
        {
            FatalError("Sample %s ID %s is too high (samples don't go that high...)", kindName, id);
        }
        if (squad->mSampleCounts[kind] >= MAX_SOUND_VARIATIONS)
        {
            FatalError("Too Many Variations for %s", kindName);
        }
        squad->mSampleIds[kind][squad->mSampleCounts[kind]++] = static_cast<u8>(atoi(id));
    }
}

// A Weapon or Shield cell: an addon the template may carry, "*" before it for the default.
void CSideData::ReadTemplateAddon(TTemplateRow& row, u32 type, const char* cell)
{
    static const char* const missing[eatMaxKalderAddons] = {"Failed to find weapon %s in squad %s",
                                                            "Failed to find shield %s in squad %s"};
    static const char* const twice[eatMaxKalderAddons] = {
        "Found more than one default weapon in squad %s",
        "Found more than one default shield in squad %s"};
    bool isDefault = cell[0] == DEFAULT_ADDON_MARK;
    // "*PIKE" looks up PIKE and makes it the default; "PIKE" merely allows it.
    const char* name = isDefault ? cell + 1 : cell;
    const char* squadName = mSquadTemplateNames[row.mIndex];
    const TAddonDef* addon = GetAddonByName(type, name);
    if (addon == nullptr)
    {
        FatalError(missing[type], name, squadName);
    }
    row.mSquad->AllowAddon(type, addon->mIndex);
    if (isDefault)
    {
        // The constructor's -1 means that no default has been seen; a second starred cell of the
        // same kind is fatal rather than replacing the first.
        if (row.mSquad->mDefaultAddons[type] != -1)
        {
            FatalError(twice[type], squadName);
        }
        row.mSquad->mDefaultAddons[type] = static_cast<s32>(addon->mIndex);
    }
}

// After the last row: the skill levels from the skills' used-by types, then the upgrades.
void CSideData::ResolveTemplateLinks(const TTemplateUpgrades* upgrades)
{
    // The skills must be loaded by now: this pass reads their used-by masks and levels, and with
    // mBonusCount at 0 no template could take a skill.
    for (u32 t = 0; t < mNumSquadTemplates; ++t)
    {
        CSquadTemplate* squad = mSquadTemplates[t];
        // Such a type can't serve as a shift or as an index into mUsedByLevels. The template's
        // levels stay 0, so no skill may be taken.
        if (squad->mSquadType < 0 || static_cast<u32>(squad->mSquadType) >= SKILL_SQUAD_TYPES)
        {
            continue;
        }
        for (u32 b = 0; b < mBonusCount; ++b)
        {
            // Bit n stands for squad type n. A skill for type 2 from level 5 has 4 in its mask,
            // and a template of type 2 gets 5 in mBonusLevels; a type whose bit is clear keeps 0.
            if ((mBonuses[b].mTagValues[esdUsedBy] & (1u << squad->mSquadType)) != 0)
            {
                squad->mBonusLevels[b] =
                    static_cast<u8>(mBonuses[b].mUsedByLevels[squad->mSquadType]);
            }
        }
    }
    for (u32 t = 0; t < mNumSquadTemplates; ++t)
    {
        for (u32 u = 0; u < upgrades[t].mCount; ++u)
        {
            int target = FindSquadTemplate(upgrades[t].mNames[u]);
            if (target < 0)
            {
                FatalError("Failed to find upgradeto entry %s in squad %s", upgrades[t].mNames[u],
                           mSquadTemplateNames[t]);
            }
            // Goes one way: template t may become the target, but the target gains nothing in
            // return. A name given twice sets the same byte again.
            mSquadTemplates[t]->mUpgradeTargets[target] = 1;
        }
    }
}
