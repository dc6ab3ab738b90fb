// The lock-step layer's wire: the pieces of a compressed army, the army transfer with its
// whole-record check, the tick samples, echoes and the delay they propose, the deployment moves,
// and the messages of a peer that breaks the protocol, which end the link unapplied.
#include "battle/battle_squad.h"
#include "kernel/zlibres.h"
#include "lockstep_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using test::LockStepTest;

// The messages the peer's channel has received, in order.
std::vector<std::vector<u8>> Received(CGMessage& channel)
{
    std::vector<std::vector<u8>> all;
    u8 buffer[LOCKSTEP_MESSAGE_BUFFER];
    // Reading stops only after 200 empty receives in a row, with a 1 ms sleep after each. A
    // message resets the count, so pieces still on their way are waited for, and each call costs
    // at least about 200 ms.
    for (int idle = 0; idle < 200;)
    {
        const s32 size = channel.Receive(buffer, sizeof(buffer), false);
        if (size > 0)
        {
            all.emplace_back(buffer, buffer + size);
            idle = 0;
        }
        else
        {
            ++idle;
            Sleep(1);
        }
    }
    return all;
}

// The index counts 32-bit words, not bytes: index 1 reads bytes 4 to 7. The message must hold at
// least 4 * (index + 1) bytes, as nothing here checks its length.
u32 Word(const std::vector<u8>& message, u32 index)
{
    u32 word = 0;
    memcpy(&word, message.data() + 4 * index, sizeof(word));
    return word;
}

// Copies the record's memory as it stands, padding included, so T must be a plain struct laid out
// as on the wire. A call such as Bytes(x).data() is valid only until the end of the full
// expression that makes the temporary vector.
template <class T> std::vector<u8> Bytes(const T& record)
{
    const u8* bytes = reinterpret_cast<const u8*>(&record);
    return std::vector<u8>(bytes, bytes + sizeof(T));
}

TEST_F(LockStepTest, BlobsGoInPiecesOf450)
{
    struct TCase
    {
        u32 size;
        std::vector<u32> pieces;
        std::vector<u32> ids;
    };
    // The sizes sit on the edges of a piece: 1000 splits into 450 + 450 + 100, exactly 450 is a
    // single last piece with no empty one after it, and 451 leaves one byte for the last piece.
    const TCase cases[] = {{1000,
                            {450, 450, 100},
                            {LOCKSTEP_ARMY_PIECE, LOCKSTEP_ARMY_PIECE, LOCKSTEP_ARMY_LAST_PIECE}},
                           {450, {450}, {LOCKSTEP_ARMY_LAST_PIECE}},
                           {451, {450, 1}, {LOCKSTEP_ARMY_PIECE, LOCKSTEP_ARMY_LAST_PIECE}}};
    for (const TCase& c : cases)
    {
        std::vector<u8> blob(c.size);
        for (u32 i = 0; i < c.size; ++i)
        {
            // The pattern repeats every 256 bytes, and 450 is no multiple of that, so full pieces
            // that were swapped or sent twice would show up when the joined bytes are compared.
            blob[i] = u8(i * 7);
        }
        mA.SendBlob(blob.data(), c.size, LOCKSTEP_ARMY_PIECE, LOCKSTEP_ARMY_LAST_PIECE);
        // This also empties the channel, so the next case counts only its own pieces.
        const std::vector<std::vector<u8>> got = Received(mChannelB);
        ASSERT_EQ(got.size(), c.pieces.size()) << c.size;
        std::vector<u8> joined;
        for (size_t i = 0; i < got.size(); ++i)
        {
            // Word 0 of a piece is its id and word 1 the number of data bytes. The id alone tells
            // the receiver which piece completes the blob.
            EXPECT_EQ(Word(got[i], 0), c.ids[i]);
            EXPECT_EQ(Word(got[i], 1), c.pieces[i]);
            EXPECT_EQ(got[i].size(), LOCKSTEP_PIECE_HEADER + c.pieces[i]);
            joined.insert(joined.end(), got[i].begin() + LOCKSTEP_PIECE_HEADER, got[i].end());
        }
        EXPECT_EQ(joined, blob);
    }
}

