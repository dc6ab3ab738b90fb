// Reading the addon types ("DATA\ADDONTYPES.TXT") and the skills ("data\skills.CSV").
//
// The skill table is a CSV rule table: a title line, a line of column tags, then one skill a
// line. A column's tag cell may carry parameters of its own after the tag: they come before the
// cell's words, so a header cell "BonusTerrain FOREST" over cells of percentages gives every
// skill its bonus in the forest. Columns tagged NOTES are ignored; a tag that is no skill tag is
// taken as a stat name, which sets the skill's modifier of that stat.
#include "engine/texture_cache.h"
#include "gamedata/autodocs.h"
#include "gamedata/battle_types.h"
#include "gamedata/rule_files.h"
#include "gamedata/side_data.h"
#include "kernel/parser_file.h"
#include "kernel/report.h"
#include "kernel/tweak.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win32/crt.h"

// Fills the skill table from a text file, after the addon types it refers to. LoadSkills reads a
// line at a time; ReadSkillLine joins the words of a column's tag cell with those of the line's
// cell and passes them to ApplySkillTag, or to the stat modifiers when the tag is no skill tag.
// The results gather in mBonuses, where plain values, bit masks and per-type numbers share the
// array mTagValues. A line can refer to itself or to skills above it, and its Bonus column has to
// come before the columns that link to other skills.
const char* const gSkillTagNames[esdNumberOfBonusTags] = {
    "Bonus",          "BonusStringID",    "FormationBonus", "BonusDefendType", "BonusAttackType",
    "BonusAP",        "BonusMissileAP",   "BonusRequires",  "BonusReplaces",   "BonusCost",
    "ActivatedBy",    "CavalryActivated", "BonusTerrain",   "UsedBy",          "Group",
    "BonusTerrain0",  "BonusTerrain1",    "BonusTerrain2",  "BonusTerrain3",   "BonusTerrain4",
    "BonusTerrain5",  "BonusTerrain6",    "BonusTerrain7",  "BonusTerrain8",   "BonusTerrain9",
    "BonusTerrain10", "BonusTerrain11",   "BonusTerrain12", "BonusTerrain13",  "BonusTerrain14",
    "BonusTerrain15", "BonusAttack0",     "BonusAttack1",   "BonusAttack2",    "BonusAttack3",
    "BonusAttack4",   "BonusAttack5",     "BonusAttack6",   "BonusAttack7",    "BonusAttack8",
    "BonusAttack9",   "BonusAttack10",    "BonusAttack11",  "BonusAttack12",   "BonusAttack13",
    "BonusAttack14",  "BonusAttack15",    "BonusDefend0",   "BonusDefend1",    "BonusDefend2",
    "BonusDefend3",   "BonusDefend4",     "BonusDefend5",   "BonusDefend6",    "BonusDefend7",
    "BonusDefend8",   "BonusDefend9",     "BonusDefend10",  "BonusDefend11",   "BonusDefend12",
    "BonusDefend13",  "BonusDefend14",    "BonusDefend15",
};

