// Squad template records: the defaults, stats by index and by name, and the allowed addon sets.
#include "gamedata/squad_template.h"

#include "kernel/report.h"

#include <cstring>

// Gives a squad template its starting values and its small lookups. The constructor zeroes the
// object and then sets the defaults that a file row may later replace. Stats are reached by index
// or by name in one array, and allowed addons through bits in 32-bit words.
const char* const gSquadSoundNames[eSoundMaxKinds] = {
    "Select", "Accept", "Cheer", "Hit",    "Die", "Fight",     "Walk",
    "Shoot",  "Rally",  "Rout",  "Charge", "Run", "MissileHit"};

namespace
{
constexpr s32 DEFAULT_STATS[eStatMaxStats] = {50, 25, 50, 50, 0, 400, 600, 100, 0,   5, 25, 50,
                                              25, 35, 45, 0,  0, 0,   0,   100, 100, 0, 10, 5};
} // namespace

CSquadTemplate::CSquadTemplate()
{
    // Has to come first, as it wipes the whole object; it works only while the class has no
    // virtual functions and no members with constructors.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    memcpy(mStats, DEFAULT_STATS, sizeof(mStats));
    mArmyListDistance = 200.0f;
    mArmyListAngle = 4.5f;
    mDeployScale = 12.0f;
    mViewDistance = 80;
    mFirstLevel = 100;
    mLevelStep = 150;
    mLevelStepDelta = 125;
    mXPValue = 100;
    mGfxFlags = 1;
    mPlacementRand = 0.15f;
    mStartingBonus = -1;
    mDefaultAddons[eatWeapon] = -1;
    mDefaultAddons[eatShield] = -1;
    mDisorderPenalty = 50;
    mShots = 20;
    mFireRate = 55;
    mProjectileLength = 6;
    mProjectileStartHeight = 20;
    mCanRecruit = true;
}

s32 CSquadTemplate::GetStat(u32 stat) const
{
    VASSERT(stat < eStatMaxStats);
    return mStats[stat];
}

bool CSquadTemplate::SetStatByName(const char* name, const char* value)
{
    return ::SetStatByName(mStats, name, value);
}

bool CSquadTemplate::IsAddonAllowed(u32 type, u32 index) const
{
    // Addon 70 is bit 6 of word 2, as 70 = 2 * 32 + 6.
    return (mAllowedAddons[type][index / 32] & (1u << (index % 32))) != 0;
}

void CSquadTemplate::AllowAddon(u32 type, u32 index)
{
    mAllowedAddons[type][index / 32] |= 1u << (index % 32);
}
