// The campaign save record's start.
#include "campaign/game_data.h"

CGameData::CGameData() : mDifficulty(eDifficultyNormal) {}
