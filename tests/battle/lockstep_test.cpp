// The lock-step layer's commands: numbering, scheduling at the tick + delay + 3 and execution in
// order on both machines, the delay changes and their floor, the pause credits and ready flags,
// the tick gate, and the order phase's end with the squads' settings and orders.
#include "battle/battle_squad.h"
#include "lockstep_fixture.h"

#include <gtest/gtest.h>

namespace
{
using test::LockStepTest;
using test::ViewCommand;

// A command of a side as it would arrive or be queued.
SBattleCommand Due(u32 side, u32 sequence, u32 tick, u32 subType = eCommandDeploy, u32 arg = 0)
{
    SBattleCommand command = ViewCommand(subType, arg);
    command.mSide = side;
    command.mSequence = sequence;
    command.mExecuteTick = tick;
    return command;
}

TEST_F(LockStepTest, CommandsRunAtTheirTickInTheSameOrderOnBothMachines)
{
    for (u32 i = 0; i < 3; ++i)
    {
        AddSlotSquad(0, {s32(1 + i), 1});
        AddSlotSquad(1, {s32(1 + i), 8});
    }
    Start();
    // Two commands of side 1 queued in one frame, then one of side 0 in the same tick window.
    const u32 queuedAt = mB.mCurrentTick;
    mB.QueueCommand(ViewCommand(eCommandDeploy, 2));
    mB.QueueCommand(ViewCommand(eCommandDeploy, 1));
    mA.QueueCommand(ViewCommand(eCommandDeploy, 0));
    EXPECT_EQ(mB.mCommands[mB.mCommands.NumElements() - 1].mExecuteTick,
              queuedAt + MP_START_DELAY + MP_DELAY_MARGIN);
    ASSERT_TRUE(
        RunFrames([this] { return mViewA.mExecuted.size() == 3 && mViewB.mExecuted.size() == 3; }));

    for (const test::CRecordingView* view : {&mViewA, &mViewB})
    {
        ASSERT_EQ(view->mExecuted.size(), 3u);
        const u32 a = view->mExecuted[0].mSide == 0 ? 0 : 1;
        EXPECT_EQ(view->mExecuted[0].mArgs[0], a == 0 ? 0u : 2u);
        // Side 1's two commands keep their sequence order.
        const SBattleCommand& first = view->mExecuted[a == 0 ? 1 : 0];
        const SBattleCommand& second = view->mExecuted[a == 0 ? 2 : 1];
        EXPECT_EQ(first.mArgs[0], 2u);
        EXPECT_EQ(second.mArgs[0], 1u);
        EXPECT_EQ(first.mSequence + 1, second.mSequence);
        EXPECT_EQ(first.mExecuteTick, second.mExecuteTick);
    }
    // Both machines executed each command at the same lock-step tick, in the same order.
    EXPECT_EQ(mViewA.mExecutedAt, mViewB.mExecutedAt);
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mViewA.mExecuted[i].mSide, mViewB.mExecuted[i].mSide);
        EXPECT_EQ(mViewA.mExecuted[i].mSequence, mViewB.mExecuted[i].mSequence);
        EXPECT_EQ(mViewA.mExecutedAt[i], mViewA.mExecuted[i].mExecuteTick);
    }
}

TEST_F(LockStepTest, ACommandQueuedAtTick100ExecutesAt108)
{
    mA.mCurrentTick = 100;
    mA.QueueCommand(ViewCommand(eCommandDeploy, 0));
    EXPECT_EQ(mA.mCommands[0].mExecuteTick, 108u);
    EXPECT_EQ(mA.mCommands[0].mSequence, 1u);
    EXPECT_EQ(mA.mCommands[0].mSide, 0u);
    EXPECT_EQ(mA.mLastOwnSequence, 1u);
    for (u32 tick = 100; tick < 108; ++tick, ++mA.mCurrentTick)
    {
        mA.Tick();
        EXPECT_TRUE(mViewA.mExecuted.empty()) << tick;
    }
    mA.Tick();
    EXPECT_EQ(mViewA.mExecuted.size(), 1u);
}

TEST_F(LockStepTest, SideZeroRunsFirstWhateverTheArrivalOrder)
{
    mA.mCurrentTick = 20;
    mA.mCommands.Add(Due(1, 1, 20, eCommandDeploy, 7));
    mA.mCommands.Add(Due(0, 2, 20, eCommandDeploy, 5)); // waits for side 0's number 1
    mA.mCommands.Add(Due(0, 1, 20, eCommandDeploy, 4));
    mA.mCommands.Add(Due(1, 2, 21, eCommandDeploy, 8)); // due a tick later
    mA.Tick();
    ASSERT_EQ(mViewA.mExecuted.size(), 3u);
    EXPECT_EQ(mViewA.mExecuted[0].mArgs[0], 4u);
    EXPECT_EQ(mViewA.mExecuted[1].mArgs[0], 5u);
    EXPECT_EQ(mViewA.mExecuted[2].mArgs[0], 7u);
    EXPECT_EQ(mA.mCommands.NumElements(), 1u);
}

