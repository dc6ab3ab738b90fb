// The peer channel between two UDP transports on 127.0.0.1 and 127.0.0.2, one port, with a
// clock the test moves: order, acknowledgements, repeats, keep-alives, quit, the link box, the
// unsequenced queue, and what it refuses.
#include "common/test_support.h"
#include "net/gmessage.h"
#include "net_test_support.h"
#include "platform/win32/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using test::ChannelDatagram;
using test::HeaderOf;
using test::Ip;

// Drives one message channel on transport A while the test plays the peer through transport B with
// hand-made datagrams. A datagram sent by the peer waits in the socket until the channel's Update,
// Receive or ReceiveUnsequenced takes it in; what the channel sent in return is then read with
// PeerReceived. Timers follow the manual clock, so a repeat, keep-alive or timeout needs an
// Advance and then an Update. The drain and pacing tests at the end replace the sockets with
// transports that flood the channel or record its sends.
class ChannelTest : public ::testing::Test
{
protected:
    ChannelTest() : mChannel(mPair.mA.get())
    {
        mChannel.Reset(&mPair.mAddressB);
        mChannel.mOwnAddress = mPair.mAddressA.mIp;
    }

    // What the peer's side (transport B, no channel on it) has received, oldest first.
    std::vector<std::vector<u8>> PeerReceived()
    {
        std::vector<std::vector<u8>> all;
        u8 buffer[TRANSPORT_PACKET_SIZE];
        TNetAddress from;
        // Ends after three empty reads in a row, with a pause after each, because a datagram may
        // still be on its way. Reading consumes: a later call returns just what came since, and
        // some tests call this merely to discard earlier traffic.
        for (int idle = 0; idle < 3;)
        {
            s32 got = mPair.mB->Receive(buffer, sizeof(buffer), &from);
            if (got > 0)
            {
                all.emplace_back(buffer, buffer + got);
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

    // Drains everything and throws the other types away, so two calls for two types cannot look at
    // the same traffic.
    std::vector<u32> PeerReceivedOfType(u32 type)
    {
        std::vector<u32> numbers;
        for (const std::vector<u8>& datagram : PeerReceived())
        {
            if (HeaderOf(datagram).mType == type)
            {
                numbers.push_back(HeaderOf(datagram).mSequence);
            }
        }
        return numbers;
    }

    // The peer's transport sends a crafted datagram to the channel.
    void PeerSends(const std::vector<u8>& datagram)
    {
        mPair.mB->Send(datagram.data(), static_cast<s32>(datagram.size()), &mPair.mAddressA);
        // Gives the datagram time to reach A's socket. The channel has not seen it yet when this
        // returns.
        Sleep(1);
    }

    void PeerSendsData(u32 sequence, const std::string& payload)
    {
        PeerSends(ChannelDatagram(GMESSAGE_PACKET_DATA, mPair.mAddressB.mIp, sequence, payload));
    }

    // An empty result stands both for no message and for a message without payload; a test that
    // must tell them apart looks at mNextExpectedNumber.
    std::string Received(bool peek = false)
    {
        char buffer[TRANSPORT_PACKET_SIZE];
        s32 got = mChannel.Receive(buffer, sizeof(buffer), peek);
        return std::string(buffer, static_cast<size_t>(got));
    }

    // Members are built in this order, so the clock and the box recorder are in place before the
    // constructor resets the channel.
    test::ManualClock mClock;
    test::LinkBoxRecorder mBox;
    test::TTransportPair mPair;
    // Declared last because it holds a pointer to mPair's transport A: it is built after the pair
    // and destroyed before it.
    CGMessage mChannel;
};

TEST_F(ChannelTest, HeaderIsTwelveLittleEndianBytesAndNumbersStartAtOne)
{
    mChannel.Send("ab", 2);
    mChannel.Send("cd", 2);
    std::vector<std::vector<u8>> sent = PeerReceived();
    ASSERT_EQ(sent.size(), 2u);
    const u8 first[] = {0xA6, 0x55, 0x7E, 0x67, 127, 0, 0, 1, 1, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(sent[0], std::vector<u8>(first, first + sizeof(first)));
    EXPECT_EQ(HeaderOf(sent[1]).mSequence, 2u);
    // The peer has acknowledged nothing, so both messages are still held for repeating.
    EXPECT_EQ(mChannel.NumPending(), 2u);
}

TEST_F(ChannelTest, PacketsThreeOneTwoAreDeliveredOneTwoThree)
{
    PeerSendsData(3, "three");
    // This read takes packet 3 in and acknowledges it, yet returns nothing because 1 is the next
    // number to deliver.
    EXPECT_EQ(Received(), "");
    PeerSendsData(1, "one");
    PeerSendsData(2, "two");
    // A peek leaves the message in place, so the same one comes three times until the plain read
    // removes it.
    EXPECT_EQ(Received(true), "one");
    EXPECT_EQ(Received(true), "one");
    EXPECT_EQ(Received(), "one");
    EXPECT_EQ(Received(), "two");
    EXPECT_EQ(Received(), "three");
    EXPECT_EQ(Received(), "");
    // Acknowledgements follow the order of arrival, 3, 1, 2, not the order of delivery.
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_ACK), (std::vector<u32>{3, 1, 2}));
}

TEST_F(ChannelTest, DuplicatesAreAcknowledgedAgainAndDeliveredOnce)
{
    PeerSendsData(2, "two");
    PeerSendsData(2, "two");
    PeerSendsData(1, "one");
    EXPECT_EQ(Received(), "one");
    // Packet 2 came twice but is stored once.
    EXPECT_EQ(mChannel.mBuffer.NumElements(), 1u);
    EXPECT_EQ(Received(), "two");
    // Number 1 is already delivered. It is acknowledged again, since the peer repeats until an
    // acknowledgement reaches it, but it is not stored, which gives the acknowledgements 2, 2, 1,
    // 1.
    PeerSendsData(1, "one");
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(mChannel.mBuffer.NumElements(), 0u);
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_ACK), (std::vector<u32>{2, 2, 1, 1}));
}