TEST_F(LockStepTest, TheArmyArrivesCheckedAndWithoutItsNonMultiplayerCards)
{
    // One side in the rules, fielding the foot squads.
    mRules->mNumSides = 1;
    Template(test::eFootTemplate)->mRecruitingSides = 1;
    Template(test::eFootTemplate)->mOrigMen = MAX_UNITS_IN_SQUAD;
    AddSlotSquad(0, {1, 1});
    CArmy army;
    army.mSquadCount = 1;
    army.mSquads[0] = mArmySquads.front();
    army.mSquads[0].mLevel = 1;
    mA.SendArmy(army);
    ASSERT_TRUE(RunFrames([this] { return mB.mPeerArmyReceived; }));
    EXPECT_EQ(mViewB.mPeerArmies, 1u);
    EXPECT_EQ(mViewB.mPeerArmy.mSquadCount, 1u);
    EXPECT_EQ(mViewB.mPeerArmy.mSquads[0].mTemplate, army.mSquads[0].mTemplate);
    EXPECT_FALSE(mB.LinkEnded());
    // The buffer that gathers the pieces is empty again once the army has been taken from it.
    EXPECT_EQ(mB.mChunkFill, 0u);

    // A second army is not the protocol: the link ends and the army stays.
    army.mSquadCount = 0;
    mA.SendArmy(army);
    ASSERT_TRUE(RunFrames([this] { return mB.LinkEnded(); }));
    // The view's count staying at 1 shows that the second army, sent with no squads, was never
    // handed over.
    EXPECT_EQ(mViewB.mPeerArmies, 1u);
    EXPECT_TRUE(mChannelB.mDisconnected);
}

TEST_F(LockStepTest, AnArmyTheRulesRefuseEndsTheLink)
{
    CArmy army;
    // One squad over the limit: the blob itself is sent like a good one, so it is the check of the
    // whole record that has to refuse it.
    army.mSquadCount = MAX_ARMY_SQUADS + 1;
    mA.SendArmy(army);
    ASSERT_TRUE(RunFrames([this] { return mB.LinkEnded(); }));
    EXPECT_EQ(mViewB.mPeerArmies, 0u);
    EXPECT_FALSE(mB.mPeerArmyReceived);
}

TEST_F(LockStepTest, TickSamplesCarryEchoMarkersAndEchoesMeasureTheRoundTrip)
{
    struct TMarker
    {
        u32 tick, marker;
    };
    Start();
    // The expected marker is the tick plus one at 32 and 64, and zero at tick 63. Tick 0 also
    // carries zero, though it too is a multiple of 32.
    for (const TMarker& c : {TMarker{64, 65}, TMarker{0, 0}, TMarker{63, 0}, TMarker{32, 33}})
    {
        mA.mCurrentTick = c.tick;
        mA.mLocalSide0 = false; // no delay changes in the way
        mA.Update(true);
        u8 buffer[LOCKSTEP_MESSAGE_BUFFER];
        TNetAddress from;
        s32 size = 0;
        bool seen = false;
        // Polls for up to 500 rounds of about 1 ms. The inner loop drains whatever has arrived,
        // and samples of other ticks are passed over, so leftovers from an earlier case cannot
        // satisfy this one.
        for (int i = 0; i < 500 && !seen; ++i, Sleep(1))
        {
            while ((size = mChannelB.ReceiveUnsequenced(buffer, sizeof(buffer), &from)) > 0)
            {
                TLockStepTickSample sample;
                memcpy(&sample, buffer, sizeof(sample));
                if (size == sizeof(sample) && sample.mId == LOCKSTEP_TICK_SAMPLE &&
                    sample.mTick == c.tick)
                {
                    EXPECT_EQ(sample.mEchoMarker, c.marker) << c.tick;
                    EXPECT_EQ(sample.mFramesPerSecond, 30u);
                    seen = true;
                }
            }
        }
        EXPECT_TRUE(seen) << c.tick;
    }

    // Marker 65 stands for tick 64, so an echo handled at tick 74 measures 74 - 64 = 10 ticks.
    mA.mCurrentTick = 74;
    mA.HandleDatagram(Bytes(TLockStepEcho{LOCKSTEP_ECHO, 65}).data(), sizeof(TLockStepEcho));
    EXPECT_EQ(mA.mRoundTrips[0], 10);
    struct TProposal
    {
        std::vector<s32> samples;
        s32 proposal;
    };
    // Zero entries count as not measured. The first two rows fit half the mean of the others plus
    // 3: a mean of 11 gives 5 + 3 = 8, and a mean of 4 gives 2 + 3 = 5. With no measurement the
    // proposal is the fixed default, and long round trips stop at the maximum.
    for (const TProposal& c : {TProposal{{10, 12, 0, 0, 0}, 8}, TProposal{{4, 4, 0, 0, 0}, 5},
                               TProposal{{0, 0, 0, 0, 0}, MP_UNMEASURED_DELAY},
                               TProposal{{100, 100, 100, 100, 100}, MP_MAX_DELAY}})
    {
        std::copy(c.samples.begin(), c.samples.end(), mA.mRoundTrips);
        mA.ProposeDelay();
        EXPECT_EQ(mA.mOwnProposedDelay, c.proposal);
    }
    // An echo whose marker lies ahead counts as one tick.
    mA.HandleDatagram(Bytes(TLockStepEcho{LOCKSTEP_ECHO, 900}).data(), sizeof(TLockStepEcho));
    EXPECT_EQ(mA.mRoundTrips[0], 1);
}

