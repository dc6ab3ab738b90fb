// Two channels over a test wire that drops, holds back and reorders datagrams, driven by a
// fixed seed: every message must arrive once and in order, in both directions.
#include "net/gmessage.h"
#include "net_test_support.h"

#include <gtest/gtest.h>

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

// A transport whose Update moves its outgoing datagrams onto a wire and takes what the other
// wire delivers, stamped with the other end's address.
class CLossyTransport : public CTransportLayer
{
public:
    CLossyTransport(CLossyWire* out, CLossyWire* in, TNetAddress from)
        : mOut(out), mIn(in), mFrom(from)
    {
    }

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
    CLossyWire* mOut;
    CLossyWire* mIn;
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
    CLossyTransport transportA(&toB, &toA, addressB);
    CLossyTransport transportB(&toA, &toB, addressA);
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
} // namespace
