// The tweaks: the integer switches and tuning constants of the whole game (display set-up, debug
// facilities, the combat, morale, missile, fatigue and dust constants of the battle model,
// delays, difficulty multipliers, costs). LoadTweaks fills gTweaks once at start-up from the
// built-in defaults, then "Config\system.txt" in the working folder, then the player's
// "USER.TXT" in the per-user folder; later readers only read gTweaks, indexed by eTweak and the
// key. A tweak file is a chunked text file whose global chunk holds lines such as "Windowed 1".
#pragma once

#include "kernel/types.h"

enum eTweak
{
    eTweakUnicode,
    eTweakWindowed,
    eTweakNetTimeout,
    eTweakDebugMode,
    eTweakDebugDisplay,
    eTweakDebugTest,
    eTweakBuildAssets,
    eTweakQuickStart,
    eTweakAutoDocs,
    eTweakDebugSlim,
    eTweakShadows,
    eTweakShadowSize,
    eTweakRezX,
    eTweakRezY,
    eTweakDepth,
    eTweakRecording,
    eTweakLauncher,
    eTweakNoWater,
    eTweakNoSound,
    eTweakNoBloom,
    eTweakNoShaders,
    eTweakScreenCapture,
    eTweakForceMovie,
    eTweakUsePNG,
    eTweakUseJPG,
    eTweakHitChanceMult,
    eTweakHitChanceBase,
    eTweakMinHitChance,
    eTweakMaxHitChance,
    eTweakKillChanceMult,
    eTweakBasicDeathChance,
    eTweakKillChance,
    eTweakMissileHitChanceMult,
    eTweakMissileHitChanceBase,
    eTweakMissileKillChanceMult,
    eTweakMissileKillChanceBase,
    eTweakReformDelay,
    eTweakRallyLimit,
    eTweakRallyChances,
    eTweakMoraleRoutPerc,
    eTweakMoraleShakenPerc,
    eTweakMoraleDelta,
    eTweakMoraleBonusDistance,
    eTweakMoraleRoutImpactDistance,
    eTweakMoraleRoutImpact,
    eTweakMoraleFlankedImpact,
    eTweakMoraleGeneralDeadImpactDistance,
    eTweakMoraleGeneralDeadImpact,
    eTweakCombatFlanked,
    eTweakCombatCavFlanking,
    eTweakCombatFlanking,
    eTweakCombatShaken,
    eTweakCombat25PercCasualties,
    eTweakCombatCavAttackingRoutedShaken,
    eTweakTreeLODNear,
    eTweakTreeLODFar,
    eTweakResultTickSFXDelay,
    eTweakResultGoldSFXDelay,
    eTweakMissileRangeBonus,
    eTweakMissileRangeBonusDist,
    eTweakMissileMeleePenalty,
    eTweakStamina,
    eTweakStaminaRegen,
    eTweakHideFeedback,
    eTweakFatigueAttackFactor,
    eTweakFatigueDefenceFactor,
    eTweakBlastRatio,
    eTweakBlastFriendly,
    eTweakDustShift,
    eTweakDustPosSpread,
    eTweakDustHorzSpeed,
    eTweakDustVertSpeed,
    eTweakDustSize,
    eTweakDustSizeDelta,
    eTweakDustGravity,
    eTweakDustLifeBase,
    eTweakDustLifeRand,
    eTweakBattleWinDelay,
    eTweakNewQuestDelay,
    eTweakGamepadRepeatPause,
    eTweakGamepadRepeatRepeat,
    eTweakMovieMode,
    eTweakMovieEaseTime,
    eTweakMovieDepthRender,
    eTweakMovieDepthValue,
    eTweakMP_TEST,
    eTweakArmyListAngle,
    eTweakDynamicEnv,
    eTweakMPSide0,
    eTweakMPSide1,
    eTweakSkirmishRunDistance,
    eTweakObeyTime,
    eTweakMaxTextureSize,
    eTweakDiffLevelEasy,
    eTweakDiffLevelHard,
    eTweakDiffLevelInsane,
    eTweakHealSquadCostMult,
    eTweakHealSquadLevelCost,
    eTweakMouseWheelScale,
    eTweakMax
};

constexpr int MAX_TWEAKS = eTweakMax;
static_assert(eTweakHitChanceMult == 25 && eTweakMouseWheelScale == 98 && MAX_TWEAKS == 99);
// Field sizes of the built-in table, terminators included.
constexpr int TWEAK_KEY_SIZE = 42;
constexpr int TWEAK_DESCRIPTION_SIZE = 128;

constexpr const char* TWEAK_SYSTEM_FILE = "Config\\system.txt";
constexpr const char* TWEAK_USER_FILE = "USER.TXT";
constexpr const char* TWEAK_DOCS_FILE = "AUTODOCS\\TWEAKS.TXT";
// The opening lines of every documentation file in "AUTODOCS", these tweaks' and the rule files'.
constexpr const char* AUTODOC_HEADER = "// AUTODOC generated file\n//\n// Note that a * means that "
                                       "a tag can be used more than once\n\n";

extern int gTweaks[MAX_TWEAKS];

// Fills values (MAX_TWEAKS entries) from the defaults and both tweak files, and writes the
// documentation file when the AutoDocs tweak is set.
void LoadTweaks(int* values);
// Fills values with the built-in defaults alone (programs that must not depend on a user's
// files, such as the headless battle runner, and tests).
void SetDefaultTweaks(int* values);

// The tweak of a key, in any case, or -1 when no tweak has it.
int FindTweak(const char* key);

// Applies one tweak file. A missing system file is fatal; a missing user file is created empty.
void ApplyTweakFile(int* values, const char* path, bool isUserFile);