TEST_F(ChannelTest, AcknowledgedMessagesStopRepeatingUnacknowledgedOnesRepeatEachSecond)
{
    mChannel.Send("m1", 2);
    mChannel.Send("m2", 2);
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_DATA), (std::vector<u32>{1, 2}));
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, 1, ""));
    mChannel.Update();
    EXPECT_EQ(mChannel.NumPending(), 1u);

    mClock.Advance(999);
    mChannel.Update();
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_DATA), (std::vector<u32>{}));
    // 999 + 1 = 1000 ms after the send the repeat is due, and message 2 alone is still
    // unacknowledged.
    mClock.Advance(1);
    mChannel.Update();
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_DATA), (std::vector<u32>{2}));
}

// Only an acknowledgement of a pending number, from the peer's own address and port, counts.
TEST_F(ChannelTest, AcknowledgementsOfNumbersNotPendingChangeNothing)
{
    mChannel.Send("m1", 2);
    mChannel.Send("m2", 2);
    // Discards the first sends, so the check at the end sees repeats alone.
    PeerReceived();
    // 0 and 3 lie directly beside the pending numbers 1 and 2; the other two are far off.
    for (u32 number : {0u, 3u, 4096u, 0xFFFFFFFFu})
    {
        PeerSends(ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, number, ""));
    }
    // Same address as the peer, another port. Number 1 is pending, so nothing but the port keeps
    // this acknowledgement from counting.
    test::RawUdp otherPort("127.0.0.2");
    const std::vector<u8> fromOtherPort =
        ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, 1, "");
    otherPort.SendTo(mPair.mAddressA, fromOtherPort.data(), static_cast<int>(fromOtherPort.size()));
    Sleep(1);
    mChannel.Update();
    ASSERT_EQ(mChannel.NumPending(), 2u);

    PeerSends(ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, 2, ""));
    // The second copy finds number 2 gone and must not take message 1 in its place.
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, 2, ""));
    mChannel.Update();
    ASSERT_EQ(mChannel.NumPending(), 1u);
    mClock.Advance(GMESSAGE_RESEND_MS);
    mChannel.Update();
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_DATA), (std::vector<u32>{1}));
}

TEST_F(ChannelTest, KeepAliveAfterASecondWithoutSending)
{
    mChannel.Send("x", 1);
    // Without this acknowledgement the message itself would be repeated after a second, and no
    // keep-alive would be needed.
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, 1, ""));
    mChannel.Update();
    PeerReceived();
    mClock.Advance(999);
    mChannel.Update();
    EXPECT_TRUE(PeerReceived().empty());
    mClock.Advance(1);
    mChannel.Update();
    std::vector<std::vector<u8>> sent = PeerReceived();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(HeaderOf(sent[0]).mType, GMESSAGE_PACKET_KEEPALIVE);
    // Message numbers start at 1, so 0 marks a packet outside the sequence.
    EXPECT_EQ(HeaderOf(sent[0]).mSequence, 0u);
    EXPECT_EQ(HeaderOf(sent[0]).mSender, mPair.mAddressA.mIp);
}

