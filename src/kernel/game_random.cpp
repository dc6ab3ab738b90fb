// The game-wide generator.
#include "kernel/game_random.h"

#include "kernel/random.h"

// One shared seed, 0 at start, advances with each draw.
u32 gRandomSeed = 0;

u32 GameRandom()
{
    return RandomValue(RandomStep(&gRandomSeed));
}
