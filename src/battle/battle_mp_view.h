// What the two-player lock-step layer asks of the battle view above it: the squad slots and
// armies, the phase changes, the commands that are the view's own, the deployment moves of the
// peer, the indicators and the local refusals. The battle display implements it; the headless
// battle runner and the tests implement their own. The layer has checked every value it passes
// from the peer against the slot table and the sides.
#pragma once

#include "battle/battle_command.h"
#include "kernel/types.h"

class CArmy;
struct SBattleSquadSlot;

constexpr u32 MP_SIDES = 2;
constexpr u32 MP_SQUAD_SLOTS = 20; // a side's squad slots, one per army squad
constexpr u32 MP_CARD_SLOTS = 8;
// A squad descriptor of the messages: side | slot index << 16.
constexpr u32 MP_DESC_SIDE_MASK = 0xffff;
constexpr u32 MP_DESC_INDEX_SHIFT = 16;

// What the waiting indicators show.
enum eWaitingState : u32
{
    eWaitingNone,     // the "Waiting" screen hidden
    eWaitingForOther, // the own side is ready, the other not
    eWaitingForMe,    // the other side is ready, the own not
    eWaitingOrders,   // the paused order phase, neither ready
};

class IBattleMPView
{
public:
    virtual ~IBattleMPView() = default;

    // The slot of a side (below MP_SIDES) and index (below MP_SQUAD_SLOTS).
    virtual SBattleSquadSlot* MPSlot(u32 side, u32 index) = 0;
    // The battle's army of a side.
    virtual CArmy* MPArmy(u32 side) = 0;
    // The peer's army arrived, checked whole: it becomes the other side's army (its cards not
    // allowed in two-player battles already removed), its card textures load and its cost is
    // checked against the battle's limits.
    virtual void MPSetPeerArmy(const CArmy& army) = 0;

    // Both machines enter the paused order phase, or leave deployment or a pause and run.
    virtual void MPPauseBattle() = 0;
    virtual void MPResumeBattle() = 0;
    // The view's paused order phase (not deployment) is on.
    virtual bool MPIsPaused() = 0;
    // A command of the view's own kinds (deploy, deck, card play, battle result) executing on
    // both machines.
    // False when the command names what its side may not name (no squad, card or side), and
    // then nothing changed.
    virtual bool MPExecuteCommand(const SBattleCommand& command) = 0;
    // The peer dropped its squad on a tile during deployment, maybe swapping with another of
    // its own; then ended its squad drag.
    // False when the move is not one the side may make, and then nothing changed.
    virtual bool MPMoveDeployedSquad(u32 side, u32 slot, s32 tileX, s32 tileY, s32 swapSlot) = 0;
    virtual void MPEndSquadDrag(u32 side) = 0;

    // The own pause request was refused locally for want of credit.
    virtual void MPPauseRefused() = 0;
    // The waiting indicators and the pause bar (own credit, 0 to 10,000).
    virtual void MPShowIndicators(eWaitingState state, u32 uiTick, s32 credit) = 0;
    // The frames per second the UI counts, and its tick counter.
    virtual u32 MPFramesPerSecond() = 0;
    virtual u32 MPUITick() = 0;
    // A message of the channel the layer does not handle: true when it was a chat line, shown
    // and to be taken off.
    virtual bool MPOfferChatLine(const void* message, s32 size) = 0;
};