TEST_F(ChannelTest, MessagesOfFourHundredNinetyNineBytesFitFiveHundredDoNot)
{
    std::string longest(GMESSAGE_MAX_MESSAGE_SIZE, 'L');
    mChannel.Send(longest.data(), static_cast<s32>(longest.size()));
    std::vector<std::vector<u8>> sent = PeerReceived();
    ASSERT_EQ(sent.size(), 1u);
    // 499 bytes of payload and the 12-byte header make 511, one below the transport's 512.
    EXPECT_EQ(sent[0].size(), 511u);
    std::string tooLong(500, 'L');
    // 500 + 12 = 512 no longer passes the size check. EXPECT_DEATH runs the send in a child
    // process, so the test itself survives the abort.
    EXPECT_DEATH(mChannel.Send(tooLong.data(), 500),
                 test::LiteralRegex("mSize < TRANSPORT_PACKET_SIZE"));
}

// The peer decides how long a message is: one the reader's buffer cannot hold is dropped, and
// the messages after it still come.
TEST_F(ChannelTest, AMessageLongerThanTheReadersBufferIsDroppedAndTheNextDelivered)
{
    test::LogCapture log;
    PeerSendsData(1, "twelve bytes");
    PeerSendsData(2, "two");
    char small[4];
    // Even a peek drops the message that does not fit: 12 bytes against 4. The same call then goes
    // on to message 2 and returns its 3 bytes.
    ASSERT_EQ(mChannel.Receive(small, sizeof(small), true), 3);
    EXPECT_EQ(std::string(small, 3), "two");
    // Dropping message 1 used up its number, while the peek left message 2 undelivered.
    EXPECT_EQ(mChannel.mNextExpectedNumber, 2u);
    EXPECT_EQ(Received(), "two");
    EXPECT_EQ(Received(), "");
    EXPECT_NE(log.Text().find("Dropped message 1 of 12 bytes from the peer: the reader holds 4"),
              std::string::npos);
    // The dropped message was acknowledged on arrival, so the peer does not keep repeating it.
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_ACK), (std::vector<u32>{1, 2}));
}

// The transport takes datagrams of its full size, one byte more than a header and the longest
// message: such a data packet is not kept, so a reader with room for the longest message is safe.
TEST_F(ChannelTest, DataPacketsLongerThanTheLongestMessageAreDroppedUnacknowledged)
{
    // 500 bytes of payload and the 12-byte header fill the datagram to exactly 512.
    PeerSendsData(1, std::string(GMESSAGE_MAX_MESSAGE_SIZE + 1, 'x'));
    char buffer[GMESSAGE_MAX_MESSAGE_SIZE];
    EXPECT_EQ(mChannel.Receive(buffer, sizeof(buffer), false), 0);
    EXPECT_EQ(mChannel.mBuffer.NumElements(), 0u);
    EXPECT_TRUE(PeerReceivedOfType(GMESSAGE_PACKET_ACK).empty());
    // The refused packet did not use up number 1, so a packet of the allowed length is still
    // accepted under it.
    PeerSendsData(1, std::string(GMESSAGE_MAX_MESSAGE_SIZE, 'y'));
    EXPECT_EQ(mChannel.Receive(buffer, sizeof(buffer), false),
              static_cast<s32>(GMESSAGE_MAX_MESSAGE_SIZE));
    EXPECT_EQ(buffer[GMESSAGE_MAX_MESSAGE_SIZE - 1], 'y');
}

// Anyone may send a plain datagram of the transport's full size.
TEST_F(ChannelTest, AnUnsequencedDatagramLongerThanTheReadersBufferIsDropped)
{
    test::LogCapture log;
    test::RawUdp stranger("127.0.0.3");
    std::vector<u8> full(TRANSPORT_PACKET_SIZE, 0x41);
    stranger.SendTo(mPair.mAddressA, full.data(), static_cast<s32>(full.size()));
    const u8 presence[] = {0x01, 0x09, 0xED, 0xFE};
    stranger.SendTo(mPair.mAddressA, presence, sizeof(presence));
    Sleep(1);
    u8 buffer[GMESSAGE_MAX_MESSAGE_SIZE];
    TNetAddress from;
    // One call passes over the 512-byte datagram and returns the 4-byte one behind it, so a return
    // of 0 still means the queue is empty.
    EXPECT_EQ(mChannel.ReceiveUnsequenced(buffer, sizeof(buffer), &from), 4);
    EXPECT_EQ(from, stranger.Address());
    EXPECT_EQ(mChannel.ReceiveUnsequenced(buffer, sizeof(buffer), &from), 0);
    EXPECT_NE(log.Text().find("Dropped a datagram of 512 bytes: the reader holds 499"),
              std::string::npos);
}

