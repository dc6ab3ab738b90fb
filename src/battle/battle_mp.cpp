// The lock-step layer's commands: numbering and scheduling, execution in order on both machines,
// the pause credits and ready flags, the order phase's end and the tick gate.
#include "battle/battle_mp.h"

#include "battle/battle_squad.h"
#include "battle/battle_squad_slot.h"
#include "battle/combat.h"
#include "gamedata/army.h"
#include "kernel/report.h"

#include <algorithm>
#include <cstring>

// The layer that hooked commands go to, or null when there is none. SetActiveBattleMP changes it
// together with the hook.
CBattleMP* gBattleMP = nullptr;

namespace
{
void QueueOnActiveLayer(const SBattleCommand& command)
{
    if (gBattleMP != nullptr)
    {
        gBattleMP->QueueCommand(command);
    }
}
} // namespace

// Sets the pointer and the hook together, so the hook is installed just while a layer is active.
// Passing null removes both. The layer is not owned.
void SetActiveBattleMP(CBattleMP* layer)
{
    gBattleMP = layer;
    gQueueBattleCommandHook = layer != nullptr ? QueueOnActiveLayer : nullptr;
}

// Starts in order mode, so the battle runs only once both sides are ready. The delays start equal,
// so the first tick sees no delay change. The new layer is not made active here.
CBattleMP::CBattleMP(IBattleMPView* view, CCombat* combat, CGMessage* channel, bool localSide0)
    : mNextOwnSequence(MP_START_SEQUENCE), mLastOwnSequence(0), mLastPeerSequenceReceived(0),
      mHighestPeerSequenceAnnounced(0), mNextSequenceToExecute{MP_START_SEQUENCE,
                                                               MP_START_SEQUENCE},
      mChunkBuffer(new u8[MP_CHUNK_BUFFER_SIZE]), mChunkFill(0), mApplyingPeerMessage(false),
      mLocalSide0(localSide0), mLatestPeerTick(0), mDelay(MP_START_DELAY),
      mOwnProposedDelay(MP_START_DELAY), mPendingDelay(MP_START_DELAY),
      mExecutionFloor(MP_START_FLOOR), mRoundTrips(), mPeerProposedDelay(MP_START_DELAY),
      mPeerFrameRate(1), mFrameRateRatio(0.0f), mPacing(0.0f), mCommands(0, 32), mCurrentTick(0),
      mStarted(false), mPeerArmyReceived(false),
      mOrderMode(true), mReady{false, false}, mPauseCredit{PAUSE_CREDIT_START, PAUSE_CREDIT_START},
      mView(view), mCombat(combat), mChannel(channel), mLinkEnded(false), mCollectingArmy(false)
{
}

// Steps down only if it is still the active layer, so destroying an old one leaves its successor
// in place.
CBattleMP::~CBattleMP()
{
    if (gBattleMP == this)
    {
        SetActiveBattleMP(nullptr);
    }
}

// Stamps the command with sequence, side and tick, keeps it and sends the same bytes, so both
// machines hold identical copies. At tick 100 with a delay of 6 it is due at 106 plus
// MP_DELAY_MARGIN, which Tick may still raise.
void CBattleMP::QueueCommand(SBattleCommand command)
{
    command.mSequence = mNextOwnSequence++;
    mLastOwnSequence = command.mSequence;
    command.mSide = OwnSide();
    command.mExecuteTick = mCurrentTick + u32(mDelay) + MP_DELAY_MARGIN;
    mCommands.Add(command);
    Send(&command, sizeof(command));
}

void CBattleMP::ExecuteCommand(const SBattleCommand& command)
{
    if (command.mId == BATTLE_DELAY_CHANGE_ID)
    {
        // Only noted here. Tick compares the delays before it runs commands, so the change takes
        // effect on the following tick.
        mPendingDelay = s32(command.mSubType);
        return;
    }
    const u32 side = command.mSide;
    switch (command.mSubType)
    {
    case eCommandPauseRequest:
        // Tested again at execution, because the state may have changed since RequestPause. If
        // both sides ask on the same tick, side 0 runs first and pays; side 1 then finds order
        // mode on and pays nothing.
        if (!mOrderMode && mPauseCredit[side] >= PAUSE_CREDIT_COST)
        {
            mPauseCredit[side] -= PAUSE_CREDIT_COST;
            mView->MPPauseBattle();
            mOrderMode = true;
            // Both sides must declare themselves ready again before the battle resumes.
            mReady[0] = mReady[1] = false;
            ApplyHeldOrders();
        }
        return;
    case eCommandReady:
        mReady[side] = true;
        if (mReady[0] && mReady[1])
        {
            mView->MPResumeBattle();
            mOrderMode = false;
        }
        return;
    case eCommandBreakOff:
    {
        // The squad may have left its slot between sending and execution, in which case the
        // command has no effect.
        SBattleSquadSlot* slot = mView->MPSlot(side, command.mArgs[0]);
        if (slot != nullptr && slot->mInUse && slot->squad != nullptr)
        {
            slot->squad->BreakOffMelee();
        }
        return;
    }
    case eCommandBattleResult:
        // Once a winner is set, later results are ignored; until then the result goes to the view
        // like the commands below.
        if (mCombat != nullptr && mCombat->mWinner != NO_WINNER)
        {
            return;
        }
        [[fallthrough]];
    case eCommandDeploy:
    case eCommandDeck:
    case eCommandPlayCard:
        // A refusal is a protocol error just for the peer's commands; one of our own that is
        // refused is dropped.
        if (!mView->MPExecuteCommand(command) && side == OtherSide())
        {
            ProtocolError("a command naming what the peer's side may not name, sub-type",
                          command.mSubType);
        }
        return;
    default:
        return; // an unknown sub-type still used up its sequence number
    }
}

