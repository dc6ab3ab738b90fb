// What the battle view reads and writes of the game object above it: the game's two-player and
// host flags, the screen transition it asks for, the army list's entry mode, the battle's
// hand-over words and the usage reports. The game object installs the hooks when it makes the
// battle display (tests install their own); without them the view behaves as in a single-player
// game that asks for nothing.
#pragma once

#include "kernel/types.h"

struct TBattleGameHooks
{
    bool (*isTwoPlayer)();
    bool (*isHost)(); // this machine hosts the two-player game (side 0)
    bool (*isSkirmish)();
    void (*setTransition)(s32 transition);
    void (*setArmyListEntryMode)(s32 mode);
    // The battle unload resets the game object's hand-over words.
    void (*resetHandOver)();
    // The Shadows option.
    bool (*shadowsOption)();
    // The HideFeedback option: no feedback markers and kill marks.
    bool (*hideFeedbackOption)();
    // The hit-chance percentage of the game's difficulty; forced for side 1 (100 without).
    s32 (*difficultyPercent)(bool forced);
    // Queues a usage report: set 0 "REP", 1 "ADD", 2 "REG", 3 "REL".
    void (*sendMetric)(u32 set, const char* name, s32 value);
    // Opens the load and save screen in a mode (4 replays, 5 camera paths) with its flags.
    void (*showLoadSave)(s32 mode, u32 flags);
    // Opens the card deck screen over the deployment.
    void (*openCardScreen)();
};

extern TBattleGameHooks gBattleGameHooks;

constexpr u32 METRIC_SET_ADD = 1;

// The hooks answered with their defaults where none is installed.
bool BattleIsTwoPlayerGame();
bool BattleIsHost();
bool BattleIsSkirmishGame();
void BattleSetTransition(s32 transition);
void BattleSetArmyListEntryMode(s32 mode);
void BattleResetHandOver();
bool BattleShadowsOption();
bool BattleHideFeedbackOption();
void BattleSendMetric(u32 set, const char* name, s32 value);
s32 BattleDifficultyPercent(bool forced);
void BattleShowLoadSave(s32 mode, u32 flags);
void BattleOpenCardScreen();
