// The arithmetic the battle-script functions share: script values are any 32-bit numbers, so the
// sums and ranges they make are taken in 64 bits and brought back into range.
#pragma once

#include "battle/combat.h"
#include "kernel/types.h"

#include <climits>

inline s32 ClampToInt(s64 value)
{
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : s32(value));
}

// value + amount, never below 0.
inline s32 AddNotBelowZero(s32 value, s32 amount)
{
    const s64 sum = s64(value) + amount;
    return sum < 0 ? 0 : ClampToInt(sum);
}

// low + (battle random number modulo max(1, high - low + 1)): from low to high, or low when the
// range is empty.
inline s32 RandomBetween(s32 low, s32 high)
{
    const s64 range = s64(high) - s64(low) + 1;
    return s32(s64(low) + s64(CCombat::Random()) % (range > 1 ? range : 1));
}
