// The messages of the two-player lock-step layer as they travel: every one opens with its u32
// id, every field is a little-endian fixed-width word and none holds a pointer, so two machines
// of any build read the same bytes the same way. All but the tick sample and its echo go on the
// reliable, ordered peer channel; those two are plain datagrams beside it, where only the newest
// matters. The commands (0xBA770007) and delay changes (0xBA77000A) are SBattleCommand records
// (battle_command.h).
#pragma once

#include "battle/squad_order.h"
#include "kernel/types.h"

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "wire records are little-endian");

constexpr u32 LOCKSTEP_ARMY_PIECE = 0xBA770000;
constexpr u32 LOCKSTEP_ARMY_LAST_PIECE = 0xBA770001;
constexpr u32 LOCKSTEP_STARTED = 0xBA770002;
constexpr u32 LOCKSTEP_PLACEMENT = 0xBA770003;
constexpr u32 LOCKSTEP_DRAG_END = 0xBA770004;
constexpr u32 LOCKSTEP_TICK_SAMPLE = 0xBA770005;
constexpr u32 LOCKSTEP_ECHO = 0xBA770006;
constexpr u32 LOCKSTEP_SQUAD_ORDER = 0xBA770008;
constexpr u32 LOCKSTEP_SQUAD_SETTINGS = 0xBA770009;
constexpr u32 LOCKSTEP_SNAPSHOT_PIECE = 0xBA77000B;
constexpr u32 LOCKSTEP_SNAPSHOT_LAST_PIECE = 0xBA77000C;

// The data bytes of one piece of a compressed army or snapshot.
constexpr u32 LOCKSTEP_PIECE_DATA = 450;
// The largest message the layer reads from the channel or as a datagram.
constexpr u32 LOCKSTEP_MESSAGE_BUFFER = 512;
// A placement's partner when the squad moves onto a free tile.
constexpr s32 NO_SWAP_SLOT = -1;
// The squad settings' flags word: bit 0 running, the aggression from bit 2.
constexpr u32 SETTINGS_RUNNING = 1;
constexpr u32 SETTINGS_AGGRESSION_SHIFT = 2;

// A piece of a compressed blob: its header, then n data bytes.
struct TLockStepPiece
{
    u32 mId;
    u32 mSize; // 1 to LOCKSTEP_PIECE_DATA
    u8 mData[LOCKSTEP_PIECE_DATA];
};
constexpr u32 LOCKSTEP_PIECE_HEADER = 8;
static_assert(offsetof(TLockStepPiece, mData) == LOCKSTEP_PIECE_HEADER);

// A squad dropped on an order tile during deployment, maybe swapping with the squad there.
struct TLockStepPlacement
{
    u32 mId;
    u32 mSide;
    u32 mSlot;
    s32 mTileX;
    s32 mTileY;
    s32 mSwapSide; // NO_SWAP_SLOT for a free tile
    s32 mSwapSlot;
};
static_assert(sizeof(TLockStepPlacement) == 28);
static_assert(offsetof(TLockStepPlacement, mSwapSide) == 20);

// The end of a side's squad drag.
struct TLockStepDragEnd
{
    u32 mId;
    u32 mSide;
};
static_assert(sizeof(TLockStepDragEnd) == 8);

// A machine's state, sent as a datagram every UI tick of a started battle.
struct TLockStepTickSample
{
    u32 mId;
    u32 mTick;
    u32 mEchoMarker; // tick + 1 at a multiple of 32 above 0, else 0
    u32 mFramesPerSecond;
    u32 mProposedDelay;
    u32 mLastSequence; // the sender's last own command
    u32 mSeed;         // the sender's battle generator
};
static_assert(sizeof(TLockStepTickSample) == 28);
static_assert(offsetof(TLockStepTickSample, mSeed) == 24);

// The answer to a tick sample's echo marker.
struct TLockStepEcho
{
    u32 mId;
    u32 mMarker;
};
static_assert(sizeof(TLockStepEcho) == 8);

// A squad's settings at the end of an order phase.
struct TLockStepSquadSettings
{
    u32 mId;
    u32 mUnused[2];
    u32 mSide;
    u32 mSlot;
    u32 mFlags; // SETTINGS_RUNNING | aggression << SETTINGS_AGGRESSION_SHIFT
    u32 mPriorityMove;
    u32 mPathCount;
    u32 mAutomaticOrder;
    u32 mZero[13];
};
static_assert(sizeof(TLockStepSquadSettings) == 88);
static_assert(offsetof(TLockStepSquadSettings, mFlags) == 20);
static_assert(offsetof(TLockStepSquadSettings, mAutomaticOrder) == 32);

// One order of a squad at the end of an order phase; its target is a squad descriptor.
struct TLockStepSquadOrder
{
    u32 mId;
    u32 mUnused[2];
    u32 mSide;
    u32 mSlot;
    u32 mOrderIndex;
    u32 mSettings[16]; // bytes 24 to 87 of the squad's settings message, not read
    SSquadOrder mOrder;
};
static_assert(sizeof(TLockStepSquadOrder) == 108);
static_assert(offsetof(TLockStepSquadOrder, mOrderIndex) == 20);
static_assert(offsetof(TLockStepSquadOrder, mOrder) == 88);
