// The lock-step layer's wire: the per-frame receive loop over the ordered channel and the tick
// datagrams, the checks of everything the peer sends, the army transfer in compressed pieces,
// the deployment moves, the squad settings and orders of an order phase's end, and the round
// trips that set the delay.
#include "battle/battle_mp.h"

#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "battle/out_of_sync.h"
#include "gamedata/army.h"
#include "gamedata/card_table.h"
#include "gamedata/side_data.h"
#include "kernel/report.h"
#include "kernel/zlibres.h"
#include "net/gmessage.h"
#include "platform/win32/time.h"

#include <algorithm>
#include <cstring>

namespace
{
// Room for the compressed army: the record and more than zlib's worst case.
constexpr u32 ARMY_BLOB_BUFFER = 2 * MP_ARMY_CAPACITY;

// Takes only a message of exactly the record's size; on false the record is left untouched. The
// bytes are copied because the buffer need not be aligned for T.
template <class T> bool ReadRecord(const u8* message, u32 size, T* record)
{
    if (size != sizeof(T))
    {
        return false;
    }
    memcpy(record, message, sizeof(T));
    return true;
}

// A message shorter than four bytes reads as id 0 instead of running past its end.
u32 MessageId(const u8* message, u32 size)
{
    u32 id = 0;
    if (size >= sizeof(id))
    {
        memcpy(&id, message, sizeof(id));
    }
    return id;
}
} // namespace

// Once mLinkEnded is set, ordered messages are dropped silently, so callers need not check the
// link themselves.
void CBattleMP::Send(const void* message, u32 size)
{
    if (mChannel != nullptr && !mLinkEnded)
    {
        mChannel->Send(message, s32(size));
    }
}

// Sends outside the channel's ordered stream, straight through its transport, so a datagram may be
// lost, repeated or overtaken. Its handlers must cope with all three.
void CBattleMP::SendDatagram(const void* datagram, u32 size)
{
    if (mChannel == nullptr)
    {
        return;
    }
    if (!mLinkEnded && mChannel->HasPeer() && !mChannel->mPeerLeft && !mChannel->mDisconnected &&
        mChannel->mTransport != nullptr)
    {
        mChannel->mTransport->Send(static_cast<const u8*>(datagram), s32(size), &mChannel->mPeer);
        // The channel's own Send is bypassed here, so the send time has to be noted by hand.
        mChannel->mLastSendTick = GetTickCount();
    }
    // Runs even when no datagram could go out. HandleTickSample comes here too when it answers
    // with an echo, so the channel may be updated in the middle of Update's receive loop.
    mChannel->Update();
}

// The result is always false so that a failed check can report and return in one statement. Only
// the first error logs and quits; later ones change nothing.
bool CBattleMP::ProtocolError(const char* what, u32 value)
{
    if (!mLinkEnded)
    {
        LogWarning("Two-player battle: the peer broke the protocol (%s %u); the link is ended",
                   what, value);
        mLinkEnded = true;
        if (mChannel != nullptr)
        {
            // Goes to the channel directly, because Send refuses everything once mLinkEnded is
            // set.
            mChannel->SendQuit();
            mChannel->mDisconnected = 1;
        }
    }
    return false;
}

