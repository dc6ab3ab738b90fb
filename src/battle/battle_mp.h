// CBattleMP: the lock-step layer of a two-player battle. Both machines run the same battle model
// and must feed it the same inputs at the same ticks, so a player action that changes the battle
// becomes a command (SBattleCommand), numbered, scheduled for a lock-step tick a little ahead
// (the delay + 3), kept here and sent to the peer on the reliable channel; on every lock-step
// tick both machines execute the commands due, side 0's in sequence order, then side 1's. The
// battle view asks the gate (TryTick) once a UI tick and runs a model tick only when it opens:
// when every command the peer announced has arrived, the peer is less than a delay behind and
// the pacing by the two frame rates allows a tick.
//
// The battle alternates between running phases and order phases (deployment is the first); a
// pause costs credit that both sides earn while the battle runs, and a phase ends when both sides
// are ready. Ending the own order phase sends the own squads' settings and orders, then queues
// the ready command.
//
// The wire side (battle_mp_transfer.cpp) is the per-frame Update: the ordered messages and the
// tick-sample datagrams with their echoes, which measure the round trip and set the delay, the
// army transfer, the deployment moves and the snapshots of the out-of-sync check. Everything the
// peer sends is checked before use; a message that breaks the protocol (a side, slot, card slot,
// order index, path count, aggression, winner or piece the peer may not send) ends the link by
// the channel's disconnect path and is never applied.
#pragma once

#include "battle/battle_command.h"
#include "battle/battle_mp_view.h"
#include "battle/lockstep_messages.h"
#include "battle/out_of_sync.h"
#include "kernel/kernel_array.h"
#include "kernel/types.h"

#include <memory>
#include <vector>

class CArmy;
class CBattleSquad;
class CCombat;
class CGMessage;

constexpr u32 MP_START_SEQUENCE = 1;
constexpr s32 MP_START_DELAY = 5;
constexpr u32 MP_START_FLOOR = 8;
// A command executes this many lock-step ticks after the delay.
constexpr u32 MP_DELAY_MARGIN = 3;
constexpr s32 MP_MIN_DELAY = 5;
constexpr s32 MP_MAX_DELAY = 60;
// The proposal before any round trip was measured.
constexpr s32 MP_UNMEASURED_DELAY = 15;
constexpr u32 MP_ROUND_TRIPS = 5;
// Side 0 proposes a delay change every this many lock-step ticks.
constexpr u32 MP_DELAY_PERIOD = 255;
// Every tick sample at a multiple of this (above 0) asks for an echo.
constexpr u32 MP_ECHO_PERIOD = 32;
constexpr u32 MP_MAX_COUNTED_FPS = 30;
// The peer's squad settings and orders of one order phase: a settings message and every order
// of each of its squads.
constexpr u32 MP_MOST_HELD_ORDERS = MP_SQUAD_SLOTS * (1 + 32);

constexpr s32 PAUSE_CREDIT_START = 3000;
constexpr s32 PAUSE_CREDIT_GAIN = 4;
constexpr s32 PAUSE_CREDIT_MAX = 10000;
constexpr s32 PAUSE_CREDIT_COST = 2500;

// The chunk buffer that collects a compressed army or snapshot (the snapshot image and 256 bytes
// more), and the largest raw army and snapshot a blob may announce.
constexpr u32 MP_CHUNK_BUFFER_SIZE = SNAPSHOT_IMAGE_SIZE + 256;
constexpr u32 MP_ARMY_CAPACITY = 37156;
constexpr u32 MP_SNAPSHOT_CAPACITY = 2 * SNAPSHOT_IMAGE_SIZE;

class CBattleMP
{
public:
    // The layer of a battle of the view and the combat object over the channel, none owned;
    // localSide0 is the game's flag that the local player is side 0.
    CBattleMP(IBattleMPView* view, CCombat* combat, CGMessage* channel, bool localSide0);
    ~CBattleMP();
    CBattleMP(const CBattleMP&) = delete;
    CBattleMP& operator=(const CBattleMP&) = delete;

    // Commands (battle_mp.cpp).
    void QueueCommand(SBattleCommand command);
    void ExecuteCommand(const SBattleCommand& command);
    void ExecuteDueCommands();
    void Tick();
    bool TryTick();
    bool IsWaitingForOther() const;
    void RequestPause();
    void SendBreakOffMelee(u32 slot);
    void SendSquadOrders(u32 cardSlot, s32 tileX, s32 tileY);
    void SendOrdersAndReady();
    void UpdateIndicators();