// Runs side 0 before side 1 and each side by rising sequence number, so the order does not depend
// on how commands arrived. With 6 stored ahead of 5, the first scan takes 5 and the next finds 6.
void CBattleMP::ExecuteDueCommands()
{
    for (u32 side = 0; side < MP_SIDES; ++side)
    {
        bool found = true;
        while (found)
        {
            found = false;
            for (u32 i = 0; i < mCommands.NumElements(); ++i)
            {
                const SBattleCommand& command = mCommands[i];
                if (command.mSide == side && command.mExecuteTick == mCurrentTick &&
                    command.mSequence == mNextSequenceToExecute[side])
                {
                    ++mNextSequenceToExecute[side];
                    // Copied first, because the reference no longer names this command after
                    // RemoveAt. It is removed before it runs, and the scan then starts afresh
                    // since the positions have shifted.
                    const SBattleCommand due = command;
                    mCommands.RemoveAt(i);
                    ExecuteCommand(due);
                    found = true;
                    break;
                }
            }
        }
    }
}

void CBattleMP::Tick()
{
    if (mStarted && !mOrderMode)
    {
        // Credit grows only while the battle runs, up to the maximum.
        for (s32& credit : mPauseCredit)
        {
            credit = std::min(credit + PAUSE_CREDIT_GAIN, PAUSE_CREDIT_MAX);
        }
    }
    if (mPendingDelay != mDelay)
    {
        // The larger delay is used so that order survives a change. If the delay drops from 10 to
        // 4 at tick 200, a command stamped at 199 is due at 209 plus the margin; one stamped at
        // 200 would be due at 204 plus the margin, but the floor lifts it to 210 plus the margin.
        mExecutionFloor = mCurrentTick + u32(std::max(mPendingDelay, mDelay)) + MP_DELAY_MARGIN;
        mDelay = mPendingDelay;
    }
    for (u32 i = 0; i < mCommands.NumElements(); ++i)
    {
        mCommands[i].mExecuteTick = std::max(mCommands[i].mExecuteTick, mExecutionFloor);
    }
    ExecuteDueCommands();
}

// Runs at most one tick per call, and only when the link, the peer's progress and the pacing all
// allow it.
bool CBattleMP::TryTick()
{
    // The peer has announced a command that has not arrived; going on could pass the tick it
    // belongs to.
    if (mLinkEnded || mHighestPeerSequenceAnnounced > mLastPeerSequenceReceived)
    {
        return false;
    }
    // Our tick may lead the peer's latest by less than the delay. With the peer at 50 and a delay
    // of 6, tick 55 runs and 56 waits.
    if (s32(mCurrentTick) >= s32(mLatestPeerTick) + mDelay)
    {
        return false;
    }
    // Fractions carry over between calls: a ratio of 0.5 gives a tick on every second call that
    // gets this far.
    mPacing += mFrameRateRatio;
    if (mPacing < 1.0f)
    {
        return false;
    }
    mPacing -= 1.0f;
    Tick();
    ++mCurrentTick;
    return true;
}

bool CBattleMP::IsWaitingForOther() const
{
    return mOrderMode && mReady[OwnSide()] && !mReady[OtherSide()];
}

// Checks the credit locally to refuse early, but neither pauses nor charges; both happen when the
// command executes.
void CBattleMP::RequestPause()
{
    if (mOrderMode)
    {
        return;
    }
    if (mPauseCredit[OwnSide()] < PAUSE_CREDIT_COST)
    {
        mView->MPPauseRefused();
        return;
    }
    SBattleCommand pause = {};
    pause.mId = BATTLE_COMMAND_ID;
    pause.mSubType = eCommandPauseRequest;
    QueueCommand(pause);
}

void CBattleMP::SendBreakOffMelee(u32 slot)
{
    SBattleCommand breakOff = {};
    breakOff.mId = BATTLE_COMMAND_ID;
    breakOff.mSubType = eCommandBreakOff;
    breakOff.mArgs[0] = slot;
    QueueCommand(breakOff);
}

// Negative tile numbers wrap in the unsigned arguments and have to be cast back to signed by the
// reader.
void CBattleMP::SendSquadOrders(u32 cardSlot, s32 tileX, s32 tileY)
{
    SBattleCommand play = {};
    play.mId = BATTLE_COMMAND_ID;
    play.mSubType = eCommandPlayCard;
    play.mArgs[0] = cardSlot;
    play.mArgs[1] = u32(tileX);
    play.mArgs[2] = u32(tileY);
    QueueCommand(play);
}