namespace
{
// One resource type exists (gold); the parameter lists of a skill column are sized by it.
constexpr u32 eNumberOfResourceTypes = 1;
constexpr u32 MAX_SKILL_PARAMETERS = eNumberOfResourceTypes + 4;
constexpr const char* NOTES_TAG = "NOTES";
constexpr const char* ALL_TYPES_PARAMETER = "ALL";
// Marks a skill without a group, since 0 is a number the Group column can give.
constexpr u32 GROUP_NOT_GIVEN = 0xFFFFFFFFu;
const char* const gAddonTypeTags[eatMaxKalderAddons] = {"WEAPON", "SHIELD"};

// The words of a column for one skill: the tag cell's words after the tag, then the cell's.
struct TSkillColumn
{
    // A copy, because strtok_r writes into its text. The tag and the first parameters point into
    // it, the later ones into the line's own cell, so the set is good only until the next split.
    char mTagText[CSV_LINE_BUFFER];
    const char* mTag;
    char* mParameters[MAX_SKILL_PARAMETERS];
    u32 mCount;
};

// Cuts the text in place and appends a pointer to each word, so SplitColumn can call it twice for
// one list. "BonusTerrain FOREST" over a cell "25" ends as the parameters FOREST and 25 with
// mCount 2.
void AddWords(TSkillColumn& column, char* text)
{
    static const char* const separators = ", \t\r\n";
    char* state = nullptr;
    for (char* word = strtok_r(text, separators, &state); word != nullptr;
         word = strtok_r(nullptr, separators, &state))
    {
        u32 maxParams = column.mCount;
        VASSERT(maxParams < eNumberOfResourceTypes + 4);
        column.mParameters[column.mCount++] = word;
    }
}

// Splits the column's tag cell (copied: it serves every line) and appends the cell's words.
void SplitColumn(TSkillColumn& column, const char* tagCell, char* cell)
{
    strcpy(column.mTagText, tagCell);
    column.mCount = 0;
    char* state = nullptr;
    column.mTag = strtok_r(column.mTagText, ", \t\r\n", &state);
    // A blank tag cell leaves mCount at 0, which makes ReadSkillLine pass over the column.
    if (column.mTag == nullptr)
    {
        column.mTag = "";
        return;
    }
    // Some C libraries set the state to null once the tag has used up the text.
    if (state != nullptr)
    {
        AddWords(column, state);
    }
    AddWords(column, cell);
}

// The position in gSkillTagNames serves as the esd value, so that list has to keep the enum's
// order.
int FindSkillTag(const char* tag)
{
    return FindNameInList(tag, gSkillTagNames, esdNumberOfBonusTags);
}

// The last terrain type of that name (any case), or -1.
int FindTerrain(const char* name)
{
    int found = -1;
    for (u32 i = 0; i < gBattleTypeTables.mTerrainCount; ++i)
    {
        if (_stricmp(TerrainNameAt(gBattleTypeTables, i), name) == 0)
        {
            found = static_cast<int>(i);
        }
    }
    return found;
}

// The names the assertion texts use.
int stricmp(const char* a, const char* b)
{
    return _stricmp(a, b);
}

// Puts the skill number in the first slot holding -1. The slots are 0 after LoadSkills clears the
// table and become free when the Bonus column sets them to -1, so a link column read before that
// finds no room and ends in the fatal error.
void AddLink(s32 links[MAX_BONUS_LINKS], s32 skill, const char* message, const char* name)
{
    for (u32 i = 0; i < MAX_BONUS_LINKS; ++i)
    {
        if (links[i] == -1)
        {
            links[i] = skill;
            return;
        }
    }
    FatalError(message, name);
}
} // namespace

// Keeps the weapon and shield names in separate lists. A name's place in its list is the bit
// number ApplyActivatedBy sets.
void CSideData::LoadAddonTypes()
{
    memset(mAddonTypeNames, 0, sizeof(mAddonTypeNames));
    memset(mAddonTypeCounts, 0, sizeof(mAddonTypeCounts));
    CParserFile file(ADDON_TYPES_FILE, true);
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        const char* name = nullptr;
        // The tag may stand in the chunk many times; the loop relies on each call giving the next
        // entry and on false after the last.
        while (file.GetString(file.mGlobalChunk, gAddonTypeTags[type], &name))
        {
            if (mAddonTypeCounts[type] >= MAX_ADDON_TYPES)
            {
                FatalError("Too many addon types (%s)...", gAddonTypeTags[type]);
            }
            if (strlen(name) >= ADDON_TYPE_NAME_SIZE)
            {
                FatalError("Addon type %s name is too long (max 32)", name);
            }
            strcpy(mAddonTypeNames[type][mAddonTypeCounts[type]++], name);
        }
    }
}

void CSideData::LoadSkills()
{
    // Goes first, since ActivatedBy cells are matched against these names while the skills are
    // read.
    LoadAddonTypes();
    CRuleTable table(SKILLS_FILE);
    std::unique_ptr<char[]> tagLine(new char[CSV_LINE_BUFFER]);
    std::unique_ptr<char[]> line(new char[CSV_LINE_BUFFER]);
    table.ReadHeader(tagLine.get(), "f != NULL && \"Missing SKILLS.CSV file\"",
                     "walk && \"Bad first line in Skills file\"",
                     "walk && \"Bad Tag line in Skills file\"");
    bool walk = true;
    {
        // GetTexture in ReadSkillLine works inside this folder scope, which the block ends before
        // the documentation is written.
        CTextureFolderScope folder(SKILL_ICON_FOLDER);
        memset(mBonuses, 0, sizeof(mBonuses));
        mBonusCount = 0;
        for (TBonusDef& skill : mBonuses)
        {
            skill.mTagValues[esdGroup] = GROUP_NOT_GIVEN;
        }
        CCSVCells tags;
        tags.Split(tagLine.get());
        u32 skill = 0;
        while (walk)
        {
            // The line that comes with false is still handled below before the loop ends. With
            // false on the third read, skills 0, 1 and 2 are filled and the count becomes 3.
            walk = table.ReadLine(line.get());
            // The table holds this many; a skill beyond them would be written past its end.
            if (skill >= MAX_KALDER_BONUSES)
            {
                FatalError("Too many skills in %s: line %u would be skill %u, at most %u",
                           SKILLS_FILE, table.LineNumber(), skill + 1, MAX_KALDER_BONUSES);
            }
            CCSVCells cells;
            cells.Split(line.get());
            ReadSkillLine(tags, cells, skill, table.LineNumber());
            ++skill;
        }
        // The Bonus columns set the count to the current skill's own number, so the full total has
        // to be stored here.
        mBonusCount = skill;
    }
    if (gTweaks[eTweakAutoDocs] != 0)
    {
        WriteSkillDocs();
    }
}

