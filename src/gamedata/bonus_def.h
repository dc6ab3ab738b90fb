// Skills (bonuses in the files): stat modifiers, bonuses against squad types and on terrains,
// formations, armour piercing, and the conditions under which a skill counts. One row of
// "data\skills.CSV" each, in file order; the columns are the 63 skill tags below, whose values
// stand in the tag value slot of the same index, or stat names, which set the stat modifiers.
#pragma once

#include "gamedata/addon_def.h"
#include "gamedata/stats.h"
#include "kernel/types.h"

class CVTexture;

// Limits that assertions compare with signed counts are plain ints.
constexpr int MAX_KALDER_BONUSES = 256;
constexpr u32 MAX_BONUS_TAG = 63;
constexpr u32 BONUS_NAME_SIZE = MAX_BONUS_TAG + 1;
constexpr u32 MAX_BONUS_LINKS = 4;
// Skills tell apart this many squad types and terrain types.
constexpr u32 SKILL_SQUAD_TYPES = 16;
constexpr u32 SKILL_TERRAIN_TYPES = 16;
constexpr u32 ALL_SKILL_SQUAD_TYPES = (1u << SKILL_SQUAD_TYPES) - 1;

enum eSkillTag
{
    esdBonus,
    esdBonusStringID,
    esdFormationBonus,
    esdBonusDefendType,
    esdBonusAttackType,
    esdBonusAP,
    esdBonusMissileAP,
    esdBonusRequires,
    esdBonusReplaces,
    esdBonusCost,
    esdActivatedBy,
    esdCavalryActivated,
    esdBonusTerrain,
    esdUsedBy,
    esdGroup,
    esdBonusTerrain0,
    esdBonusAttack0 = esdBonusTerrain0 + SKILL_TERRAIN_TYPES,
    esdBonusDefend0 = esdBonusAttack0 + SKILL_SQUAD_TYPES,
    esdNumberOfBonusTags = esdBonusDefend0 + SKILL_SQUAD_TYPES
};
static_assert(esdBonusAttack0 == 31 && esdBonusDefend0 == 47 && esdNumberOfBonusTags == 63);

// The skill tags by index, as files write them.
extern const char* const gSkillTagNames[esdNumberOfBonusTags];

// CavalryActivated values.
constexpr u32 SKILL_ANY_SQUAD = 0;
constexpr u32 SKILL_CAVALRY_ONLY = 1;
constexpr u32 SKILL_NON_CAVALRY_ONLY = 2;

struct TBonusDef
{
    char mName[BONUS_NAME_SIZE]; // upper case
    s32 mStatModifiers[eStatMaxStats];
    u32 mTagValues[esdNumberOfBonusTags];
    s32 mRequired[MAX_BONUS_LINKS]; // skill indices, -1 empty
    s32 mReplaced[MAX_BONUS_LINKS]; // skill indices, -1 empty
    s32 mUsedByLevels[SKILL_SQUAD_TYPES];
    u64 mActivatingTypes[eatMaxKalderAddons]; // per addon kind: bit n for addon type n
    CVTexture* mIcon;
};