TEST_F(ChannelTest, QuitFromThePeerEndsTheLink)
{
    mChannel.Send("pending", 7);
    PeerReceived();
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_QUIT, mPair.mAddressB.mIp, 1, ""));
    mChannel.Update();
    EXPECT_TRUE(mChannel.mPeerLeft);
    // A peer that has left will acknowledge nothing, so the message still pending is given up.
    EXPECT_EQ(mChannel.NumPending(), 0u);
    EXPECT_TRUE(mBox.Shown());
    EXPECT_EQ(mBox.StringId(), "IDS_MP_PEERLEFT");
    // The quit is acknowledged like a data packet, which lets the peer stop repeating it.
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_ACK), (std::vector<u32>{1}));

    // Nothing is sent, repeated or delivered any more; a repeated quit is acknowledged again.
    mChannel.Send("after", 5);
    PeerSendsData(1, "late");
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_QUIT, mPair.mAddressB.mIp, 1, ""));
    EXPECT_EQ(Received(), "");
    mClock.Advance(GMESSAGE_RESEND_MS);
    mChannel.Update();
    EXPECT_EQ(mChannel.NumPending(), 0u);
    std::vector<u32> acks;
    for (const std::vector<u8>& datagram : PeerReceived())
    {
        EXPECT_NE(HeaderOf(datagram).mType, GMESSAGE_PACKET_DATA);
        if (HeaderOf(datagram).mType == GMESSAGE_PACKET_ACK)
        {
            acks.push_back(HeaderOf(datagram).mSequence);
        }
    }
    // The late data and the repeated quit both carry number 1, and one acknowledgement went out:
    // the data got none.
    EXPECT_EQ(acks, (std::vector<u32>{1}));
    EXPECT_EQ(mBox.StringId(), "IDS_MP_PEERLEFT");
}

// A quit takes its number from the same sequence as messages and waits among the pending packets.
// The repeat therefore carries number 1 again until that number is acknowledged.
TEST_F(ChannelTest, SendQuitIsRepeatedUntilAcknowledged)
{
    mChannel.SendQuit();
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_QUIT), (std::vector<u32>{1}));
    mClock.Advance(GMESSAGE_RESEND_MS);
    mChannel.Update();
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_QUIT), (std::vector<u32>{1}));
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_ACK, mPair.mAddressB.mIp, 1, ""));
    mChannel.Update();
    EXPECT_EQ(mChannel.NumPending(), 0u);
}

TEST_F(ChannelTest, SilenceShowsTheCountdownThenGivesThePeerUp)
{
    struct
    {
        u32 silence;
        const char* stringId;
        // -1 means no countdown, while 0 is a countdown in its last second. The values are whole
        // seconds left of 60000 ms, rounded down: 60000 - 10001 = 49999 gives 49.
        s32 secondsLeft;
    } cases[] = {
        {10000, nullptr, -1},
        {10001, "IDS_MP_WAITING", 49},
        {59999, "IDS_MP_WAITING", 0},
        {60001, "IDS_MP_DISCONNECTED", -1},
    };
    for (const auto& c : cases)
    {
        // Restarts the measured silence. Without it the cases would add up, and the second would
        // stand at 20001 ms instead of 10001.
        mChannel.Reset(&mPair.mAddressB);
        mChannel.Send("m", 1);
        mClock.Advance(c.silence);
        mChannel.Update();
        EXPECT_EQ(mBox.Shown(), c.stringId != nullptr) << c.silence;
        EXPECT_EQ(mBox.StringId(), c.stringId != nullptr ? c.stringId : "") << c.silence;
        EXPECT_EQ(mBox.SecondsLeft(), c.secondsLeft) << c.silence;
    }
    // No Reset follows the last case, so the checks from here on run on a channel that has given
    // its peer up.
    EXPECT_TRUE(mChannel.mDisconnected);
    EXPECT_EQ(mChannel.NumPending(), 0u);
    // The peer coming back changes nothing until a Reset.
    PeerSendsData(1, "back");
    mChannel.Update();
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(mBox.StringId(), "IDS_MP_DISCONNECTED");
    // A send on a given-up link is discarded, not stored for a peer that might return.
    mChannel.Send("gone", 4);
    EXPECT_EQ(mChannel.NumPending(), 0u);
}

