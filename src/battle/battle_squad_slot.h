// SBattleSquadSlot: the battle view's slot of one squad of the battle. The view keeps one per
// squad of both armies; an order tile names the squad that holds it by its slot, and the slot's
// first field leads back to the squad of the battle model. The model reads the slots and never
// makes or frees one: the battle view owns them, and the tests and the headless battle runner
// keep their own in its place.
#pragma once

#include "kernel/types.h"

class CBattleSquad;

struct SBattleSquadSlot
{
    CBattleSquad* squad;    // the squad of the battle model, or null
    u32 mArmyIndex;         // the squad's index in its army
    u32 mSide;              // 0 or 1
    bool mInUse;            // the slot holds a squad of the battle
    bool mPlacedByScenario; // the scenario placed the squad
    bool mScenarioCommand;  // the scenario lets the player command it

    // In use and, for a squad the scenario placed, one the scenario lets the player command.
    bool IsSelectable() const { return mInUse && (!mPlacedByScenario || mScenarioCommand); }
};
