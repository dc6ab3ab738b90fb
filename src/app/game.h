// CGame: the game object, one instance gGame, which owns the managers of a running game and
// moves between its screens. What stands here so far is what the battle model needs from it
// before the rest is built: the difficulty percentage that scales the player's hit chances in
// campaign battles, and the three values it is computed from.
#pragma once

#include "kernel/types.h"

// The campaign save record's difficulty values.
enum eDifficulty : s32
{
    eDifficultyNormal = 0,
    eDifficultyEasy = 1,
    eDifficultyHard = 2,
    eDifficultyInsane = 3,
};

// The percentage every battle outside a campaign, and side 1 always, plays at.
constexpr s32 NORMAL_DIFFICULTY_PERCENT = 100;

class CGame
{
public:
    u8 mSkirmish = 0;  // the battle is a skirmish
    u8 mTwoPlayer = 0; // the game is a two-player game
    // The difficulty of the campaign save record (eDifficulty), held here until that record
    // exists.
    s32 mCampaignDifficulty = eDifficultyNormal;

    // The hit-chance percentage of a side: 100 in a skirmish, in a two-player game or when
    // forced (the battle model forces it for side 1); otherwise the campaign difficulty's
    // tweak (DiffLevelEasy, DiffLevelHard, DiffLevelInsane), and 100 for Normal or any value
    // that is not a difficulty.
    s32 GetDifficultyPercent(bool forced) const;
};

extern CGame* gGame;
