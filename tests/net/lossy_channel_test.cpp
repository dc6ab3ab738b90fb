// Two channels over test wires driven by fixed seeds: one that drops, holds back and reorders
// datagrams, and one that drops and delays them like a slow link. Every message must arrive once
// and in order; over the slow link at a battle's rate the repeats must stay few.
#include "net/gmessage.h"
#include "net_test_support.h"
#include "platform/win32/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{
// One direction of the wire: datagrams in flight, delivered in a shuffled order, some lost.
class CLossyWire
{
public:
    CLossyWire(u32 seed, u32 dropPercent) : mSeed(seed), mDropPercent(dropPercent) {}

    void Put(const CTransportPacket& packet)
    {
        if (Next() % 100 >= mDropPercent)
        {
            mInFlight.push_back(packet);
        }
    }

    // Hands over about half of what is in flight, in a random order.
    std::vector<CTransportPacket> Arrivals()
    {
        std::vector<CTransportPacket> arrived;
        for (size_t i = 0; i < mInFlight.size();)
        {
            if (Next() % 2 == 0)
            {
                arrived.push_back(mInFlight[i]);
                mInFlight.erase(mInFlight.begin() + static_cast<long>(i));
            }
            else
            {
                ++i;
            }
        }
        for (size_t i = arrived.size(); i > 1; --i)
        {
            std::swap(arrived[i - 1], arrived[Next() % i]);
        }
        return arrived;
    }

private:
    u32 Next()
    {
        mSeed = mSeed * 1103515245u + 12345u;
        return mSeed >> 16;
    }

    u32 mSeed;
    u32 mDropPercent;
    std::deque<CTransportPacket> mInFlight;
};

// One direction of a slow link: a datagram arrives a fixed delay after it was put on the link,
// unless the link loses it.
class CDelayedWire
{
public:
    CDelayedWire(u32 seed, u32 lossPercent, u32 delayMs)
        : mSeed(seed), mLossPercent(lossPercent), mDelayMs(delayMs)
    {
    }

    void Put(const CTransportPacket& packet)
    {
        ++mPut;
        mSeed = mSeed * 1103515245u + 12345u;
        if ((mSeed >> 16) % 100 >= mLossPercent)
        {
            mInFlight.push_back({GetTickCount() + mDelayMs, packet});
        }
    }

    std::vector<CTransportPacket> Arrivals()
    {
        std::vector<CTransportPacket> arrived;
        while (!mInFlight.empty() && mInFlight.front().mArrival <= GetTickCount())
        {
            arrived.push_back(mInFlight.front().mPacket);
            mInFlight.pop_front();
        }
        return arrived;
    }

    // Datagrams put on the link, lost ones included.
    u32 NumPut() const { return mPut; }

private:
    struct TInFlight
    {
        u32 mArrival;
        CTransportPacket mPacket;
    };

    u32 mSeed;
    u32 mLossPercent;
    u32 mDelayMs;
    u32 mPut = 0;
    std::deque<TInFlight> mInFlight;
};

// A transport whose Update moves its outgoing datagrams onto a wire and takes what the other
// wire delivers, stamped with the other end's address.
template <typename TWire> class CWireTransport : public CTransportLayer
{
public:
    CWireTransport(TWire* out, TWire* in, TNetAddress from) : mOut(out), mIn(in), mFrom(from) {}

    void Update() override
    {
        CTransportPacket packet;
        while (mOutgoing.PopFront(&packet))
        {
            mOut->Put(packet);
        }
        for (CTransportPacket& arrived : mIn->Arrivals())
        {
            arrived.SetAddress(mFrom);
            QueueIncoming(arrived);
        }
    }

private:
    TWire* mOut;
    TWire* mIn;
    TNetAddress mFrom;
};

std::string MessageText(u32 number)
{
    return "message " + std::to_string(number) + std::string(number % 40, '.');
}