// Packs the side into the low bits and the slot above them, the form SquadFromDesc unpacks. A null
// squad skips the search and returns false.
bool CBattleMP::FindSquadDesc(const CBattleSquad* squad, u32* desc)
{
    for (u32 side = 0; squad != nullptr && side < MP_SIDES; ++side)
    {
        for (u32 i = 0; i < MP_SQUAD_SLOTS; ++i)
        {
            const SBattleSquadSlot* slot = mView->MPSlot(side, i);
            if (slot != nullptr && slot->mInUse && slot->squad == squad)
            {
                *desc = side | i << MP_DESC_INDEX_SHIFT;
                return true;
            }
        }
    }
    return false;
}

CBattleSquad* CBattleMP::SquadFromDesc(u32 desc)
{
    const u32 side = desc & MP_DESC_SIDE_MASK;
    const u32 index = desc >> MP_DESC_INDEX_SHIFT;
    // Both parts are range-checked before the view is asked for the slot.
    if (side >= MP_SIDES || index >= MP_SQUAD_SLOTS)
    {
        return nullptr;
    }
    SBattleSquadSlot* slot = mView->MPSlot(side, index);
    return slot != nullptr && slot->mInUse ? slot->squad : nullptr;
}

// The slot must hold a squad, which SendOrdersAndReady checks beforehand. These messages go
// straight out, with no sequence number or execution tick.
void CBattleMP::SendSquadSettings(u32 slot)
{
    const CBattleSquad* squad = mView->MPSlot(OwnSide(), slot)->squad;
    TLockStepSquadSettings settings = {};
    settings.mId = LOCKSTEP_SQUAD_SETTINGS;
    settings.mSide = OwnSide();
    settings.mSlot = slot;
    settings.mFlags = (squad->mRunning ? SETTINGS_RUNNING : 0) | squad->mAggression
                                                                     << SETTINGS_AGGRESSION_SHIFT;
    settings.mPriorityMove = squad->mPriorityMove ? 1 : 0;
    settings.mPathCount = squad->mPathCount;
    settings.mAutomaticOrder = squad->mAutomaticOrder ? 1 : 0;
    Send(&settings, sizeof(settings));

    TLockStepSquadOrder order = {};
    order.mId = LOCKSTEP_SQUAD_ORDER;
    order.mSide = settings.mSide;
    order.mSlot = slot;
    // Each order message repeats the settings that follow the first 24 bytes. The assertion
    // catches a layout change that would make the copy below the wrong size.
    static_assert(sizeof(order.mSettings) == sizeof(settings) - 24);
    memcpy(order.mSettings, reinterpret_cast<const u8*>(&settings) + 24, sizeof(order.mSettings));
    const u32 count = std::min(squad->mOrderCount, MAX_ORDERS_IN_SQUAD);
    for (u32 j = 0; j < count; ++j)
    {
        order.mOrderIndex = j;
        order.mOrder = squad->mOrders[j];
        const CBattleSquad* target =
            mCombat != nullptr ? mCombat->GetSquadFromRef(order.mOrder.mTarget) : nullptr;
        // The local squad reference is replaced by a side and slot descriptor. Orders that are not
        // attacks carry 0.
        order.mOrder.mTarget = 0;
        u32 desc = 0;
        if (order.mOrder.mAttack && FindSquadDesc(target, &desc))
        {
            order.mOrder.mTarget = desc;
        }
        Send(&order, sizeof(order));
    }
}

// Sends the settings and orders ahead of the ready command. Our own ready flag is set when that
// command executes, not here.
void CBattleMP::SendOrdersAndReady()
{
    if (!mOrderMode)
    {
        return;
    }
    const CArmy* army = mView->MPArmy(OwnSide());
    const u32 squads = std::min(army->mSquadCount, MP_SQUAD_SLOTS);
    for (u32 i = 0; i < squads; ++i)
    {
        const SBattleSquadSlot* slot = mView->MPSlot(OwnSide(), i);
        if (slot != nullptr && slot->mInUse && slot->squad != nullptr)
        {
            SendSquadSettings(i);
        }
    }
    SBattleCommand ready = {};
    ready.mId = BATTLE_COMMAND_ID;
    ready.mSubType = eCommandReady;
    QueueCommand(ready);
}

void CBattleMP::UpdateIndicators()
{
    eWaitingState state = eWaitingNone;
    if (mOrderMode && mReady[OwnSide()] && !mReady[OtherSide()])
    {
        state = eWaitingForOther;
    }
    else if (mOrderMode && mReady[OtherSide()] && !mReady[OwnSide()])
    {
        state = eWaitingForMe;
    }
    else if (mOrderMode && mView->MPIsPaused())
    {
        // Reached in order mode when neither side is ready, as the branches above take the cases
        // where just one is.
        state = eWaitingOrders;
    }
    mView->MPShowIndicators(state, mView->MPUITick(), mPauseCredit[OwnSide()]);
}
