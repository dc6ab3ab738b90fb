// SBattleCommand: one lock-step command of a two-player battle, 88 bytes on the peer channel:
// the id 0xBA770007 (or 0xBA77000A for a change of the delay), the lock-step tick it executes
// on, its sequence number, the side that gave it, its sub-type and 17 argument words. Both
// machines execute it at the same tick; the battle view fills and executes the kinds that are
// its own (deployment, the decks and card plays, the battle result). The lock-step layer
// installs the queue hook; without one (a single-player battle) nothing is sent.
#pragma once

#include "kernel/types.h"

#include <cstddef>

constexpr u32 BATTLE_COMMAND_ID = 0xBA770007;
constexpr u32 BATTLE_DELAY_CHANGE_ID = 0xBA77000A;
constexpr u32 BATTLE_COMMAND_ARGS = 17;

enum eBattleCommandType : u32
{
    eCommandPauseRequest = 0,
    eCommandReady = 1,       // the side ends its order phase
    eCommandDeploy = 2,      // argument 0: the sender's squad slot, deployed or taken off
    eCommandBreakOff = 3,    // argument 0: the sender's squad slot, called out of melee
    eCommandDeck = 4,        // arguments 1 to 8: the side's eight deck values
    eCommandPlayCard = 5,    // arguments 0 to 2: card slot, tile x, tile y
    eCommandBattleResult = 6 // argument 0: the winning side
};
constexpr u32 LAST_BATTLE_COMMAND = eCommandBattleResult;

struct SBattleCommand
{
    u32 mId;
    u32 mExecuteTick;
    u32 mSequence;
    u32 mSide;
    u32 mSubType; // eBattleCommandType; a delay change's new delay
    u32 mArgs[BATTLE_COMMAND_ARGS];
};
static_assert(sizeof(SBattleCommand) == 88);
static_assert(offsetof(SBattleCommand, mExecuteTick) == 4);
static_assert(offsetof(SBattleCommand, mSequence) == 8);
static_assert(offsetof(SBattleCommand, mSide) == 12);
static_assert(offsetof(SBattleCommand, mSubType) == 16);
static_assert(offsetof(SBattleCommand, mArgs) == 20);

// Numbers, schedules and sends a command for both machines; installed by the lock-step layer.
typedef void (*TQueueBattleCommandHook)(const SBattleCommand& command);
extern TQueueBattleCommandHook gQueueBattleCommandHook;
