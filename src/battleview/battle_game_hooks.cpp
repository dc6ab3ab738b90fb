// The battle view's hooks into the game object, answered with the single-player defaults where
// none is installed.
#include "battleview/battle_game_hooks.h"

// Static storage and the empty initialiser leave each hook null, so the functions below give their
// defaults until hooks are installed. The pointers are tested on each call, so hooks may be set or
// cleared at run time.
TBattleGameHooks gBattleGameHooks = {};

bool BattleIsTwoPlayerGame()
{
    return gBattleGameHooks.isTwoPlayer != nullptr && gBattleGameHooks.isTwoPlayer();
}

bool BattleIsHost()
{
    // The null test is reversed against the two-player one: with no hook the answer is true and
    // the call is skipped.
    return gBattleGameHooks.isHost == nullptr || gBattleGameHooks.isHost();
}

bool BattleIsSkirmishGame()
{
    return gBattleGameHooks.isSkirmish != nullptr && gBattleGameHooks.isSkirmish();
}

void BattleSetTransition(s32 transition)
{
    // Without a hook the request is dropped, not kept; a hook installed later does not hear of it.
    if (gBattleGameHooks.setTransition != nullptr)
    {
        gBattleGameHooks.setTransition(transition);
    }
}

void BattleSetArmyListEntryMode(s32 mode)
{
    if (gBattleGameHooks.setArmyListEntryMode != nullptr)
    {
        gBattleGameHooks.setArmyListEntryMode(mode);
    }
}

void BattleResetHandOver()
{
    if (gBattleGameHooks.resetHandOver != nullptr)
    {
        gBattleGameHooks.resetHandOver();
    }
}

bool BattleShadowsOption()
{
    // Defaults to true, unlike the feedback option below, so shadows are on without a hook.
    return gBattleGameHooks.shadowsOption == nullptr || gBattleGameHooks.shadowsOption();
}

bool BattleHideFeedbackOption()
{
    return gBattleGameHooks.hideFeedbackOption != nullptr && gBattleGameHooks.hideFeedbackOption();
}

void BattleSendMetric(u32 set, const char* name, s32 value)
{
    if (gBattleGameHooks.sendMetric != nullptr)
    {
        gBattleGameHooks.sendMetric(set, name, value);
    }
}

s32 BattleDifficultyPercent(bool forced)
{
    constexpr s32 NORMAL_PERCENT = 100;
    // Without a hook, forced has no effect.
    return gBattleGameHooks.difficultyPercent != nullptr
               ? gBattleGameHooks.difficultyPercent(forced)
               : NORMAL_PERCENT;
}

void BattleShowLoadSave(s32 mode, u32 flags)
{
    if (gBattleGameHooks.showLoadSave != nullptr)
    {
        gBattleGameHooks.showLoadSave(mode, flags);
    }
}

void BattleOpenCardScreen()
{
    if (gBattleGameHooks.openCardScreen != nullptr)
    {
        gBattleGameHooks.openCardScreen();
    }
}