// The order is datagrams, then ordered messages, then, on a UI tick of a started battle, the own
// tick sample. Receiving goes on without a UI tick or a start, which is how the army and the
// started message get in.
void CBattleMP::Update(bool uiTick)
{
    UpdateIndicators();
    if (mChannel == nullptr)
    {
        return;
    }
    u8 buffer[LOCKSTEP_MESSAGE_BUFFER];
    TNetAddress from = {};
    s32 size = 0;
    // Datagrams are drained even when they are not wanted: one from another address, or one that
    // comes before the start, is read and dropped so that it does not block those behind it.
    while ((size = mChannel->ReceiveUnsequenced(buffer, sizeof(buffer), &from)) > 0)
    {
        const bool fromPeer =
            from.mIp == mChannel->mPeer.mIp && from.mPort == mChannel->mPeer.mPort;
        if (mStarted && fromPeer && !mLinkEnded)
        {
            HandleDatagram(buffer, u32(size));
        }
    }
    // The message is only peeked at here, so one that nobody takes stays for another reader. The
    // link is tested first each time, so nothing behind a bad message is handled.
    while (!mLinkEnded && (size = mChannel->Receive(buffer, sizeof(buffer), true)) > 0)
    {
        if (HandleMessage(buffer, u32(size)) || mView->MPOfferChatLine(buffer, size))
        {
            // Now removes the message that was peeked at and handled.
            mChannel->Receive(buffer, sizeof(buffer), false);
            continue;
        }
        break; // another reader's message
    }
    if (!uiTick || !mStarted || mLinkEnded)
    {
        return;
    }
    // Only side 0 queues delay changes, and CheckCommand on side 0 refuses one from the peer, so
    // the delay has a single source. Sent as a command, the change falls on the same lock-step
    // tick on both machines.
    if (mLocalSide0 && mCurrentTick % MP_DELAY_PERIOD == 0)
    {
        SBattleCommand change = {};
        change.mId = BATTLE_DELAY_CHANGE_ID;
        // The larger proposal wins: 12 here and 18 from the peer give 18. ProposeDelay yields at
        // least MP_MIN_DELAY and the cap is MP_MAX_DELAY, which keeps the value in the range the
        // peer's CheckCommand accepts.
        change.mSubType =
            u32(std::min(std::max(mOwnProposedDelay, mPeerProposedDelay), MP_MAX_DELAY));
        QueueCommand(change);
    }
    const u32 seed = mCombat != nullptr ? mCombat->mSeed : 0;
    if (mCombat != nullptr)
    {
        // The own seed goes to the same check that receives the peer's seed for its tick in
        // HandleTickSample.
        mCombat->CheckSyncSeed(mCurrentTick, seed);
    }
    TLockStepTickSample sample = {};
    sample.mId = LOCKSTEP_TICK_SAMPLE;
    sample.mTick = mCurrentTick;
    // The marker is the tick plus one, since 0 means that no echo is wanted. Tick 64 sends 65,
    // tick 65 sends 0.
    sample.mEchoMarker =
        mCurrentTick > 0 && mCurrentTick % MP_ECHO_PERIOD == 0 ? mCurrentTick + 1 : 0;
    sample.mFramesPerSecond = mView->MPFramesPerSecond();
    sample.mProposedDelay = u32(mOwnProposedDelay);
    // Tells the peer which commands to expect. The datagram can overtake the ordered channel, and
    // the peer must then wait for the commands still under way.
    sample.mLastSequence = mLastOwnSequence;
    sample.mSeed = seed;
    SendDatagram(&sample, sizeof(sample));
}

// Unlike an ordered message, a datagram of an unknown id or a wrong size is just ignored and does
// not end the link.
void CBattleMP::HandleDatagram(const u8* datagram, u32 size)
{
    TLockStepTickSample sample;
    TLockStepEcho echo;
    const u32 id = MessageId(datagram, size);
    if (id == LOCKSTEP_TICK_SAMPLE && ReadRecord(datagram, size, &sample))
    {
        HandleTickSample(sample);
    }
    else if (id == LOCKSTEP_ECHO && ReadRecord(datagram, size, &echo))
    {
        HandleEcho(echo);
    }
}