TEST_F(LockStepTest, AnOlderSampleMovesNothingButTheFrameRates)
{
    // After the id come tick 40, no echo marker, 15 frames per second, a proposed delay of 9,
    // highest announced sequence 3 and the seed of the receiver's own combat.
    TLockStepTickSample sample = {LOCKSTEP_TICK_SAMPLE, 40, 0, 15, 9, 3, mCombat->mSeed};
    mA.HandleDatagram(Bytes(sample).data(), sizeof(sample));
    EXPECT_EQ(mA.mLatestPeerTick, 40u);
    EXPECT_EQ(mA.mPeerProposedDelay, 9);
    EXPECT_EQ(mA.mHighestPeerSequenceAnnounced, 3u);
    EXPECT_FLOAT_EQ(mA.mFrameRateRatio, 0.125f); // 0.75 x 0 + 0.25 x 15 / 30
    // Tick 30 lies behind the 40 already seen, so its delay of 70 and sequence 9 must be ignored
    // while its 45 frames are still taken.
    sample = {LOCKSTEP_TICK_SAMPLE, 30, 0, 45, 70, 9, mCombat->mSeed};
    mA.HandleDatagram(Bytes(sample).data(), sizeof(sample));
    EXPECT_EQ(mA.mLatestPeerTick, 40u);
    EXPECT_EQ(mA.mPeerProposedDelay, 9);
    EXPECT_EQ(mA.mHighestPeerSequenceAnnounced, 3u);
    EXPECT_EQ(mA.mPeerFrameRate, 45u);
    // 60 frames against 45 count as 30 against 30.
    mViewA.mFps = 60;
    // Starting from 1, capped rates give 0.75 x 1 + 0.25 x 30 / 30 = 1. Without the cap, 45 / 60
    // would pull the ratio down to 0.9375.
    mA.mFrameRateRatio = 1.0f;
    mA.HandleDatagram(Bytes(sample).data(), sizeof(sample));
    EXPECT_FLOAT_EQ(mA.mFrameRateRatio, 1.0f);
}

TEST_F(LockStepTest, SideZeroProposesTheLargerDelayEvery255Ticks)
{
    Start();
    // The peer's 70 is the larger of the two, and the command expected below carries MP_MAX_DELAY,
    // so the chosen delay is also capped.
    mA.mOwnProposedDelay = 8;
    mA.mPeerProposedDelay = 70;
    mA.mLatestPeerTick = 1000000; // no later sample of the peer changes its proposal
    mA.mCurrentTick = 255;
    mA.Update(true);
    // The reference points into the command queue, so it is read before the next Update, which
    // could add to the queue and move its elements.
    const SBattleCommand& change = mA.mCommands[mA.mCommands.NumElements() - 1];
    EXPECT_EQ(change.mId, BATTLE_DELAY_CHANGE_ID);
    EXPECT_EQ(change.mSubType, u32(MP_MAX_DELAY));
    // Taken after the change was queued, so the check after tick 256 proves that no second change
    // follows one tick later.
    const u32 queued = mA.mCommands.NumElements();
    mA.mCurrentTick = 256;
    mA.Update(true);
    EXPECT_EQ(mA.mCommands.NumElements(), queued);
}

