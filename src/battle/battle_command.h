// SBattleCommand: one lock-step command of a two-player battle, 88 bytes on the peer channel:
// the id 0xBA770007, the model tick it executes on, its sequence number, the side that gave it,
// its sub-type and 17 argument words. Both machines execute it at the same tick; the battle view
// fills and executes the kinds that are its own (the decks and card plays, the battle result).
// The lock-step layer installs the queue hook; without one (a single-player battle) nothing is
// sent.
#pragma once

#include "kernel/types.h"

constexpr u32 BATTLE_COMMAND_ID = 0xBA770007;
constexpr u32 BATTLE_COMMAND_ARGS = 17;

enum eBattleCommandType : u32
{
    eCommandDeck = 4,        // arguments 1 to 8: the side's eight deck values
    eCommandPlayCard = 5,    // arguments 0 to 2: card slot, tile x, tile y
    eCommandBattleResult = 6 // argument 0: the winning side
};

struct SBattleCommand
{
    u32 mId;
    u32 mExecuteTick;
    u32 mSequence;
    u32 mSide;
    u32 mSubType;
    u32 mArgs[BATTLE_COMMAND_ARGS];
};
static_assert(sizeof(SBattleCommand) == 88);

// Numbers, schedules and sends a command for both machines; installed by the lock-step layer.
typedef void (*TQueueBattleCommandHook)(const SBattleCommand& command);
extern TQueueBattleCommandHook gQueueBattleCommandHook;