    // The wire (battle_mp_transfer.cpp).
    void Update(bool uiTick);
    void SendArmy(const CArmy& army);
    // A compressed blob in pieces of LOCKSTEP_PIECE_DATA bytes, the last with its own id.
    void SendBlob(const u8* blob, u32 size, u32 pieceId, u32 lastPieceId);
    void SendStarted();
    // After a model tick, with the MP_TEST tweak set (battle_mp_snapshot.cpp).
    void SendSquadSnapshot(u32 modelTick);
    void BuildSnapshot(u8* image, u32 modelTick);
    void SendSquadValue(u32 side);
    void SendSquadPlacement(u32 slot, s32 tileX, s32 tileY, s32 swapSlot);
    // Handles one ordered message of the peer; false when it is none of the layer's, so it stays
    // on the channel. A message that breaks the protocol is taken (true) and ends the link.
    bool HandleMessage(const u8* message, u32 size);
    // Handles one datagram of the peer.
    void HandleDatagram(const u8* datagram, u32 size);
    // The own proposal from the round-trip samples.
    void ProposeDelay();
    // Applies the peer's squad settings and orders that came before this machine's order phase.
    void ApplyHeldOrders();

    u32 OwnSide() const { return mLocalSide0 ? 0 : 1; }
    u32 OtherSide() const { return mLocalSide0 ? 1 : 0; }
    // The link was ended for a protocol error of the peer.
    bool LinkEnded() const { return mLinkEnded; }

    u32 mNextOwnSequence;
    u32 mLastOwnSequence;
    u32 mLastPeerSequenceReceived;
    u32 mHighestPeerSequenceAnnounced;
    u32 mNextSequenceToExecute[MP_SIDES];
    std::unique_ptr<u8[]> mChunkBuffer; // MP_CHUNK_BUFFER_SIZE bytes
    u32 mChunkFill;
    bool mApplyingPeerMessage;
    bool mLocalSide0;
    u32 mLatestPeerTick;
    s32 mDelay;
    s32 mOwnProposedDelay;
    s32 mPendingDelay;
    u32 mExecutionFloor;
    s32 mRoundTrips[MP_ROUND_TRIPS]; // newest first
    s32 mPeerProposedDelay;
    u32 mPeerFrameRate;
    float mFrameRateRatio;
    float mPacing;
    KernelArray<SBattleCommand> mCommands;
    u32 mCurrentTick;
    bool mStarted;
    bool mPeerArmyReceived;
    bool mOrderMode;
    bool mReady[MP_SIDES];
    s32 mPauseCredit[MP_SIDES];

private:
    void Send(const void* message, u32 size);
    void SendDatagram(const void* datagram, u32 size);
    void SendSquadSettings(u32 slot);
    // Ends the link for a protocol error of the peer; always false.
    bool ProtocolError(const char* what, u32 value);
    bool TakePiece(const u8* message, u32 size);
    bool ReceiveArmy();
    bool ReceiveSnapshot();
    bool ApplyPlacement(const TLockStepPlacement& placement);
    // A squad's settings or one of its orders from the peer, checked when it arrives and
    // applied once this machine's order phase has begun.
    struct THeldOrder
    {
        bool isSettings;
        TLockStepSquadOrder order;
        TLockStepSquadSettings settings;
    };
    bool CheckSquadOrder(const TLockStepSquadOrder& message);
    bool CheckSquadSettings(const TLockStepSquadSettings& message);
    void HoldOrApply(const THeldOrder& held);
    void ApplySquadOrder(const TLockStepSquadOrder& message);
    void ApplySquadSettings(const TLockStepSquadSettings& message);
    bool CheckCommand(const SBattleCommand& command);
    void HandleTickSample(const TLockStepTickSample& sample);
    void HandleEcho(const TLockStepEcho& echo);
    // A squad as side | slot index << 16, and back (null for a descriptor that names no squad
    // of a slot in use).
    bool FindSquadDesc(const CBattleSquad* squad, u32* desc);
    CBattleSquad* SquadFromDesc(u32 desc);

    IBattleMPView* mView;
    CCombat* mCombat;
    CGMessage* mChannel;
    bool mLinkEnded;
    bool mCollectingArmy; // the chunk buffer collects an army, else a snapshot
    std::vector<THeldOrder> mHeldOrders;
};

// The layer of the running two-player battle, which the command queue hook reaches; null
// without one.
extern CBattleMP* gBattleMP;
// Makes a layer the one the hook reaches (installing the hook), or none (removing it).
void SetActiveBattleMP(CBattleMP* layer);
