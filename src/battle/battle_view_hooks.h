// What the battle model asks of the battle view above it, as hooks the view installs when it
// loads a battle (tests and the headless battle runner install their own, or none). Without a
// hook the model goes on exactly as with one: nothing the view does feeds back into a tick.
#pragma once

#include "kernel/types.h"

class CBattleSquad;
struct TBattleSounds;

// Plays a sample on one of the squad channels, following the squad, as the sound manager's
// positional sounds do: it marks the channel's source as the squad when the sample starts.
typedef void (*TPlaySquadSoundHook)(TBattleSounds* sounds, s32 sample, u32 channel,
                                    CBattleSquad* squad);
extern TPlaySquadSoundHook gPlaySquadSoundHook;