void CBattleMP::HandleTickSample(const TLockStepTickSample& sample)
{
    if (mCombat != nullptr)
    {
        mCombat->CheckSyncSeed(sample.mTick, sample.mSeed);
    }
    // Samples can arrive late or twice, so only a newer tick may change the peer's progress,
    // proposal and announced sequence. The seed check, the echo and the frame rate use every
    // sample.
    if (sample.mTick > mLatestPeerTick)
    {
        mLatestPeerTick = sample.mTick;
        // The cap is applied while the value is unsigned; cast first, a huge number could turn
        // negative and pass under it.
        mPeerProposedDelay = s32(std::min(sample.mProposedDelay, u32(MP_MAX_DELAY)));
        mHighestPeerSequenceAnnounced =
            std::max(mHighestPeerSequenceAnnounced, sample.mLastSequence);
    }
    if (sample.mEchoMarker != 0)
    {
        const TLockStepEcho echo = {LOCKSTEP_ECHO, sample.mEchoMarker};
        SendDatagram(&echo, sizeof(echo));
    }
    mPeerFrameRate = sample.mFramesPerSecond;
    const float theirs = float(std::min(sample.mFramesPerSecond, MP_MAX_COUNTED_FPS));
    // At least 1, because the peer's rate is divided by it.
    const float ours =
        float(std::max(1u, std::min(mView->MPFramesPerSecond(), MP_MAX_COUNTED_FPS)));
    const float r = theirs / ours;
    const float s = mFrameRateRatio;
    // The ratio falls faster than it rises: from 1.0 a new 0.5 gives 0.75, while from 0.5 a new
    // 1.0 gives only 0.625.
    mFrameRateRatio = s > r ? 0.5f * s + 0.5f * r : 0.75f * s + 0.25f * r;
}

// Measures the round trip in lock-step ticks. A marker of 33 was sent at tick 32; its echo at tick
// 40 gives 40 - 33 + 1 = 8.
void CBattleMP::HandleEcho(const TLockStepEcho& echo)
{
    s32 sample = s32(mCurrentTick - echo.mMarker + 1);
    // An echo within the same tick would give 0, which ProposeDelay reads as an entry not yet
    // measured.
    if (sample < 1)
    {
        sample = 1;
    }
    // Shifts from the oldest end, so that each value is copied before it is overwritten; the
    // oldest drops out.
    for (u32 i = MP_ROUND_TRIPS - 1; i > 0; --i)
    {
        mRoundTrips[i] = mRoundTrips[i - 1];
    }
    mRoundTrips[0] = sample;
    ProposeDelay();
}

// Proposes three quarters of the average round trip, rounded down at both divisions and clamped.
// Samples of 10, 11 and 12 average 11, and 825 / 100 gives 8; an average of 4 gives 3, raised to
// 5.
void CBattleMP::ProposeDelay()
{
    s64 sum = 0;
    s32 count = 0;
    for (s32 sample : mRoundTrips)
    {
        if (sample != 0)
        {
            sum += sample;
            ++count;
        }
    }
    if (count == 0)
    {
        mOwnProposedDelay = MP_UNMEASURED_DELAY;
        return;
    }
    const s64 proposal = sum / count * 75 / 100;
    mOwnProposedDelay = s32(std::min<s64>(std::max<s64>(proposal, MP_MIN_DELAY), MP_MAX_DELAY));
}

// Only checks; HandleMessage stores the command and advances the sequence afterwards. The first
// failing test ends the link.
bool CBattleMP::CheckCommand(const SBattleCommand& command)
{
    if (command.mSide != OtherSide())
    {
        return ProtocolError("a command for the side", command.mSide);
    }
    // The channel is ordered, so the next number must follow exactly; a repeat or a gap is an
    // error.
    if (command.mSequence != mLastPeerSequenceReceived + 1)
    {
        return ProtocolError("a command out of sequence, number", command.mSequence);
    }
    // The current tick is still accepted. A command for an earlier one could no longer run at the
    // same tick on both machines.
    if (command.mExecuteTick < mCurrentTick)
    {
        return ProtocolError("a command for a past lock-step tick", command.mExecuteTick);
    }
    // In a delay change mSubType holds the new delay and not a command kind, so it must be settled
    // before the switch below.
    if (command.mId == BATTLE_DELAY_CHANGE_ID)
    {
        if (mLocalSide0)
        {
            return ProtocolError("a delay change from side", command.mSide);
        }
        // The signed cast turns very large values negative, so they fail the lower bound.
        if (s32(command.mSubType) < MP_MIN_DELAY || s32(command.mSubType) > MP_MAX_DELAY)
        {
            return ProtocolError("a delay change to", command.mSubType);
        }
        return true;
    }
    switch (command.mSubType)
    {
    case eCommandDeploy:
    case eCommandBreakOff:
        return command.mArgs[0] < MP_SQUAD_SLOTS ||
               ProtocolError("a command for the squad slot", command.mArgs[0]);
    case eCommandPlayCard:
        return command.mArgs[0] < MP_CARD_SLOTS ||
               ProtocolError("a card play of the card slot", command.mArgs[0]);
    case eCommandBattleResult:
        return command.mArgs[0] < MP_SIDES ||
               ProtocolError("a battle result with the winner", command.mArgs[0]);
    default:
        return true; // the deck is checked as it executes; unknown kinds are ignored then
    }
}