TEST_F(LockStepTest, PlacementsAndDragEndsOfThePeerReachTheView)
{
    AddSlotSquad(0, {1, 1});
    AddSlotSquad(0, {2, 1});
    // The view logs a move as side, slot, tile x, tile y and swap slot. This call swaps with slot
    // 1; the next swaps with nobody, which the log shows as -1.
    mA.SendSquadPlacement(0, 3, 2, 1);
    mA.SendSquadPlacement(1, 4, 2, NO_SWAP_SLOT);
    mA.SendSquadValue(0);
    ASSERT_TRUE(RunFrames([this] { return mViewB.mCalls.size() == 3; }));
    EXPECT_EQ(mViewB.mCalls,
              (std::vector<std::string>{"move 0 0 3 2 1", "move 0 1 4 2 -1", "drag end 0"}));
    EXPECT_FALSE(mB.LinkEnded());
}

// One message a peer may not send, and what must stay as it was.
struct TBadMessage
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    std::vector<u8> bytes;
};

// GoogleTest builds this list before any fixture exists, so the messages rest on constants only.
// The receiver is side 1: a command with side 0 and sequence 1 is the acceptable start from which
// the cases depart.
std::vector<TBadMessage> BadMessages()
{
    auto command = [](u32 side, u32 sequence, u32 subType, u32 argument)
    {
        SBattleCommand c = test::ViewCommand(subType, argument);
        c.mSide = side;
        c.mSequence = sequence;
        c.mExecuteTick = 100;
        return Bytes(c);
    };
    auto settings = [](u32 side, u32 slot, u32 flags, u32 path)
    {
        TLockStepSquadSettings s = {};
        s.mId = LOCKSTEP_SQUAD_SETTINGS;
        s.mSide = side;
        s.mSlot = slot;
        s.mFlags = flags;
        s.mPathCount = path;
        return Bytes(s);
    };
    // The target packs the side in the low bits and the slot from bit 16 up, so 1 | 7 << 16 below
    // names slot 7 of side 1, where the test puts no squad.
    auto order = [](u32 side, u32 slot, u32 index, s32 x, u8 attack, u32 target)
    {
        TLockStepSquadOrder o = {};
        o.mId = LOCKSTEP_SQUAD_ORDER;
        o.mSide = side;
        o.mSlot = slot;
        o.mOrderIndex = index;
        o.mOrder.mEndPoint = {x, 2};
        o.mOrder.mAttack = attack;
        o.mOrder.mTarget = target;
        return Bytes(o);
    };
    auto placement = [](u32 side, u32 slot, s32 x, s32 swapSide, s32 swapSlot) {
        return Bytes(TLockStepPlacement{LOCKSTEP_PLACEMENT, side, slot, x, 2, swapSide, swapSlot});
    };
    TLockStepPiece piece = {LOCKSTEP_ARMY_PIECE, LOCKSTEP_PIECE_DATA + 1, {}};
    // Only the header is copied, then the vector grows with zeros to the length the header states.
    // Size and count agree, leaving the piece limit as the one rule broken.
    std::vector<u8> longPiece(reinterpret_cast<u8*>(&piece),
                              reinterpret_cast<u8*>(&piece) + LOCKSTEP_PIECE_HEADER);
    longPiece.resize(LOCKSTEP_PIECE_HEADER + LOCKSTEP_PIECE_DATA + 1);
    // The header is overwritten with a proper id and a count of 16, so the piece is well formed
    // and only its contents, sixteen bytes of 0xee, fail to inflate.
    std::vector<u8> badBlob(LOCKSTEP_PIECE_HEADER + 16, 0xee);
    memcpy(badBlob.data(), &LOCKSTEP_ARMY_LAST_PIECE, 4);
    const u32 sixteen = 16;
    memcpy(badBlob.data() + 4, &sixteen, 4);
    // Right in every field but one byte short, so only the check of the message size can refuse
    // it.
    std::vector<u8> shortCommand = command(0, 1, eCommandReady, 0);
    shortCommand.pop_back();
    return {
        {"CommandForTheReceiversSide", command(1, 1, eCommandReady, 0)},
        {"CommandOutOfSequence", command(0, 2, eCommandReady, 0)},
        {"ShortCommand", shortCommand},
        {"DeployOfSlot20", command(0, 1, eCommandDeploy, 20)},
        {"BreakOffOfSlot25", command(0, 1, eCommandBreakOff, 25)},
        {"CardSlot8", command(0, 1, eCommandPlayCard, 8)},
        {"WinnerTwo", command(0, 1, eCommandBattleResult, 2)},
        {"SettingsForTheReceiversSide", settings(1, 0, 0, 0)},
        {"SettingsOfSlot20", settings(0, 20, 0, 0)},
        {"SettingsOfAnEmptySlot", settings(0, 5, 0, 0)},
        {"Aggression3", settings(0, 0, 3 << SETTINGS_AGGRESSION_SHIFT, 0)},
        {"PathCount65", settings(0, 0, 0, MAX_SQUAD_PATH + 1)},
        {"OrderIndex32", order(0, 0, MAX_ORDERS_IN_SQUAD, 2, 0, 0)},
        {"OrderOffTheTiles", order(0, 0, 1, 400, 0, 0)},
        {"OrderAttackingNoSquad", order(0, 0, 1, 2, 1, 1 | 7 << 16)},
        {"OrderAttackingItsOwnSide", order(0, 0, 1, 2, 1, 0)},
        {"OrderAttackingSide9", order(0, 0, 1, 2, 1, 9)},
        {"PlacementOfTheReceiversSide", placement(1, 0, 2, -1, -1)},
        {"PlacementOffTheTiles", placement(0, 0, -3, -1, -1)},
        {"PlacementSwappingAnEnemy", placement(0, 0, 2, 1, 0)},
        {"PlacementSwappingSlot20", placement(0, 0, 2, 0, 20)},
        {"DragEndOfTheReceiversSide", Bytes(TLockStepDragEnd{LOCKSTEP_DRAG_END, 1})},
        {"PieceOf451Bytes", longPiece},
        {"ArmyBlobThatDoesNotInflate", badBlob},
        {"SnapshotBeforeTheStart",
         []
         {
             // A well-formed last piece: the id, a little-endian count of 4 and four zero bytes.
             // Its timing is what makes it wrong.
             std::vector<u8> bytes(LOCKSTEP_PIECE_HEADER + 4, 0);
             memcpy(bytes.data(), &LOCKSTEP_SNAPSHOT_LAST_PIECE, 4);
             bytes[4] = 4;
             return bytes;
         }()},
    };
}

