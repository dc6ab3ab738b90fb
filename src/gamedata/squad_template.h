// Squad templates: one kind of squad an army can hold, one row of "data\squads.csv" each. A
// template holds the base stats, the men, the cost and experience curve, the skill points, the
// equipment it may carry, its sounds, and the values of its battle and display behaviour. Army
// squads refer to a template by its index; templates never change after loading.
#pragma once

#include "gamedata/addon_def.h"
#include "gamedata/bonus_def.h"
#include "gamedata/stats.h"
#include "kernel/types.h"

class GrannyMesh;

constexpr u32 MAX_SQUAD_TEMPLATES = 128;
constexpr u32 MAX_MEN_PER_SQUAD = 128;
// Levels 0 to 32 have their own skill points and default skills.
constexpr u32 MAX_BONUS_LEVELS = 32;
constexpr u32 TEMPLATE_LEVEL_SLOTS = MAX_BONUS_LEVELS + 1;
constexpr u32 TEMPLATE_NAME_SIZE = 64;
constexpr u32 TEMPLATE_FILE_NAME_SIZE = 64;
constexpr u32 MAX_SOUND_VARIATIONS = 7;
// The four squad states the trample chances are given for: ordered, flanked, shaken, routed.
constexpr u32 TRAMPLE_STATES = 4;
// A 256-bit set of addons of one kind, in 32-bit words.
constexpr u32 ADDON_SET_WORDS = 8;

// The sound kinds of a template, in the order of their sample lists.
enum eSquadSound
{
    eSoundSelect,
    eSoundAccept,
    eSoundCheer,
    eSoundHit,
    eSoundDie,
    eSoundFight,
    eSoundWalk,
    eSoundShoot,
    eSoundRally,
    eSoundRout,
    eSoundCharge,
    eSoundRun,
    eSoundMissileHit,
    eSoundMaxKinds
};

extern const char* const gSquadSoundNames[eSoundMaxKinds];

// The column tags of the squads file other than the stat names, with their descriptions.
struct TSquadFileTag
{
    const char* mTag;
    const char* mDescription;
};
constexpr u32 SQUAD_FILE_TAG_COUNT = 54;
extern const TSquadFileTag gSquadFileTags[SQUAD_FILE_TAG_COUNT];

class CSquadTemplate
{
public:
    s32 mStats[eStatMaxStats];
    u8 mSampleCounts[eSoundMaxKinds];
    u8 mSampleIds[eSoundMaxKinds][MAX_SOUND_VARIATIONS];
    GrannyMesh* mBanner;                   // shared through the side data's banner list, not owned
    u8 mSkillPoints[TEMPLATE_LEVEL_SLOTS]; // gained on reaching each level
    float mArmyListDistance;
    float mArmyListAngle;
    float mDeployScale;
    s32 mViewDistance;
    s32 mOutOfStep;
    s32 mStringId; // its default title is "IDS_SQUADNAME" numbered by this
    s32 mArmyListAnim;
    u32 mFormationFlags; // bit n: formation n may be used
    u32 mFirstLevel;     // experience for level 1
    u32 mLevelStep;      // experience from level 1 to level 2
    u32 mLevelStepDelta; // percentage applied to the step after each level
    s32 mCost;
    s32 mXPValue;
    s32 mGfxFlags;
    u32 mRecruitingSides; // bit s: side s can recruit it
    s32 mSquadType;       // index into the squad types, -1 none
    s32 mDisplayFlags;
    u32 mRecruitMask; // 0 always recruitable, else the army's masks must allow it
    s32 mBlastLength; // above 0: artillery
    s32 mBlastArc;
    s32 mBlastKillChance;
    s32 mBlastAccuracy;
    float mPlacementRand;                   // how far men stand out of place, a fraction
    s32 mStartingBonus;                     // skill given when the player builds the squad, -1 none
    s32 mDefaultAddons[eatMaxKalderAddons]; // index within the kind, -1 none
    s32 mDefaultBonuses[TEMPLATE_LEVEL_SLOTS]; // skill index + 1 per level, 0 none
    u8 mBonusLevels[MAX_KALDER_BONUSES];       // level from which a skill may be taken, 0 never
    u8 mUpgradeTargets[MAX_SQUAD_TEMPLATES];   // 1: can be upgraded to template j
    u8 mTemplateIndex;
    u8 mOrigMen; // men in a full squad
    u8 mSpeedVariance;
    u8 mDisorderPenalty;
    u8 mShots;
    u8 mFireRate;
    u8 mProjectileLength;
    u8 mProjectileStartHeight;
    u8 mTrampleChances[TRAMPLE_STATES];
    u8 mTrampleAvoidChances[TRAMPLE_STATES];
    u8 mGeneralLevelRequired;
    u8 mTextureMode; // 0 four texture variations, 1 cavalry mode
    bool mCanShoot;
    bool mIsCavalry;
    bool mIsGeneral;
    bool mMissileImmunity;
    bool mNoBlood;
    bool mCannotDisband;
    bool mCanRecruit;
    bool mFixed;
    bool mDefensive;
    u32 mAllowedAddons[eatMaxKalderAddons][ADDON_SET_WORDS]; // bit i: addon i may be equipped
    char mIconName[TEMPLATE_FILE_NAME_SIZE];                 // in "DATA\UI\TEXTURES\ICONS"
    char mAssetFileName[TEMPLATE_FILE_NAME_SIZE];            // base name of the unit models

    // Every field zero, then the defaults; the squad type stays 0 until the reader sets it.
    CSquadTemplate();

    s32 GetStat(u32 stat) const;
    // Stores the value text's integer in the stat of that name (any case); false for a null or
    // empty text or a name that is no stat.
    bool SetStatByName(const char* name, const char* value);

    bool IsAddonAllowed(u32 type, u32 index) const;
    void AllowAddon(u32 type, u32 index);
};