// The result says whether the message was taken, not whether it was good. Commands and squad
// orders are only stored after their check, while placements, drag ends and pieces act at once.
bool CBattleMP::HandleMessage(const u8* message, u32 size)
{
    const u32 id = MessageId(message, size);
    switch (id)
    {
    case LOCKSTEP_ARMY_PIECE:
    case LOCKSTEP_ARMY_LAST_PIECE:
    case LOCKSTEP_SNAPSHOT_PIECE:
    case LOCKSTEP_SNAPSHOT_LAST_PIECE:
        TakePiece(message, size);
        return true;
    case LOCKSTEP_STARTED:
        if (size != sizeof(u32))
        {
            // The comma drops ProtocolError's false: a malformed message still counts as taken.
            return ProtocolError("a started message of bytes", size), true;
        }
        if (!mStarted)
        {
            DebugPrint("Started...");
        }
        // From here on datagrams are handled, tick samples go out and snapshot pieces are
        // accepted, while army pieces are refused.
        mStarted = true;
        return true;
    case LOCKSTEP_PLACEMENT:
    {
        TLockStepPlacement placement;
        if (!ReadRecord(message, size, &placement))
        {
            return ProtocolError("a placement of bytes", size), true;
        }
        ApplyPlacement(placement);
        return true;
    }
    case LOCKSTEP_DRAG_END:
    {
        TLockStepDragEnd drag;
        if (!ReadRecord(message, size, &drag) || drag.mSide != OtherSide())
        {
            return ProtocolError("a drag end of bytes", size), true;
        }
        // While this is set SendSquadValue sends nothing, so a drag end applied for the peer is
        // not sent back to it.
        mApplyingPeerMessage = true;
        mView->MPEndSquadDrag(drag.mSide);
        mApplyingPeerMessage = false;
        return true;
    }
    case BATTLE_COMMAND_ID:
    case BATTLE_DELAY_CHANGE_ID:
    {
        SBattleCommand command;
        if (!ReadRecord(message, size, &command))
        {
            return ProtocolError("a command of bytes", size), true;
        }
        // The command waits in mCommands for its tick. The sequence advances only for an accepted
        // command, since CheckCommand compares the next one with it.
        if (CheckCommand(command))
        {
            mCommands.Add(command);
            mLastPeerSequenceReceived = command.mSequence;
        }
        return true;
    }
    case LOCKSTEP_SQUAD_ORDER:
    {
        THeldOrder held = {};
        if (!ReadRecord(message, size, &held.order))
        {
            return ProtocolError("a squad order of bytes", size), true;
        }
        if (CheckSquadOrder(held.order))
        {
            HoldOrApply(held);
        }
        return true;
    }
    case LOCKSTEP_SQUAD_SETTINGS:
    {
        THeldOrder held = {};
        held.isSettings = true;
        if (!ReadRecord(message, size, &held.settings))
        {
            return ProtocolError("squad settings of bytes", size), true;
        }
        if (CheckSquadSettings(held.settings))
        {
            HoldOrApply(held);
        }
        return true;
    }
    default:
        return false;
    }
}

// The peer sends its squads' settings and orders once its order phase has begun; this machine
// may still be a few ticks short of that phase, its model running. Applied then, they would
// change the battle on this machine alone: they wait for the phase to begin here too.
void CBattleMP::HoldOrApply(const THeldOrder& held)
{
    if (!mOrderMode)
    {
        // Without a cap a peer could grow the list for as long as this machine's order phase has
        // not begun.
        if (mHeldOrders.size() >= MP_MOST_HELD_ORDERS)
        {
            ProtocolError("more squad orders than the squads hold, at", u32(mHeldOrders.size()));
            return;
        }
        mHeldOrders.push_back(held);
        return;
    }
    // Goes through the list even when it could be applied directly, so that anything still held is
    // applied first and arrival order is kept.
    mHeldOrders.push_back(held);
    ApplyHeldOrders();
}