TEST_F(ChannelTest, AnyDatagramFromThePeerKeepsTheLinkAlive)
{
    mClock.Advance(9000);
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_KEEPALIVE, mPair.mAddressB.mIp, 0, ""));
    // Takes the keep-alive in at 9000 ms. The silence is then 9000 ms at the last check instead of
    // 18000, which would be past the 10000 ms limit.
    mChannel.Update();
    mClock.Advance(9000);
    mChannel.Update();
    EXPECT_FALSE(mBox.Shown());
}

TEST(LinkBoxText, CountdownFollowsAfterABlankLine)
{
    CWideString text;
    FormatLinkBoxText(u"Waiting", 49, &text);
    EXPECT_EQ(std::u16string(text.GetText()), u"Waiting\n\n49");
    // The same string object is used again, so this also shows that the text is replaced, not
    // appended.
    FormatLinkBoxText(u"Gone", -1, &text);
    EXPECT_EQ(std::u16string(text.GetText()), u"Gone");
}

TEST_F(ChannelTest, WithoutAPeerNothingIsSentOrKept)
{
    mChannel.Reset();
    mChannel.Send("x", 1);
    mChannel.SendQuit();
    // Long enough for repeats and keep-alives, both due after one second, to show if the channel
    // still sent any.
    mClock.Advance(5000);
    mChannel.Update();
    EXPECT_EQ(mChannel.NumPending(), 0u);
    EXPECT_TRUE(PeerReceived().empty());
    EXPECT_FALSE(mBox.Shown());
}

TEST_F(ChannelTest, ResetWithoutAPeerDropsWhatTheTransportStillHolds)
{
    mChannel.Send("x", 1);
    PeerReceived();
    // With sendto reporting that it would block, the repeat stays in the transport's outgoing
    // queue.
    SetSendToFault([](const sockaddr_in*, int) { return WSAEWOULDBLOCK; });
    mClock.Advance(GMESSAGE_RESEND_MS);
    mChannel.Update();
    EXPECT_GT(mPair.mA->NumOutgoing(), 0u);
    // Reset runs while sending still fails, so the queue can become empty by being dropped but not
    // by being sent.
    mChannel.Reset();
    // The fault is set outside the fixture and would otherwise carry over into later tests.
    SetSendToFault(nullptr);
    EXPECT_EQ(mPair.mA->NumOutgoing(), 0u);
    EXPECT_EQ(mChannel.NumPending(), 0u);
    EXPECT_EQ(mChannel.mNextSendNumber, 1u);
}

TEST_F(ChannelTest, OtherTypesReachTheUnsequencedQueueWithTheirSender)
{
    test::RawUdp stranger("127.0.0.3");
    const u8 presence[] = {0x01, 0x09, 0xED, 0xFE, 9, 9};
    stranger.SendTo(mPair.mAddressA, presence, sizeof(presence));
    PeerSends(ChannelDatagram(GMESSAGE_PACKET_KEEPALIVE, mPair.mAddressB.mIp, 0, ""));
    // The first pass reads what was sent above. The second resets the channel to no peer and sends
    // again, since the first pass emptied the queue.
    for (bool withPeer : {true, false})
    {
        if (!withPeer)
        {
            mChannel.Reset();
            stranger.SendTo(mPair.mAddressA, presence, sizeof(presence));
            Sleep(1);
        }
        u8 buffer[TRANSPORT_PACKET_SIZE];
        TNetAddress from;
        ASSERT_EQ(mChannel.ReceiveUnsequenced(buffer, sizeof(buffer), &from), 6) << withPeer;
        EXPECT_EQ(std::vector<u8>(buffer, buffer + 6),
                  std::vector<u8>(presence, presence + sizeof(presence)));
        EXPECT_EQ(from, stranger.Address());
        if (withPeer)
        {
            // The peer's keep-alive is handed on here too, as a bare header of 12 bytes.
            ASSERT_EQ(mChannel.ReceiveUnsequenced(buffer, sizeof(buffer), &from), 12);
            EXPECT_EQ(from, mPair.mAddressB);
        }
        EXPECT_EQ(mChannel.ReceiveUnsequenced(buffer, sizeof(buffer), &from), 0);
    }
}

