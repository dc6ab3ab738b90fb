// SSquadOrder: one order of a battle squad. The same 20 bytes are the orders of a replay record
// and of a two-player order message, so the record holds no pointer: its target is a squad
// reference of the combat object (see CCombat::GetSquadRef), 0 for none, which the replay and
// message writers turn into their own squad descriptors.
//
// A squad's order 0 always says where it stands; orders 1 and later are pending, order 1 first.
#pragma once

#include "battle/tile_point.h"
#include "kernel/types.h"

#include <cstddef>

// A squad of the combat object as a 32-bit value: its side in the low 16 bits and its index
// within the side + 1 above them, so that no squad is 0.
typedef u32 TSquadRef;
constexpr TSquadRef NO_SQUAD_REF = 0;

struct SSquadOrder
{
    STilePoint mEndPoint; // the tile the order ends on
    u32 mLineShape;       // 2 or 4: the straight line goes along x first, else along y first
    TSquadRef mTarget;    // the squad attacked, or NO_SQUAD_REF
    u8 mAttack;           // an attack on the target: the end tile follows it, shooters fire
    u8 mStarted;          // the path to the end tile has been computed
    u8 mAdvance;          // a follow-up order, dropped when a friendly squad blocks it
    u8 mPad;

    SSquadOrder()
        : mEndPoint{0, 0}, mLineShape(0), mTarget(NO_SQUAD_REF), mAttack(0), mStarted(0),
          mAdvance(0), mPad(0)
    {
    }
};
static_assert(sizeof(SSquadOrder) == 20);
static_assert(offsetof(SSquadOrder, mEndPoint) == 0);
static_assert(offsetof(SSquadOrder, mLineShape) == 8);
static_assert(offsetof(SSquadOrder, mTarget) == 12);
static_assert(offsetof(SSquadOrder, mAttack) == 16);
static_assert(offsetof(SSquadOrder, mStarted) == 17);
static_assert(offsetof(SSquadOrder, mAdvance) == 18);
