// The 24 stats of squads: a template's base values and a skill's modifiers are both indexed by
// eStat. Files name a stat by its name in any case (a squads.csv or skills.CSV column "Attack"),
// and the documentation file describes each.
#pragma once

#include "kernel/types.h"

enum eStat
{
    eStatAttack,
    eStatDefence,
    eStatMeleeArmour,
    eStatArmourPenetration,
    eStatMorale,
    eStatSpeed,
    eStatRunSpeed,
    eStatTrampleFactor,
    eStatReload,
    eStatMinRange,
    eStatMaxRange,
    eStatMissileAttack,
    eStatMissileDefence,
    eStatMissileDamage,
    eStatMissileArmour,
    eStatCardBonus,
    eStatWeaponMask,
    eStatShieldMask,
    eStatArmourMask,
    eStatTrampleAvoidFactor,
    eStatFatigue,
    eStatRaiseMorale,
    eStatUnitDeathImpact,
    eStatUnitDeathMaxImpact,
    eStatMaxStats
};

// The name of each stat as files write it, and its one-line description.
extern const char* const gStatNames[eStatMaxStats];
extern const char* const gStatDescriptions[eStatMaxStats];

// The stat of that name (any case), or -1.
int FindStatByName(const char* name);

// Stores the integer value of the text (C atoi) in the stat of that name and returns true;
// false, changing nothing, for a null or empty text or a name that is no stat.
bool SetStatByName(s32 stats[eStatMaxStats], const char* name, const char* value);
