// What the battle model asks of the battle view and the game above it, as hooks they install when
// a battle is loaded (tests and the headless battle runner install their own, or none). Without a
// hook the model goes on exactly as with one: nothing a hook does feeds back into a tick, except
// the difficulty percentage, which is part of the battle's rules and the same on both machines.
#pragma once

#include "kernel/types.h"

class CBattleSquad;
struct TBattleSounds;

// Plays a sample on one of the squad channels, following the squad, as the sound manager's
// positional sounds do: it marks the channel's source as the squad when the sample starts.
typedef void (*TPlaySquadSoundHook)(TBattleSounds* sounds, s32 sample, u32 channel,
                                    CBattleSquad* squad);
extern TPlaySquadSoundHook gPlaySquadSoundHook;

// Plays a sample at a point of the battle that may move (a man's position, two floats in
// squares, read again while the sample plays) on the first idle channel from first to before end.
typedef void (*TPlayPointSoundHook)(TBattleSounds* sounds, const float* point, s32 sample,
                                    u32 firstChannel, u32 endChannel);
extern TPlayPointSoundHook gPlayPointSoundHook;

// Adds one dust sprite at a man's ground point, in squares; the view draws its own randomness.
typedef void (*TSpawnDustHook)(const float point[2]);
extern TSpawnDustHook gSpawnDustHook;

// The hit-chance percentage of the game's difficulty for an attacker; forced is true for side 1,
// which always fights at 100. Without a hook every side fights at 100.
typedef s32 (*TDifficultyPercentHook)(bool forced);
extern TDifficultyPercentHook gDifficultyPercentHook;