TEST_F(ChannelTest, UnsequencedQueueKeepsTheNewestDatagrams)
{
    test::RawUdp stranger("127.0.0.3");
    const u32 sent = MAX_UNSEQUENCED_PACKETS + 20;
    for (u32 i = 0; i < sent; ++i)
    {
        stranger.SendTo(mPair.mAddressA, &i, sizeof(i));
        // Takes datagrams in after every 32 sends. If all of them waited in the socket, UDP might
        // lose some there, and the losses would not be the queue's own.
        if (i % 32 == 31)
        {
            mChannel.Update();
        }
    }
    mChannel.Update();
    EXPECT_EQ(mChannel.mUnsequenced.Count(), MAX_UNSEQUENCED_PACKETS);
    u32 oldest = 0;
    TNetAddress from;
    ASSERT_EQ(mChannel.ReceiveUnsequenced(&oldest, sizeof(oldest), &from), 4);
    // Each payload is its own index. With 20 more sent than the queue holds, indexes 0 to 19 are
    // pushed out and 20 is the oldest left.
    EXPECT_EQ(oldest, sent - MAX_UNSEQUENCED_PACKETS);
}

TEST_F(ChannelTest, OnlyThePeersRealAddressCountsNotTheAddressItAnnounces)
{
    // A stranger announcing the peer's address in the header can neither inject data, nor
    // acknowledge, nor end the link.
    test::RawUdp stranger("127.0.0.3");
    mChannel.Send("m", 1);
    PeerReceived();
    // Number 1 would count for the data and the acknowledgement: it is the next to deliver and
    // also the one pending. What makes them fail is the source address.
    for (u32 type : {GMESSAGE_PACKET_DATA, GMESSAGE_PACKET_ACK, GMESSAGE_PACKET_QUIT})
    {
        std::vector<u8> forged = ChannelDatagram(type, mPair.mAddressB.mIp, 1, "forged");
        stranger.SendTo(mPair.mAddressA, forged.data(), static_cast<int>(forged.size()));
    }
    // Nor does the peer's address on another port.
    test::RawUdp otherPort("127.0.0.2");
    std::vector<u8> forged = ChannelDatagram(GMESSAGE_PACKET_DATA, mPair.mAddressB.mIp, 1, "x");
    otherPort.SendTo(mPair.mAddressA, forged.data(), static_cast<int>(forged.size()));
    Sleep(1);

    EXPECT_EQ(Received(), "");
    EXPECT_FALSE(mChannel.mPeerLeft);
    EXPECT_EQ(mChannel.NumPending(), 1u);
    EXPECT_TRUE(stranger.ReceiveWithin().empty());
    EXPECT_TRUE(PeerReceivedOfType(GMESSAGE_PACKET_ACK).empty());
    // The waiting box appears, so the forged datagrams did not restart the silence either.
    mClock.Advance(GMESSAGE_WAITING_MS + 1);
    mChannel.Update();
    EXPECT_EQ(mBox.StringId(), "IDS_MP_WAITING");
}

TEST_F(ChannelTest, ShortDatagramsAreDropped)
{
    std::vector<u8> datagram = ChannelDatagram(GMESSAGE_PACKET_DATA, mPair.mAddressB.mIp, 1, "");
    for (u32 type : {GMESSAGE_PACKET_DATA, GMESSAGE_PACKET_QUIT, GMESSAGE_PACKET_ACK})
    {
        std::vector<u8> shortOne = ChannelDatagram(type, mPair.mAddressB.mIp, 1, "");
        // The sizes end after the type, after the sender, and one byte before the full 12-byte
        // header.
        for (size_t size : {4u, 8u, 11u})
        {
            PeerSends(std::vector<u8>(shortOne.begin(), shortOne.begin() + size));
        }
    }
    // Too short for a type at all.
    PeerSends(std::vector<u8>{0x01, 0x09, 0xED});
    mChannel.Update();
    EXPECT_FALSE(mChannel.mPeerLeft);
    EXPECT_EQ(mChannel.mBuffer.NumElements(), 0u);
    // A short datagram of a channel type is not passed on to the unsequenced queue either.
    EXPECT_EQ(mChannel.mUnsequenced.Count(), 0u);
    EXPECT_TRUE(PeerReceivedOfType(GMESSAGE_PACKET_ACK).empty());
    // A bare header is an empty message.
    PeerSends(datagram);
    char buffer[TRANSPORT_PACKET_SIZE];
    EXPECT_EQ(mChannel.Receive(buffer, sizeof(buffer), false), 0);
    // Receive returns 0 for an empty message as well as for none; the step from 1 to 2 is what
    // shows that the message was taken.
    EXPECT_EQ(mChannel.mNextExpectedNumber, 2u);
}

