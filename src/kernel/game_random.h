// The game-wide random generator: the sound samples of squads, the army list's squad titles and
// the front end's cosmetic choices draw from it, never from the battle's own generator, so that
// they cannot shift a battle's sequence. It takes the one step of every generator (random.h).
#pragma once

#include "kernel/types.h"

extern u32 gRandomSeed;

// Steps the game-wide generator; 0 to 32767.
u32 GameRandom();
