// The game object's start values and the over-limits flag.
#include "gamedata/game_limits.h"

#include "kernel/report.h"

namespace
{
// Supplies the starting limits that gGameLimits points at, and picks the army size whose limits a
// battle applies.
TGameLimits gStartLimits = {{2000, 5000, 10000}, {25, 50, 100}, 1, 0};
} // namespace

TGameLimits* gGameLimits = &gStartLimits;
u8 gArmyOverLimits = 0;

int BattleArmySize(s32 skirmishSize, s32 ownSize)
{
    if (skirmishSize != 0)
    {
        // Value 3 gives index 2; 4 or -1 is logged and ownSize decides.
        if (skirmishSize >= 1 && skirmishSize <= static_cast<s32>(ARMY_SIZE_COUNT))
        {
            return skirmishSize - 1;
        }
        LogWarning("SKIRMISHDATA1 %d names no army size; the army's own size is used",
                   skirmishSize);
    }
    return ownSize >= 0 && ownSize < static_cast<s32>(ARMY_SIZE_COUNT) ? ownSize : -1;
}
