// Stat names and descriptions, and setting a stat by its name.
#include "gamedata/stats.h"

#include "gamedata/rule_files.h"

#include <cstdlib>

// Maps a stat name from a data file to its index and stores the parsed value in a stat array at
// that index. Both tables follow the order of eStat, so a new stat needs its row at the same place
// in the enum and in each table. A table left one row short still compiles and ends in a null
// pointer.
const char* const gStatNames[eStatMaxStats] = {
    "Attack",         "Defence",       "MeleeArmour",     "ArmourPenetration",
    "Morale",         "Speed",         "RunSpeed",        "TrampleFactor",
    "Reload",         "MinRange",      "MaxRange",        "MissileAttack",
    "MissileDefence", "MissileDamage", "MissileArmour",   "CardBonus",
    "WeaponMask",     "ShieldMask",    "ArmourMask",      "TrampleAvoidFactor",
    "Fatigue",        "RaiseMorale",   "UnitDeathImpact", "UnitDeathMaxImpact",
};

const char* const gStatDescriptions[eStatMaxStats] = {
    "Melee attack value",
    "Melee defence value",
    "Melee damage reduction",
    "Armour penetration",
    "Morale amount",
    "Walking movement speed",
    "Running movement speed",
    "multiplier to improve chance to trample",
    "Reload delay for missile fire",
    "Min missile range",
    "Max missile range",
    "Missile attack value",
    "missile defence value",
    "Missile damage (generates a chance to kill)",
    "Armour against missiles",
    "Bonus card slots in battle",
    "Allow the use of this weapon type",
    "Allow the use of this shield type",
    "Allow the use of this squad type",
    "multiplier to effect our chance to avoid being trampled",
    "Per tick reduction in stamina when running or in combat",
    "% amount increase to morale recharge",
    "Morale impact of unit death",
    "Morale impact on Max morale of unit death",
};

int FindStatByName(const char* name)
{
    // The position in gStatNames is itself the eStat value, so the result can index a stats array
    // directly.
    return FindNameInList(name, gStatNames, eStatMaxStats);
}

bool SetStatByName(s32 stats[eStatMaxStats], const char* name, const char* value)
{
    // Tested before the name, so an empty cell keeps the value the stat already had instead of
    // turning it into 0.
    if (value == nullptr || value[0] == 0)
    {
        return false;
    }
    int stat = FindStatByName(name);
    if (stat < 0)
    {
        return false;
    }
    // Text without a leading number stores 0 and still counts as success; "Speed" with "40" sets
    // stats[5] to 40.
    stats[stat] = atoi(value);
    return true;
}
