// The one random step every generator of the system takes: seed = seed x 214013 + 2531011,
// with the value (seed >> 16) AND 0x7fff. Each owner keeps a seed of its own (the battle model,
// the game-wide one, each particle manager, the particle pools, the damage marks); the battle
// model's must give the same numbers on both machines of a two-player battle and on replay,
// which is why the step is fixed here and never replaced by a library engine.
#pragma once

#include "kernel/types.h"

constexpr u32 RANDOM_MULTIPLIER = 214013u;
constexpr u32 RANDOM_INCREMENT = 2531011u;
constexpr u32 RANDOM_VALUE_MASK = 0x7FFFu;

// Advances the seed one step and returns the new seed.
inline u32 RandomStep(u32* seed)
{
    *seed = *seed * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
    return *seed;
}

// The 15-bit value of a seed, 0 to 32767.
inline u32 RandomValue(u32 seed)
{
    return (seed >> 16) & RANDOM_VALUE_MASK;
}