bool CBattleMP::ApplyPlacement(const TLockStepPlacement& placement)
{
    if (placement.mSide != OtherSide() || placement.mSlot >= MP_SQUAD_SLOTS)
    {
        return ProtocolError("a placement of the side's squad slot", placement.mSide);
    }
    // Either field makes it a swap, so a message with only one of the two filled in fails the next
    // check.
    const bool swaps = placement.mSwapSide != NO_SWAP_SLOT || placement.mSwapSlot != NO_SWAP_SLOT;
    if (swaps && (u32(placement.mSwapSide) != OtherSide() || placement.mSwapSlot < 0 ||
                  u32(placement.mSwapSlot) >= MP_SQUAD_SLOTS))
    {
        return ProtocolError("a placement swapping with the side", u32(placement.mSwapSide));
    }
    if (mCombat == nullptr || !mCombat->IsValidTile({placement.mTileX, placement.mTileY}))
    {
        return ProtocolError("a placement off the order tiles at x", u32(placement.mTileX));
    }
    mApplyingPeerMessage = true;
    const bool moved =
        mView->MPMoveDeployedSquad(placement.mSide, placement.mSlot, placement.mTileX,
                                   placement.mTileY, swaps ? placement.mSwapSlot : NO_SWAP_SLOT);
    mApplyingPeerMessage = false;
    // The view has the last word on the move, and its refusal ends the link like any other error.
    return moved || ProtocolError("a placement the side may not make, slot", placement.mSlot);
}

bool CBattleMP::CheckSquadOrder(const TLockStepSquadOrder& message)
{
    if (message.mSide != OtherSide() || message.mSlot >= MP_SQUAD_SLOTS)
    {
        return ProtocolError("a squad order for the side", message.mSide);
    }
    // Built only after the slot's range check. Side 1, slot 3 gives 3 << 16 | 1.
    const CBattleSquad* squad = SquadFromDesc(message.mSide | message.mSlot << MP_DESC_INDEX_SHIFT);
    if (squad == nullptr)
    {
        return ProtocolError("a squad order for the empty slot", message.mSlot);
    }
    // ApplySquadOrder uses the index to write into mOrders without another test.
    if (message.mOrderIndex >= MAX_ORDERS_IN_SQUAD)
    {
        return ProtocolError("a squad order of the index", message.mOrderIndex);
    }
    if (mCombat == nullptr || !mCombat->IsValidTile(message.mOrder.mEndPoint))
    {
        return ProtocolError("a squad order off the order tiles at x",
                             u32(message.mOrder.mEndPoint.x));
    }
    // The target is a descriptor on the wire and is looked at only for an attack, where it must
    // name a squad of the opposing side.
    if (message.mOrder.mAttack)
    {
        const CBattleSquad* target = SquadFromDesc(message.mOrder.mTarget);
        if (target == nullptr || target->mSide == squad->mSide)
        {
            return ProtocolError("a squad order attacking the descriptor", message.mOrder.mTarget);
        }
    }
    return true;
}

void CBattleMP::ApplySquadOrder(const TLockStepSquadOrder& message)
{
    // Looked up again, since the order may have been held since CheckSquadOrder and the battle has
    // run on meanwhile.
    CBattleSquad* squad = SquadFromDesc(message.mSide | message.mSlot << MP_DESC_INDEX_SHIFT);
    const CBattleSquad* target =
        message.mOrder.mAttack ? SquadFromDesc(message.mOrder.mTarget) : nullptr;
    if (squad == nullptr || (message.mOrder.mAttack && target == nullptr))
    {
        return; // gone from the battle since the message came
    }
    SSquadOrder order = message.mOrder;
    // Replaces the wire's descriptor with this machine's own squad reference before the order is
    // stored.
    order.mTarget = mCombat->GetSquadRef(target);
    squad->mOrders[message.mOrderIndex] = order;
    // The order just written becomes the last one: index 2 leaves three orders. The orders of a
    // squad must therefore arrive with rising index, as a lower one cuts the list short.
    squad->mOrderCount = message.mOrderIndex + 1;
}