void CSideData::ReadSkillLine(const CCSVCells& tags, const CCSVCells& cells, u32 skill,
                              u32 lineNumber)
{
    TBonusDef& bonus = mBonuses[skill];
    u32 columns = tags.Count() < cells.Count() ? tags.Count() : cells.Count();
    std::unique_ptr<TSkillColumn> column(new TSkillColumn());
    for (u32 c = 0; c < columns; ++c)
    {
        // Compared as a whole cell and before the split, so that free text in a notes column
        // doesn't run into the limit of five words.
        if (strcmp(tags[c], NOTES_TAG) == 0)
        {
            continue;
        }
        SplitColumn(*column, tags[c], cells[c]);
        // Neither cell gave a word. "BonusTerrain FOREST" over an empty cell still gets through
        // with mCount 1, and ApplySkillTag then leaves the value alone for lack of a second
        // parameter.
        if (column->mCount == 0)
        {
            continue;
        }
        int tag = FindSkillTag(column->mTag);
        // Names from esdBonusTerrain0 on label slots that ApplySkillTag fills through other tags;
        // as a column heading they go to the stat branch instead.
        if (tag >= 0 && tag < esdBonusTerrain0)
        {
            ApplySkillTag(skill, tag, column->mParameters, column->mCount, lineNumber);
        }
        else if (!SetStatByName(bonus.mStatModifiers, column->mTag, column->mParameters[0]) &&
                 strcmp(column->mTag, NOTES_TAG) != 0)
        {
            LogWarning("Unrecognised Bonus File Tag %s", column->mTag);
        }
    }
    char icon[BONUS_NAME_SIZE + 8];
    snprintf(icon, sizeof(icon), "%s.TGA", bonus.mName);
    bonus.mIcon = GetTexture(icon, 0, -1, false);
}

// Resolves a squad type named by a skill: fatal when it is unknown or beyond the ones skills
// tell apart.
u32 CSideData::SkillSquadType(const char* name) const
{
    int type = FindSquadType(name);
    if (type < 0)
    {
        FatalError("Could not id type %s in bonus file", name);
    }
    // The result is an index into mUsedByLevels, an offset into the attack and defend slots and a
    // bit number, so it has to stay below this limit.
    if (static_cast<u32>(type) >= SKILL_SQUAD_TYPES)
    {
        FatalError("Skills only support %d squad types", static_cast<int>(SKILL_SQUAD_TYPES));
    }
    return static_cast<u32>(type);
}

// The first skill among 0 to current named so (any case), for a requirement or replacement.
s32 CSideData::FindLinkedSkill(const char* name, s32 current) const
{
    // Skills further down the file have no name yet, so a reference to one ends in the fatal
    // error.
    for (s32 i = 0; i <= current; ++i)
    {
        if (_stricmp(mBonuses[i].mName, name) == 0)
        {
            return i;
        }
    }
    FatalError("Could not find bonus tag [%s] in bonus [%s]", name, mBonuses[current].mName);
}