TEST_F(ChannelTest, EarlyPacketsAreKeptOnlyWithinTheWindow)
{
    // With 1 as the next number, the window runs from 1 to MAX_STORED_PACKETS, so this packet
    // takes the last place.
    PeerSendsData(MAX_STORED_PACKETS, "last in window");
    PeerSendsData(MAX_STORED_PACKETS + 1, "beyond");
    PeerSendsData(2 * MAX_STORED_PACKETS, "twice beyond");
    // The largest number, taken as a signed distance, would look like one just behind and be
    // acknowledged as a duplicate.
    PeerSendsData(0xFFFFFFFFu, "far beyond");
    mChannel.Update();
    EXPECT_EQ(mChannel.mBuffer.NumElements(), 1u);
    // Packets beyond the window get no acknowledgement, so the peer goes on repeating them until
    // they fit.
    EXPECT_EQ(PeerReceivedOfType(GMESSAGE_PACKET_ACK), (std::vector<u32>{MAX_STORED_PACKETS}));

    // The window moves with the next number to deliver.
    PeerSendsData(1, "first");
    EXPECT_EQ(Received(), "first");
    // Delivering 1 moved the window to 2 through MAX_STORED_PACKETS + 1, and the number refused
    // above now fits.
    PeerSendsData(MAX_STORED_PACKETS + 1, "now in window");
    mChannel.Update();
    EXPECT_EQ(mChannel.mBuffer.NumElements(), 2u);
}
// A transport that keeps the numbers of the data packets the channel sends and delivers nothing.
class CRecordingTransport : public CTransportLayer
{
public:
    // Stands in for the sending step: it empties the outgoing queue, notes the data packets'
    // numbers and discards other types such as keep-alives.
    void Update() override
    {
        CTransportPacket packet;
        while (mOutgoing.PopFront(&packet))
        {
            const TGMessageHeader header =
                HeaderOf(std::vector<u8>(packet.mData, packet.mData + packet.mSize));
            if (header.mType == GMESSAGE_PACKET_DATA)
            {
                mData.push_back(header.mSequence);
            }
        }
    }

    // The swap leaves mData empty, so a call returns the numbers sent since the previous call.
    std::vector<u32> TakeData()
    {
        std::vector<u32> taken;
        taken.swap(mData);
        return taken;
    }

private:
    std::vector<u32> mData;
};

// A flood of plain datagrams from a stranger, one handed out per Receive, each read taking the
// time the test gives it on the manual clock.
class CFloodTransport : public CTransportLayer
{
public:
    static constexpr u32 FLOOD_LIMIT = 100000;
    explicit CFloodTransport(test::ManualClock* clock, u32 msPerRead)
        : mClock(clock), mMsPerRead(msPerRead)
    {
    }
    // Drops what the channel sends, so the outgoing queue cannot grow during the flood.
    void Update() override { mOutgoing.Clear(); }
    s32 Receive(u8* buffer, s32 bufferSize, TNetAddress* from) override
    {
        // Far more than a frame may take; a channel that takes them all still ends.
        if (mHandedOut >= FLOOD_LIMIT)
        {
            return 0;
        }
        // The second word is a running number from 0, by which the test recognises the newest
        // datagram.
        const u32 datagram[] = {0xFEED0901u, mHandedOut++};
        mClock->Advance(mMsPerRead);
        memcpy(buffer, datagram, std::min<size_t>(sizeof(datagram), size_t(bufferSize)));
        *from = TNetAddress{Ip("10.0.0.9"), 7562};
        return sizeof(datagram);
    }
    // Both the count of datagrams handed out and the number the next one will carry.
    u32 mHandedOut = 0;

private:
    test::ManualClock* mClock;
    u32 mMsPerRead;
};

