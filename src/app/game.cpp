// The game object's difficulty percentage.
#include "app/game.h"

#include "kernel/tweak.h"

CGame* gGame = nullptr;

s32 CGame::GetDifficultyPercent(bool forced) const
{
    if (mSkirmish || mTwoPlayer || forced)
    {
        return NORMAL_DIFFICULTY_PERCENT;
    }
    switch (mCampaignDifficulty)
    {
    case eDifficultyEasy:
        return gTweaks[eTweakDiffLevelEasy];
    case eDifficultyHard:
        return gTweaks[eTweakDiffLevelHard];
    case eDifficultyInsane:
        return gTweaks[eTweakDiffLevelInsane];
    default:
        return NORMAL_DIFFICULTY_PERCENT;
    }
}