TEST(LossyChannel, EveryMessageArrivesOnceAndInOrder)
{
    test::ManualClock clock;
    const TNetAddress addressA = {test::Ip("10.0.0.1"), 7562};
    const TNetAddress addressB = {test::Ip("10.0.0.2"), 7562};
    CLossyWire toB(12345, 30);
    CLossyWire toA(67890, 30);
    CWireTransport<CLossyWire> transportA(&toB, &toA, addressB);
    CWireTransport<CLossyWire> transportB(&toA, &toB, addressA);
    CGMessage a(&transportA);
    CGMessage b(&transportB);
    a.Reset(&addressB);
    b.Reset(&addressA);

    const u32 count = 400;
    u32 sentByA = 0;
    u32 sentByB = 0;
    std::vector<std::string> atA;
    std::vector<std::string> atB;
    char buffer[TRANSPORT_PACKET_SIZE];
    for (int round = 0; round < 2000 && (atA.size() < count || atB.size() < count); ++round)
    {
        for (int i = 0; i < 7 && sentByA < count; ++i)
        {
            std::string text = MessageText(++sentByA);
            a.Send(text.data(), static_cast<s32>(text.size()));
        }
        for (int i = 0; i < 3 && sentByB < count; ++i)
        {
            std::string text = MessageText(++sentByB);
            b.Send(text.data(), static_cast<s32>(text.size()));
        }
        for (s32 got; (got = b.Receive(buffer, sizeof(buffer), false)) > 0;)
        {
            atB.emplace_back(buffer, static_cast<size_t>(got));
        }
        for (s32 got; (got = a.Receive(buffer, sizeof(buffer), false)) > 0;)
        {
            atA.emplace_back(buffer, static_cast<size_t>(got));
        }
        clock.Advance(250);
    }

    ASSERT_EQ(atB.size(), count);
    ASSERT_EQ(atA.size(), count);
    for (u32 i = 0; i < count; ++i)
    {
        ASSERT_EQ(atB[i], MessageText(i + 1));
        ASSERT_EQ(atA[i], MessageText(i + 1));
    }
    // Once both sides are quiet, every message has been acknowledged.
    for (int round = 0; round < 200 && (a.NumPending() > 0 || b.NumPending() > 0); ++round)
    {
        a.Update();
        b.Update();
        clock.Advance(250);
    }
    EXPECT_EQ(a.NumPending(), 0u);
    EXPECT_EQ(b.NumPending(), 0u);
    EXPECT_FALSE(a.mDisconnected || b.mDisconnected);
}
TEST(LossyChannel, AtABattlesRateOverASlowLinkRepeatsStayFew)
{
    // 20% of the datagrams lost each way, 200 ms each way, eight messages a frame at 30 frames
    // a second for ten seconds.
    constexpr u32 LOSS_PERCENT = 20;
    constexpr u32 DELAY_MS = 200;
    constexpr u32 FRAME_MS = 33;
    constexpr u32 MESSAGES_PER_FRAME = 8;
    constexpr u32 SENDING_FRAMES = 300;
    constexpr u32 MAX_FRAMES = 1200;
    constexpr double MAX_DATAGRAMS_PER_MESSAGE = 2.0;

    test::ManualClock clock;
    const TNetAddress addressA = {test::Ip("10.0.0.1"), 7562};
    const TNetAddress addressB = {test::Ip("10.0.0.2"), 7562};
    CDelayedWire toB(2468, LOSS_PERCENT, DELAY_MS);
    CDelayedWire toA(1357, LOSS_PERCENT, DELAY_MS);
    CWireTransport<CDelayedWire> transportA(&toB, &toA, addressB);
    CWireTransport<CDelayedWire> transportB(&toA, &toB, addressA);
    CGMessage a(&transportA);
    CGMessage b(&transportB);
    a.Reset(&addressB);
    b.Reset(&addressA);

    const u32 count = SENDING_FRAMES * MESSAGES_PER_FRAME;
    u32 sent = 0;
    std::vector<std::string> delivered;
    char buffer[TRANSPORT_PACKET_SIZE];
    for (u32 frame = 0; frame < MAX_FRAMES && (delivered.size() < count || a.NumPending() > 0);
         ++frame)
    {
        for (u32 i = 0; i < MESSAGES_PER_FRAME && sent < count; ++i)
        {
            const std::string text = MessageText(++sent);
            a.Send(text.data(), static_cast<s32>(text.size()));
        }
        a.Update();
        for (s32 got; (got = b.Receive(buffer, sizeof(buffer), false)) > 0;)
        {
            delivered.emplace_back(buffer, static_cast<size_t>(got));
        }
        clock.Advance(FRAME_MS);
    }

    ASSERT_EQ(delivered.size(), count);
    for (u32 i = 0; i < count; ++i)
    {
        ASSERT_EQ(delivered[i], MessageText(i + 1));
    }
    EXPECT_EQ(a.NumPending(), 0u);
    EXPECT_FALSE(a.mDisconnected || b.mDisconnected);
    const double perMessage = static_cast<double>(toB.NumPut()) / count;
    const double acknowledgements = static_cast<double>(toA.NumPut()) / count;
    printf("datagrams sent per message delivered: %.3f (and %.3f acknowledgements)\n", perMessage,
           acknowledgements);
    ::testing::Test::RecordProperty("datagrams_per_message", std::to_string(perMessage));
    EXPECT_LT(perMessage, MAX_DATAGRAMS_PER_MESSAGE);
}
} // namespace