class BadMessageTest : public LockStepTest, public ::testing::WithParamInterface<TBadMessage>
{
};

TEST_P(BadMessageTest, EndsTheLinkAndChangesNothing)
{
    // The cases count on exactly these squads: slot 0 is filled on both sides, and the other slots
    // are empty.
    CBattleSquad* peerSquad = AddSlotSquad(0, {1, 1});
    AddSlotSquad(1, {1, 8});
    // Taken once both squads stand, so any later difference comes from the message.
    const u64 before = mCombat->GetStateChecksum();
    const std::vector<u8>& bytes = GetParam().bytes;
    // The return value is true for bad messages as well as for good ones, so it does not tell
    // whether the message was accepted. LinkEnded does.
    EXPECT_TRUE(mB.HandleMessage(bytes.data(), u32(bytes.size())));
    EXPECT_TRUE(mB.LinkEnded());
    EXPECT_TRUE(mChannelB.mDisconnected);
    EXPECT_EQ(mB.mCommands.NumElements(), 0u);
    // The sequence number must not advance either, or a refused command would count as received.
    EXPECT_EQ(mB.mLastPeerSequenceReceived, 0u);
    EXPECT_EQ(mCombat->GetStateChecksum(), before);
    EXPECT_EQ(peerSquad->mOrderCount, 1u);
    EXPECT_TRUE(mViewB.mCalls.empty());
    EXPECT_EQ(mViewB.mPeerArmies, 0u);
    // Nothing more is read or ticked.
    EXPECT_FALSE(mB.TryTick());
}

INSTANTIATE_TEST_SUITE_P(Peer, BadMessageTest, ::testing::ValuesIn(BadMessages()),
                         [](const auto& info) { return info.param.name; });