TEST(ChannelDrain, AFloodIsTakenAFrameAtATime)
{
    const struct
    {
        const char* mName;
        u32 mMsPerRead;
        // At 0 ms per read the clock stands still and the datagram count ends the drain. At 1 ms
        // per read the time budget does, and dividing its microseconds by 1000 gives the number of
        // reads.
        u32 mTakenByOneUpdate;
    } cases[] = {
        {"cheap datagrams: the count bounds", 0, GMESSAGE_MAX_DRAIN_DATAGRAMS},
        {"slow datagrams: the time bounds", 1, GMESSAGE_MAX_DRAIN_US / 1000},
    };
    for (const auto& c : cases)
    {
        test::ManualClock clock;
        CFloodTransport flood(&clock, c.mMsPerRead);
        CGMessage channel(&flood);
        const TNetAddress peer = {Ip("10.0.0.2"), 7562};
        channel.Reset(&peer);
        clock.Advance(GMESSAGE_DRAIN_PERIOD_MS);
        channel.Update();
        EXPECT_EQ(flood.mHandedOut, c.mTakenByOneUpdate) << c.mName;

        // A reader emptying the queue in a loop ends it within the frame, with the newest.
        u32 datagram[2];
        TNetAddress from;
        u32 read = 0;
        u32 last = 0;
        // The second condition ends the loop even if the channel kept supplying datagrams.
        while (channel.ReceiveUnsequenced(datagram, sizeof(datagram), &from) > 0 &&
               read < CFloodTransport::FLOOD_LIMIT)
        {
            ++read;
            last = datagram[1];
        }
        EXPECT_LE(flood.mHandedOut, GMESSAGE_MAX_DRAIN_DATAGRAMS) << c.mName;
        // The numbers start at 0, so last + 1 equals the count handed out just when the reader
        // ended on the newest datagram.
        EXPECT_EQ(last + 1, flood.mHandedOut) << c.mName;
        // The reader can get at most a full queue plus what the channel took in while the loop
        // ran.
        EXPECT_LE(read, MAX_UNSEQUENCED_PACKETS + flood.mHandedOut - c.mTakenByOneUpdate)
            << c.mName;

        // The next frame takes its share.
        const u32 before = flood.mHandedOut;
        clock.Advance(GMESSAGE_DRAIN_PERIOD_MS);
        channel.Update();
        EXPECT_EQ(flood.mHandedOut - before, c.mTakenByOneUpdate) << c.mName;
    }
}

TEST(ChannelPacing, RepeatsAreSpreadOverTheFramesOfTheirSecond)
{
    constexpr u32 COUNT = 300;
    constexpr u32 FRAME_MS = 33;
    // The share of 300 packets that falls to one slice of the resend period. Multiplying first
    // keeps the integer division from rounding the fraction down to 0.
    constexpr u32 MOST_AT_ONCE = COUNT * GMESSAGE_RESEND_SLICE_MS / GMESSAGE_RESEND_MS;
    struct TCase
    {
        const char* mName;
        u32 mStallMs; // no Update at all for this long after the sends, as in a long load
    };
    const TCase cases[] = {{"every frame", 0}, {"after a long load", 3000}};
    for (const TCase& c : cases)
    {
        test::ManualClock clock;
        CRecordingTransport transport;
        CGMessage channel(&transport);
        const TNetAddress peer = {Ip("10.0.0.2"), 7562};
        channel.Reset(&peer);
        for (u32 i = 0; i < COUNT; ++i)
        {
            channel.Send("m", 1);
        }
        // First sends go out at once, without pacing. Taking them here keeps them out of the
        // repeats counted below.
        ASSERT_EQ(transport.TakeData().size(), COUNT) << c.mName;

        // Every packet is due from the first Update past one second; watch the second after.
        const u32 firstDue = std::max(c.mStallMs, GMESSAGE_RESEND_MS);
        // One place more than packets, because numbers start at 1 and index the vector directly.
        std::vector<u32> repeats(COUNT + 1, 0);
        size_t mostInOneUpdate = 0;
        u32 now = 0;
        if (c.mStallMs > 0)
        {
            clock.Advance(c.mStallMs);
            now = c.mStallMs;
        }
        // The clock and now move together, so now is the time since the sends. Without a stall,
        // repeats can first come at 1023 ms, the first multiple of 33 past 1000, and the last
        // Update is at 1947 ms. Stopping within the second keeps second repeats out of the count.
        for (; now < firstDue + GMESSAGE_RESEND_MS - FRAME_MS;
             now += FRAME_MS, clock.Advance(FRAME_MS))
        {
            channel.Update();
            const std::vector<u32> numbers = transport.TakeData();
            if (now < GMESSAGE_RESEND_MS)
            {
                EXPECT_TRUE(numbers.empty()) << c.mName << " at " << now;
            }
            mostInOneUpdate = std::max(mostInOneUpdate, numbers.size());
            for (u32 number : numbers)
            {
                ++repeats[number];
            }
        }
        for (u32 number = 1; number <= COUNT; ++number)
        {
            // Exactly one: spreading the repeats must neither skip a packet within its second nor
            // send one twice.
            EXPECT_EQ(repeats[number], 1u) << c.mName << ": packet " << number;
        }
        EXPECT_LE(mostInOneUpdate, MOST_AT_ONCE) << c.mName;
    }
}
} // namespace
