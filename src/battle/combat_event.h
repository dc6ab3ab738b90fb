// SCombatEvent: what the battle model tells the battle view about one tick, queued in the combat
// object (at most 64, first in first out) and drained by the view after the ticks of each frame,
// which turns them into tile markers, floating texts and shot effects.
#pragma once

#include "kernel/types.h"

class CBattleSquad;
class CUnit;

enum eCombatEvent : u32
{
    eEventSquadShaken = 1,
    eEventSquadRouted = 2,
    eEventSquadDestroyed = 3,
    eEventSquadLeftMap = 4,
    eEventManKilled = 5,
    eEventShot = 6, // value 0: a man fired; value 1: a blast struck, at x, height, y
};

struct SCombatEvent
{
    u32 mType;
    CBattleSquad* mSquad;
    CUnit* mMan; // or null
    float mX;    // ground point in squares and ground height (a blast's impact only)
    float mHeight;
    float mY;
    u32 mValue;
};
