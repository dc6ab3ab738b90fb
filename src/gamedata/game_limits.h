// What the rules read of the game object and of a battle being set up. The game object owns
// the army-size limits, the skirmish difficulty and the enemy side; the battle view owns the
// battle's two armies, its scenario's skirmish values, its deployment tiles and the battle's
// random generator. Both sit above the game data, so they hand these over here: the game object
// points gGameLimits at its own values, and the battle view fills a TBattleSetup when it calls
// the rules (the tests fill their own).
#pragma once

#include "kernel/types.h"

class CArmy;

// Army sizes 0 to 2: the gold and level limits of small, medium and large armies.
constexpr u32 ARMY_SIZE_COUNT = 3;
constexpr u32 BATTLE_SIDES = 2;
// The deployment mark of an order tile the enemy deploys on.
constexpr u8 ENEMY_DEPLOYMENT_MARK = 2;

struct TGameLimits
{
    s32 mGoldLimits[ARMY_SIZE_COUNT];
    s32 mLevelLimits[ARMY_SIZE_COUNT];
    s32 mSkirmishDifficulty; // 1: 150 %, 2: 200 %, else 100 % in the skirmish builder
    s32 mEnemySide;          // index into the sides
};

// The game object's values; until it exists, the values it starts with.
extern TGameLimits* gGameLimits;

struct TBattleSetup
{
    CArmy* mArmies[BATTLE_SIDES];    // side 0 the player, side 1 the enemy
    s32 mSkirmishData[BATTLE_SIDES]; // the scenario's SKIRMISHDATA0 and SKIRMISHDATA1
    // The deployment mark of the order tile of each entry of the deployment tile list.
    const u8* mDeploymentMarks;
    u32 mDeploymentTileCount;
    // The battle's generator (the combat object's), 0 to 32767.
    u32 (*mBattleRandom)();
};

// Set when an army is over the battle's gold or level limit; the battle view clears it when it
// loads a battle and warns the player when it is set.
extern u8 gArmyOverLimits;

// The army size whose limits a battle applies: SKIRMISHDATA1 - 1 when that value is not 0 (it
// counts the sizes from 1), else the army's own size; -1 when neither is one of the sizes (a
// scenario value out of range is warned about and passed over).
int BattleArmySize(s32 skirmishSize, s32 ownSize);