TEST_F(LockStepTest, APeerCommandTheViewRefusesEndsTheLink)
{
    mViewB.mAccept = false;
    mB.mFrameRateRatio = 1.0f;
    // Puts the peer's tick far past the command's execute tick of 8.
    mB.mLatestPeerTick = 100;
    SBattleCommand deck = test::ViewCommand(eCommandDeck, 0);
    deck.mSide = 0;
    deck.mSequence = 1;
    deck.mExecuteTick = 8;
    ASSERT_TRUE(mB.HandleMessage(Bytes(deck).data(), sizeof(deck)));
    // Receiving the command is not enough to end the link. The view is asked only when the
    // command's tick executes.
    EXPECT_FALSE(mB.LinkEnded());
    while (mB.TryTick())
    {
    }
    // The view was asked exactly once, and its refusal ended the link.
    EXPECT_EQ(mViewB.mExecuted.size(), 1u);
    EXPECT_TRUE(mB.LinkEnded());
}

TEST_F(LockStepTest, OrdersOfThePeersPhaseWaitForThisMachinesPhase)
{
    CBattleSquad* squad = AddSlotSquad(0, {1, 1});
    AddSlotSquad(1, {1, 8});
    // The peer paused first; this machine still runs its model a few ticks.
    mB.mOrderMode = false;
    // Side, slot and path count stay zero, so the settings are for slot 0 of side 0, and so is the
    // order below.
    TLockStepSquadSettings settings = {};
    settings.mId = LOCKSTEP_SQUAD_SETTINGS;
    settings.mFlags = eAggressionAggressive << SETTINGS_AGGRESSION_SHIFT;
    TLockStepSquadOrder order = {};
    order.mId = LOCKSTEP_SQUAD_ORDER;
    order.mOrderIndex = 1;
    order.mOrder.mEndPoint = {4, 4};
    // Both messages are accepted at once yet change nothing, as the checks below show: they are
    // held rather than refused or dropped.
    ASSERT_TRUE(mB.HandleMessage(Bytes(settings).data(), sizeof(settings)));
    ASSERT_TRUE(mB.HandleMessage(Bytes(order).data(), sizeof(order)));
    EXPECT_FALSE(mB.LinkEnded());
    EXPECT_EQ(squad->mOrderCount, 1u);
    EXPECT_EQ(squad->mAggression, u32(eAggressionReactive));
    // The pause executes here: the order phase begins and the held messages apply.
    mB.mStarted = true;
    // The pause goes straight into the queue, without passing through HandleMessage.
    mB.mCommands.Add(test::ViewCommand(eCommandPauseRequest, 0));
    mB.mCommands[0].mSide = 0;
    mB.mCommands[0].mSequence = 1;
    // The execute tick must equal the current tick for the single Tick below to run the pause.
    mB.mCommands[0].mExecuteTick = mB.mCurrentTick = MP_START_FLOOR;
    mB.Tick();
    EXPECT_TRUE(mB.mOrderMode);
    // Index 1 adds one order behind the one the squad already had.
    EXPECT_EQ(squad->mOrderCount, 2u);
    EXPECT_EQ(squad->GetOrder(1).mEndPoint, (STilePoint{4, 4}));
    EXPECT_EQ(squad->mAggression, u32(eAggressionAggressive));
}

TEST_F(LockStepTest, ASquadOrderOfIndexThreeLeavesFourOrders)
{
    CBattleSquad* squad = AddSlotSquad(0, {1, 1});
    AddSlotSquad(1, {1, 8});
    TLockStepSquadOrder order = {};
    order.mId = LOCKSTEP_SQUAD_ORDER;
    order.mSide = 0;
    // The squad has one order, so index 3 skips 1 and 2. The count still becomes the index plus
    // one.
    order.mOrderIndex = 3;
    order.mOrder.mEndPoint = {1, 7};
    order.mOrder.mAttack = 1;
    order.mOrder.mTarget = 1; // side 1, slot 0
    ASSERT_TRUE(mB.HandleMessage(Bytes(order).data(), sizeof(order)));
    EXPECT_FALSE(mB.LinkEnded());
    EXPECT_EQ(squad->mOrderCount, 4u);
    // The target arrives as a side and slot but is stored as the combat's own squad reference. The
    // last slot is that of the side 1 squad added above.
    EXPECT_EQ(squad->GetOrder(3).mTarget, mCombat->GetSquadRef(mSlots.back().squad));
}
} // namespace