bool CBattleMP::CheckSquadSettings(const TLockStepSquadSettings& message)
{
    if (message.mSide != OtherSide() || message.mSlot >= MP_SQUAD_SLOTS)
    {
        return ProtocolError("squad settings for the side", message.mSide);
    }
    if (SquadFromDesc(message.mSide | message.mSlot << MP_DESC_INDEX_SHIFT) == nullptr)
    {
        return ProtocolError("squad settings for the empty slot", message.mSlot);
    }
    // Everything above the shift counts as aggression, so stray high bits make the value too large
    // and are refused.
    const u32 aggression = message.mFlags >> SETTINGS_AGGRESSION_SHIFT;
    if (aggression > eAggressionAggressive)
    {
        return ProtocolError("squad settings with the aggression", aggression);
    }
    if (message.mPathCount > MAX_SQUAD_PATH)
    {
        return ProtocolError("squad settings with the path count", message.mPathCount);
    }
    return true;
}

void CBattleMP::ApplySquadSettings(const TLockStepSquadSettings& message)
{
    CBattleSquad* squad = SquadFromDesc(message.mSide | message.mSlot << MP_DESC_INDEX_SHIFT);
    if (squad == nullptr)
    {
        return;
    }
    squad->mRunning = (message.mFlags & SETTINGS_RUNNING) != 0;
    squad->mAggression = message.mFlags >> SETTINGS_AGGRESSION_SHIFT;
    squad->mPriorityMove = message.mPriorityMove != 0;
    squad->mPathCount = message.mPathCount;
    squad->mAutomaticOrder = message.mAutomaticOrder != 0;
}

// Applies in arrival order and empties the list, so nothing is applied twice. Squads gone by now
// are skipped by the two apply methods.
void CBattleMP::ApplyHeldOrders()
{
    for (const THeldOrder& held : mHeldOrders)
    {
        if (held.isSettings)
        {
            ApplySquadSettings(held.settings);
        }
        else
        {
            ApplySquadOrder(held.order);
        }
    }
    mHeldOrders.clear();
}

bool CBattleMP::TakePiece(const u8* message, u32 size)
{
    const u32 id = MessageId(message, size);
    const bool army = id == LOCKSTEP_ARMY_PIECE || id == LOCKSTEP_ARMY_LAST_PIECE;
    // The army comes once and before the start, snapshots only after it.
    if (army && (mPeerArmyReceived || mStarted))
    {
        return ProtocolError("an army piece after the army or the start, of bytes", size);
    }
    if (!army && !mStarted)
    {
        return ProtocolError("a snapshot piece before the start, of bytes", size);
    }
    // Both transfers share one buffer, so one must be finished before the other begins; with the
    // buffer empty either may start.
    if (mChunkFill > 0 && army != mCollectingArmy)
    {
        return ProtocolError("a piece of another transfer, of bytes", size);
    }
    u32 n = 0;
    if (size >= LOCKSTEP_PIECE_HEADER)
    {
        memcpy(&n, message + sizeof(u32), sizeof(n));
    }
    // The piece must be exactly its header and n bytes long. Since each piece is held to the room
    // left, mChunkFill never passes the buffer size here and the subtraction cannot wrap.
    if (size < LOCKSTEP_PIECE_HEADER || n == 0 || n > LOCKSTEP_PIECE_DATA ||
        size != LOCKSTEP_PIECE_HEADER + n || n > MP_CHUNK_BUFFER_SIZE - mChunkFill)
    {
        return ProtocolError("a piece of bytes", size);
    }
    memcpy(mChunkBuffer.get() + mChunkFill, message + LOCKSTEP_PIECE_HEADER, n);
    mChunkFill += n;
    mCollectingArmy = army;
    if (id == LOCKSTEP_ARMY_LAST_PIECE)
    {
        return ReceiveArmy();
    }
    if (id == LOCKSTEP_SNAPSHOT_LAST_PIECE)
    {
        return ReceiveSnapshot();
    }
    return true;
}