struct TDelayCase
{
    const char* name;
    s32 from;
    s32 to;
    u32 floor; // after the change executed at tick 300, on tick 301
};

class DelayChangeTest : public LockStepTest, public ::testing::WithParamInterface<TDelayCase>
{
};

TEST_P(DelayChangeTest, TheFloorHoldsBackEveryEarlierCommand)
{
    const TDelayCase& c = GetParam();
    mA.mDelay = mA.mPendingDelay = c.from;
    mA.mCurrentTick = 300;
    SBattleCommand change = Due(0, 1, 300);
    change.mId = BATTLE_DELAY_CHANGE_ID;
    change.mSubType = u32(c.to);
    mA.mCommands.Add(change);
    mA.mCommands.Add(Due(1, 1, 305));
    mA.Tick();
    EXPECT_EQ(mA.mPendingDelay, c.to);
    EXPECT_EQ(mA.mDelay, c.from);
    ++mA.mCurrentTick;
    // A command queued on the next tick waits for the floor too.
    mA.QueueCommand(ViewCommand(eCommandDeploy, 1));
    mA.Tick();
    EXPECT_EQ(mA.mDelay, c.to);
    EXPECT_EQ(mA.mExecutionFloor, c.floor);
    for (u32 i = 0; i < mA.mCommands.NumElements(); ++i)
    {
        EXPECT_GE(mA.mCommands[i].mExecuteTick, c.floor);
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayChangeTest,
                         ::testing::Values(TDelayCase{"Longer", 5, 10, 314},
                                           TDelayCase{"Shorter", 10, 5, 314}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LockStepTest, PausesCostCreditAndTheFirstOfTwoWins)
{
    mA.mStarted = true;
    mA.mOrderMode = false;
    mA.mCurrentTick = 10;
    // Both sides asked in the same window: side 0's runs first and pays; side 1's is dropped.
    mA.mCommands.Add(Due(1, 1, 10, eCommandPauseRequest));
    mA.mCommands.Add(Due(0, 1, 10, eCommandPauseRequest));
    mA.Tick();
    EXPECT_TRUE(mA.mOrderMode);
    // The tick's gain comes before its commands.
    EXPECT_EQ(mA.mPauseCredit[0], PAUSE_CREDIT_START + PAUSE_CREDIT_GAIN - PAUSE_CREDIT_COST);
    EXPECT_EQ(mA.mPauseCredit[1], PAUSE_CREDIT_START + PAUSE_CREDIT_GAIN);
    EXPECT_EQ(mViewA.mCalls, std::vector<std::string>{"pause"});
    // A pause asked in the order phase is not even queued; credit does not rise while paused.
    mA.RequestPause();
    EXPECT_EQ(mA.mCommands.NumElements(), 0u);
    mA.Tick();
    EXPECT_EQ(mA.mPauseCredit[0], 504);

    // Both ready: the battle runs again and the flags stay set until the next pause.
    mA.mCommands.Add(Due(1, 2, 10, eCommandReady));
    mA.Tick();
    EXPECT_TRUE(mA.mReady[1]);
    EXPECT_TRUE(mA.mOrderMode);
    mA.mCommands.Add(Due(0, 2, 10, eCommandReady));
    mA.Tick();
    EXPECT_FALSE(mA.mOrderMode);
    EXPECT_EQ(mViewA.mCalls.back(), "resume");

    // Side 0 has 500 + 4 a tick: refused locally until 500 more running ticks.
    mA.mPauseCredit[0] = 500;
    mA.RequestPause();
    EXPECT_EQ(mViewA.mCalls.back(), "pause refused");
    EXPECT_EQ(mA.mCommands.NumElements(), 0u);
    for (u32 i = 0; i < 499; ++i)
    {
        mA.Tick();
    }
    mA.RequestPause();
    EXPECT_EQ(mA.mCommands.NumElements(), 0u);
    mA.Tick();
    EXPECT_EQ(mA.mPauseCredit[0], 2500);
    mA.RequestPause();
    EXPECT_EQ(mA.mCommands.NumElements(), 1u);
    for (u32 i = 0; i < 3000; ++i)
    {
        mA.Tick();
    }
    EXPECT_EQ(mA.mPauseCredit[1], PAUSE_CREDIT_MAX);
}

TEST_F(LockStepTest, TheIndicatorsFollowTheReadyFlags)
{
    struct TCase
    {
        bool orderMode, ownReady, otherReady, paused;
        eWaitingState state;
    };
    const TCase cases[] = {{true, true, false, false, eWaitingForOther},
                           {true, false, true, false, eWaitingForMe},
                           {true, false, false, true, eWaitingOrders},
                           {true, false, false, false, eWaitingNone},
                           {false, true, true, true, eWaitingNone}};
    for (const TCase& c : cases)
    {
        mB.mOrderMode = c.orderMode;
        mB.mReady[1] = c.ownReady;
        mB.mReady[0] = c.otherReady;
        mViewB.mPaused = c.paused;
        mB.UpdateIndicators();
        EXPECT_EQ(mViewB.mState, c.state);
        EXPECT_EQ(mB.IsWaitingForOther(), c.state == eWaitingForOther);
        EXPECT_EQ(mViewB.mCredit, PAUSE_CREDIT_START);
    }
}

TEST_F(LockStepTest, TheGateWaitsForThePeer)
{
    // Before the peer's first sample the ratio is 0 and nothing ticks.
    EXPECT_FALSE(mA.TryTick());
    mA.mFrameRateRatio = 1.0f;
    mA.mLatestPeerTick = 0;
    for (s32 i = 0; i < MP_START_DELAY; ++i)
    {
        EXPECT_TRUE(mA.TryTick()) << i;
    }
    EXPECT_FALSE(mA.TryTick()); // a full delay ahead of the peer
    mA.mLatestPeerTick = 10;
    mA.mHighestPeerSequenceAnnounced = 1;
    EXPECT_FALSE(mA.TryTick()); // a command of the peer is on its way
    mA.mLastPeerSequenceReceived = 1;
    // Half the peer's frame rate: every second UI tick.
    mA.mFrameRateRatio = 0.5f;
    mA.mPacing = 0.0f;
    std::vector<bool> opened;
    for (u32 i = 0; i < 4; ++i)
    {
        opened.push_back(mA.TryTick());
    }
    EXPECT_EQ(opened, (std::vector<bool>{false, true, false, true}));
}

TEST_F(LockStepTest, EndingTheOrderPhaseSendsEveryOrderThenReady)
{
    CBattleSquad* own[2] = {AddSlotSquad(0, {1, 1}), AddSlotSquad(0, {2, 1})};
    CBattleSquad* theirs[2] = {AddSlotSquad(1, {1, 8}), AddSlotSquad(1, {2, 8})};
    Start();
    mA.mOrderMode = mB.mOrderMode = true;
    own[1]->AddMoveOrder({4, 4}, false);
    own[1]->AddMoveOrder({5, 6}, false);
    SSquadOrder& attack = own[1]->GetOrder(2);
    attack.mAttack = 1;
    attack.mTarget = mCombat->GetSquadRef(theirs[1]);
    own[1]->mRunning = false;
    own[1]->mAggression = eAggressionAggressive;
    own[1]->mPriorityMove = true;
    own[0]->mAutomaticOrder = true;
    const STilePoint attacked = own[1]->GetOrder(2).mEndPoint;
    mA.SendOrdersAndReady();
    // The one model stands for side 1's machine, which holds side 0's squads at rest until the
    // messages arrive.
    own[1]->mOrderCount = 1;
    own[1]->mRunning = true;
    own[1]->mAggression = eAggressionReactive;
    own[1]->mPriorityMove = false;
    own[0]->mAutomaticOrder = false;
    ASSERT_TRUE(RunFrames([this] { return mB.mReady[0]; }));
    EXPECT_EQ(own[1]->mOrderCount, 3u);
    EXPECT_EQ(own[1]->GetOrder(2).mTarget, mCombat->GetSquadRef(theirs[1]));
    EXPECT_EQ(own[1]->GetOrder(2).mEndPoint, attacked);
    EXPECT_FALSE(own[1]->mRunning);
    EXPECT_EQ(own[1]->mAggression, u32(eAggressionAggressive));
    EXPECT_TRUE(own[1]->mPriorityMove);
    EXPECT_TRUE(own[0]->mAutomaticOrder);
    EXPECT_TRUE(mB.mReady[0]);
    EXPECT_FALSE(mB.mReady[1]);
    // Out of the order phase nothing is sent.
    const u32 sent = mA.mLastOwnSequence;
    mA.mOrderMode = false;
    mA.SendOrdersAndReady();
    EXPECT_EQ(mA.mLastOwnSequence, sent);
}
} // namespace
