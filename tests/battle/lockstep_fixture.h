// Two lock-step layers of one test battle, side 0 and side 1, each over its own peer channel on
// a UDP transport of the loopback addresses, with a battle view of the test's own that records
// what the layers ask of it. Both layers share the one combat object (the process holds one), so
// the tests here show the layers' scheduling and wire; two whole battles in two processes are
// the runner's two-player tests.
#pragma once

#include "battle/battle_mp.h"
#include "combat_fixture.h"
#include "net/gmessage.h"
#include "net_test_support.h"
#include "platform/win32/time.h"

#include <string>
#include <vector>

namespace test
{
// The battle view of one machine.
class CRecordingView : public IBattleMPView
{
public:
    SBattleSquadSlot* MPSlot(u32 side, u32 index) override { return mSlots[side][index]; }
    CArmy* MPArmy(u32 side) override { return &mArmies[side]; }
    void MPSetPeerArmy(const CArmy& army) override
    {
        mPeerArmy = army;
        ++mPeerArmies;
    }
    void MPPauseBattle() override
    {
        mPaused = true;
        mCalls.push_back("pause");
    }
    void MPResumeBattle() override
    {
        mPaused = false;
        mCalls.push_back("resume");
    }
    bool MPIsPaused() override { return mPaused; }
    bool MPExecuteCommand(const SBattleCommand& command) override
    {
        mExecuted.push_back(command);
        mExecutedAt.push_back(mLayer != nullptr ? mLayer->mCurrentTick : 0);
        return mAccept;
    }
    bool MPMoveDeployedSquad(u32 side, u32 slot, s32 tileX, s32 tileY, s32 swapSlot) override
    {
        mCalls.push_back("move " + std::to_string(side) + " " + std::to_string(slot) + " " +
                         std::to_string(tileX) + " " + std::to_string(tileY) + " " +
                         std::to_string(swapSlot));
        return mAccept;
    }
    void MPEndSquadDrag(u32 side) override { mCalls.push_back("drag end " + std::to_string(side)); }
    void MPPauseRefused() override { mCalls.push_back("pause refused"); }
    void MPShowIndicators(eWaitingState state, u32, s32 credit) override
    {
        mState = state;
        mCredit = credit;
    }
    u32 MPFramesPerSecond() override { return mFps; }
    u32 MPUITick() override { return 0; }
    bool MPOfferChatLine(const void*, s32) override { return false; }

    SBattleSquadSlot* mSlots[MP_SIDES][MP_SQUAD_SLOTS] = {};
    CArmy mArmies[MP_SIDES];
    CArmy mPeerArmy;
    u32 mPeerArmies = 0;
    bool mPaused = false;
    bool mAccept = true;
    u32 mFps = 30;
    eWaitingState mState = eWaitingNone;
    s32 mCredit = 0;
    std::vector<std::string> mCalls;
    std::vector<SBattleCommand> mExecuted;
    std::vector<u32> mExecutedAt;
    CBattleMP* mLayer = nullptr;
};

class LockStepTest : public CombatTest
{
public:
    LockStepTest()
        : mChannelA(mPair.mA.get()), mChannelB(mPair.mB.get()),
          mA(&mViewA, mCombat.get(), &mChannelA, true),
          mB(&mViewB, mCombat.get(), &mChannelB, false)
    {
        mChannelA.Reset(&mPair.mAddressB);
        mChannelB.Reset(&mPair.mAddressA);
        mViewA.mLayer = &mA;
        mViewB.mLayer = &mB;
    }

    // A squad of a side in its next slot, on both machines' views.
    CBattleSquad* AddSlotSquad(u32 side, STilePoint tile)
    {
        CBattleSquad* squad = AddSquad(side, tile);
        const u32 index = mViewA.mArmies[side].mSquadCount++;
        mViewB.mArmies[side].mSquadCount++;
        mViewA.mSlots[side][index] = mViewB.mSlots[side][index] = &mSlots.back();
        return squad;
    }

    // Runs both machines' frames until the test holds or the frames run out; each frame pumps
    // the layer and asks its gate once.
    template <class TDone> bool RunFrames(TDone done, u32 frames = 3000)
    {
        for (u32 i = 0; i < frames; ++i)
        {
            if (done())
            {
                return true;
            }
            mA.Update(true);
            mB.Update(true);
            mA.TryTick();
            mB.TryTick();
            Sleep(1);
        }
        return done();
    }

    // Both layers started, with each other's tick samples in.
    void Start()
    {
        mA.SendStarted();
        mB.SendStarted();
        ASSERT_TRUE(RunFrames(
            [this]
            { return mA.mStarted && mB.mStarted && mA.mCurrentTick > 2 && mB.mCurrentTick > 2; }));
    }

    TTransportPair mPair;
    CGMessage mChannelA;
    CGMessage mChannelB;
    CRecordingView mViewA;
    CRecordingView mViewB;
    CBattleMP mA;
    CBattleMP mB;
};

// A command of the view's kinds as the layer queues it.
inline SBattleCommand ViewCommand(u32 subType, u32 argument)
{
    SBattleCommand command = {};
    command.mId = BATTLE_COMMAND_ID;
    command.mSubType = subType;
    command.mArgs[0] = argument;
    return command;
}
} // namespace test
