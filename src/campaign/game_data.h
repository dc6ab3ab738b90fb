// CGameData: the campaign save record, the player's side of a running game: the army the player
// leads and the difficulty the campaign is played at. The game object makes one at start-up and
// keeps it for the whole run; the army list edits its army, a battle starts from a copy of it
// and hands the survivors back into it. What stands here so far is what the game object needs
// of it; the campaign, its quests and the save files join it with the front end.
#pragma once

#include "gamedata/army.h"
#include "kernel/types.h"

// The campaign's difficulty values.
enum eDifficulty : s32
{
    eDifficultyNormal = 0,
    eDifficultyEasy = 1,
    eDifficultyHard = 2,
    eDifficultyInsane = 3,
};

class CGameData
{
public:
    // An empty army at Normal difficulty.
    CGameData();

    CArmy mArmy;
    s32 mDifficulty; // eDifficulty; any other value plays as Normal
};