void CSideData::ApplySkillTag(s32 current, int tag, char** parameters, u32 maxParams,
                              u32 lineNumber)
{
    TBonusDef& bonus = mBonuses[current];
    u32* slot = &bonus.mTagValues[tag];
    const char* p0 = parameters[0];
    const char* p1 = maxParams >= 2 ? parameters[1] : nullptr;
    // The log shows each condition's source text, spacing included; tools match it.
    // clang-format off
    switch (tag)
    {
    case esdBonus:
        VASSERT(strlen(parameters[0]) <= MAX_BONUS_TAG && "Bonus Name too Long");
        RequirePlainFileName(p0, SKILLS_FILE, lineNumber);
        strcpy(bonus.mName, p0);
        mBonusCount = static_cast<u32>(current);
        for (u32 i = 0; i < MAX_BONUS_LINKS; ++i)
        {
            bonus.mRequired[i] = -1;
            bonus.mReplaced[i] = -1;
        }
        if (maxParams == 2)
        {
            VASSERT(stricmp(parameters[1],"EQUIPMENT")==0 && "Unknown 2nd Param for Bonus");
            *slot = 1;
        }
        break;
    case esdBonusStringID:
    case esdBonusCost:
        VASSERT(current>=0);
        VASSERT(current<MAX_KALDER_BONUSES);
        VASSERT(maxParams >= 1 && "Bonus Cost Requires 1 Parameters");
        *slot = static_cast<u32>(atoi(p0));
        break;
    case esdFormationBonus:
    {
        // The formation number picks a bit, so several columns add up: formations 0 and 3 give 1 +
        // 8 = 9.
        int n = FindFormation(p0);
        if (n == FORMATION_NOT_FOUND)
        {
            FatalError("%s", p0);
        }
        VASSERT(n < MAX_FORMATIONS);
        *slot |= 1u << n;
        break;
    }
    case esdBonusAttackType:
    case esdBonusDefendType:
    {
        u32 type = SkillSquadType(p0);
        if (p1 != nullptr)
        {
            // Squad type 3 with "25" under BonusAttackType puts 25 in slot esdBonusAttack0 + 3.
            // Without a second parameter the type is looked up but no value changes.
            u32 first = tag == esdBonusAttackType ? esdBonusAttack0 : esdBonusDefend0;
            bonus.mTagValues[first + type] = static_cast<u32>(atoi(p1));
        }
        break;
    }
    case esdBonusAP:
    case esdBonusMissileAP:
    case esdCavalryActivated:
    case esdGroup:
        *slot = static_cast<u32>(atoi(p0));
        break;
    case esdBonusRequires:
        AddLink(bonus.mRequired, FindLinkedSkill(p0, current), "Too many requirements in bonus [%s]",
                bonus.mName);
        break;
    case esdBonusReplaces:
        AddLink(bonus.mReplaced, FindLinkedSkill(p0, current), "Too many replacements in bonus [%s]",
                bonus.mName);
        break;
    case esdActivatedBy:
        ApplyActivatedBy(bonus, p0);
        break;
    case esdBonusTerrain:
    {
        VASSERT(current>=0);
        VASSERT(current<MAX_KALDER_BONUSES);
        if (p1 == nullptr)
        {
            break;
        }
        int terrain = FindTerrain(p0);
        if (terrain < 0)
        {
            FatalError("Failed to find BonusTerrain type %s", p0);
        }
        if (static_cast<u32>(terrain) >= SKILL_TERRAIN_TYPES)
        {
            FatalError("Skills only support %d terrain types (%s)",
                       static_cast<int>(SKILL_TERRAIN_TYPES), p0);
        }
        bonus.mTagValues[esdBonusTerrain0 + terrain] = static_cast<u32>(atoi(p1));
        break;
    }
    case esdUsedBy:
    {
        VASSERT(current>=0);
        VASSERT(current<MAX_KALDER_BONUSES);
        VASSERT(maxParams == 2 && "UsedBy Requires 2 Parameters");
        // Level 0 stands for never in a template's mBonusLevels, so a skill in use needs at least
        // 1.
        int level = atoi(p1);
        VASSERT(level>0 && "Usedby level must be >0");
        // Columns apply from left to right: after ALL, a later column naming one type replaces
        // that type's level, while ALL coming later overwrites the levels set before it.
        if (stricmp(p0, ALL_TYPES_PARAMETER) == 0)
        {
            for (s32& used : bonus.mUsedByLevels)
            {
                used = level;
            }
            *slot |= ALL_SKILL_SQUAD_TYPES;
        }
        else
        {
            // Type 2 with level 5 stores 5 in mUsedByLevels[2] and adds 4 to the mask;
            // ResolveTemplateLinks tests that bit before it copies the level.
            u32 type = SkillSquadType(p0);
            bonus.mUsedByLevels[type] = level;
            *slot |= 1u << type;
        }
        break;
    }
    default:
        break;
    }
    // clang-format on
}

// Searches both lists to the end, so a name found as weapon and as shield sets bits for both. The
// fourth shield type adds 8 to mActivatingTypes[1] and 2 to the tag value.
void CSideData::ApplyActivatedBy(TBonusDef& bonus, const char* name)
{
    bool found = false;
    for (u32 type = 0; type < eatMaxKalderAddons; ++type)
    {
        for (u32 n = 0; n < mAddonTypeCounts[type]; ++n)
        {
            if (_stricmp(mAddonTypeNames[type][n], name) == 0)
            {
                bonus.mActivatingTypes[type] |= u64(1) << n;
                bonus.mTagValues[esdActivatedBy] |= 1u << type;
                found = true;
            }
        }
    }
    if (!found)
    {
        FatalError("Failed to find ActivatedBy entry %s", name);
    }
}