bool CBattleMP::ReceiveArmy()
{
    const u32 blobSize = mChunkFill;
    // Reset before any check, so that the buffer is free for the next transfer whichever way this
    // ends.
    mChunkFill = 0;
    // The blob unpacks straight into a CArmy, so its announced size must match exactly; both
    // machines need the same layout of that type.
    if (BlobRawSize(mChunkBuffer.get(), blobSize) != sizeof(CArmy))
    {
        return ProtocolError("an army blob announcing bytes",
                             BlobRawSize(mChunkBuffer.get(), blobSize));
    }
    std::unique_ptr<CArmy> army = std::make_unique<CArmy>();
    const eBlobResult result =
        DecompressResource(mChunkBuffer.get(), blobSize, army.get(), sizeof(CArmy));
    if (result != eBlobOK)
    {
        LogWarning("The peer's army blob is bad: %s", BlobResultText(result));
        return ProtocolError("an army blob of bytes", blobSize);
    }
    char problem[ARMY_REASON_SIZE] = "";
    // Without the side data the army cannot be checked and is refused, with an empty reason in the
    // log.
    if (gSideData == nullptr || FindArmyProblem(*gSideData, *army, problem, sizeof(problem)))
    {
        LogWarning("The peer's army is refused: %s", problem);
        return ProtocolError("an army the rules refuse, of squads", army->mSquadCount);
    }
    RemoveNonMultiplayerCards(army.get());
    mView->MPSetPeerArmy(*army);
    mPeerArmyReceived = true;
    return true;
}

// A blob of two and a half pieces goes out as two full ones and a half one. An empty blob sends
// nothing.
void CBattleMP::SendBlob(const u8* blob, u32 size, u32 pieceId, u32 lastPieceId)
{
    TLockStepPiece piece;
    for (u32 at = 0; at < size; at += LOCKSTEP_PIECE_DATA)
    {
        const u32 n = std::min(LOCKSTEP_PIECE_DATA, size - at);
        // The piece that reaches the end gets the last id, even when it is full, so no empty piece
        // follows; TakePiece would refuse one.
        piece.mId = at + n < size ? pieceId : lastPieceId;
        piece.mSize = n;
        memcpy(piece.mData, blob + at, n);
        Send(&piece, LOCKSTEP_PIECE_HEADER + n);
    }
}

void CBattleMP::SendArmy(const CArmy& army)
{
    std::unique_ptr<u8[]> blob(new u8[ARMY_BLOB_BUFFER]);
    const u32 size =
        CompressResource(&army, sizeof(CArmy), blob.get(), ARMY_BLOB_BUFFER, BLOB_DEFAULT_LEVEL);
    SendBlob(blob.get(), size, LOCKSTEP_ARMY_PIECE, LOCKSTEP_ARMY_LAST_PIECE);
}

// Only tells the peer; the own mStarted is set when the peer's started message arrives in
// HandleMessage.
void CBattleMP::SendStarted()
{
    const u32 started = LOCKSTEP_STARTED;
    Send(&started, sizeof(started));
}

// Sends the drag end of a side. It must be the own side, as the receiver ends the link for any
// other.
void CBattleMP::SendSquadValue(u32 side)
{
    if (mApplyingPeerMessage)
    {
        return;
    }
    const TLockStepDragEnd drag = {LOCKSTEP_DRAG_END, side};
    Send(&drag, sizeof(drag));
}

void CBattleMP::SendSquadPlacement(u32 slot, s32 tileX, s32 tileY, s32 swapSlot)
{
    TLockStepPlacement placement = {};
    placement.mId = LOCKSTEP_PLACEMENT;
    placement.mSide = OwnSide();
    placement.mSlot = slot;
    placement.mTileX = tileX;
    placement.mTileY = tileY;
    // Swap side and slot are either both set or both NO_SWAP_SLOT, which is what the peer's
    // ApplyPlacement demands.
    placement.mSwapSide = swapSlot == NO_SWAP_SLOT ? NO_SWAP_SLOT : s32(OwnSide());
    placement.mSwapSlot = swapSlot;
    Send(&placement, sizeof(placement));
}
