// The UDP transport over real loopback sockets: datagram sizes, arrival order, failed sends,
// broadcast, the bind address, a failed start-up, datagrams too large for the reader, and the
// caller errors.
#include "common/test_support.h"
#include "net/udp_transport_layer.h"
#include "net_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using test::Ip;
using test::RawUdp;

// Fills count bytes with consecutive values from first, wrapping past 255: Bytes(513, 2) starts 2,
// 3, 4 and its element 254 is 256 cut to 0. Tests give each datagram another first value, so
// comparing whole contents tells which of them arrived.
std::vector<u8> Bytes(u32 count, u8 first)
{
    std::vector<u8> bytes(count);
    for (u32 i = 0; i < count; ++i)
    {
        bytes[i] = static_cast<u8>(first + i);
    }
    return bytes;
}

// Pairs an open transport with an address that reaches it. The checks are EXPECT because a
// constructor cannot use gtest's fatal ASSERT, so a failed Open is reported and the test still
// runs on.
struct TOpenTransport
{
    TOpenTransport(u32 bindIp = Ip("127.0.0.1"))
    {
        // Port 0 lets the system choose a free port, so tests do not clash over a fixed one. The
        // chosen port is known only after Open, which is why mAddress is filled in afterwards.
        EXPECT_TRUE(mTransport.Open(0, bindIp));
        // Binding to 0 means any local address, which is no destination to send to, so loopback
        // stands in for it here.
        mAddress = TNetAddress{bindIp != 0 ? bindIp : Ip("127.0.0.1"), mTransport.Port()};
    }
    CUDPTransportLayer mTransport;
    TNetAddress mAddress;
};

TEST(UDPTransport, FullSizeDatagramKeptOversizedDroppedAndTheNextStillReceived)
{
    TOpenTransport open;
    RawUdp sender("127.0.0.1");
    std::vector<u8> full = Bytes(512, 1);
    // One byte more than TRANSPORT_PACKET_SIZE, the smallest size that has to be dropped.
    std::vector<u8> oversized = Bytes(513, 2);
    std::vector<u8> small = Bytes(5, 3);
    sender.SendTo(open.mAddress, full.data(), 512);
    sender.SendTo(open.mAddress, oversized.data(), 513);
    sender.SendTo(open.mAddress, small.data(), 5);

    u8 buffer[TRANSPORT_PACKET_SIZE];
    TNetAddress from = {0, 0};
    // There is no wait before reading: the test counts on a loopback datagram being in the
    // receiver's socket once SendTo has returned.
    ASSERT_EQ(open.mTransport.Receive(buffer, sizeof(buffer), &from), 512);
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 512), full);
    EXPECT_EQ(from, sender.Address());
    // One pass took both the full datagram and the one after the dropped one.
    EXPECT_EQ(open.mTransport.NumIncoming(), 1u);
    ASSERT_EQ(open.mTransport.Receive(buffer, sizeof(buffer), &from), 5);
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 5), small);
}

TEST(UDPTransport, EmptyDatagramsAreDroppedAndTheReceivePassGoesOn)
{
    TOpenTransport open;
    RawUdp stranger("127.0.0.1");
    // A second socket, so that the reported sender shows whose datagram was taken and not whose
    // came last.
    RawUdp peer("127.0.0.1");
    std::vector<u8> small = Bytes(5, 7);
    for (int i = 0; i < 3; ++i)
    {
        stranger.SendTo(open.mAddress, small.data(), 0);
    }
    peer.SendTo(open.mAddress, small.data(), 5);
    // An empty datagram behind the real one as well. The last Receive below must return 0 because
    // nothing is left to deliver, with this one dropped like the others.
    stranger.SendTo(open.mAddress, small.data(), 0);

    // The first pass reads past every empty datagram to the real one.
    u8 buffer[TRANSPORT_PACKET_SIZE];
    TNetAddress from = {0, 0};
    ASSERT_EQ(open.mTransport.Receive(buffer, sizeof(buffer), &from), 5);
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 5), small);
    EXPECT_EQ(from, peer.Address());
    EXPECT_EQ(open.mTransport.NumIncoming(), 0u);
    EXPECT_EQ(open.mTransport.Receive(buffer, sizeof(buffer), &from), 0);
}

// The most a socket buffer may be given on this system (Linux reports twice what was granted).
int SystemBufferLimit(const char* file)
{
    // An unreadable or absent file gives an empty text, and then the full wanted size is returned,
    // so the caller's minimum asks for all of it. std::stoi stops at the newline that ends the
    // file.
    const std::string text = test::ReadWholeFile(file);
    return text.empty() ? TRANSPORT_SOCKET_BUFFER_SIZE : std::stoi(text);
}

// Derives from the transport only to reach mSocket, so the options are read from the very socket
// that Open set up.
struct CSocketOfTransport : public CUDPTransportLayer
{
    int Option(int name)
    {
        int value = 0;
        // In and out: getsockopt reads the room available here and writes back how much it filled.
        int length = sizeof(value);
        EXPECT_EQ(getsockopt(mSocket, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &length),
                  0);
        return value;
    }
};

TEST(UDPTransport, SocketBuffersHoldAFullWindow)
{
    CSocketOfTransport transport;
    ASSERT_TRUE(transport.Open(0, Ip("127.0.0.1")));
    const struct
    {
        int mName;
        const char* mLimitFile;
    } cases[] = {{SO_RCVBUF, "/proc/sys/net/core/rmem_max"},
                 {SO_SNDBUF, "/proc/sys/net/core/wmem_max"}};
    for (const auto& c : cases)
    {
        // The kernel cuts a larger request down to its limit without an error, so only the smaller
        // of the two values can be demanded. The check is "at least" because Linux reports double:
        // 1000 granted reads back as 2000.
        const int granted = std::min(TRANSPORT_SOCKET_BUFFER_SIZE, SystemBufferLimit(c.mLimitFile));
        EXPECT_GE(transport.Option(c.mName), granted) << c.mLimitFile;
    }
}

TEST(UDPTransport, ReceiveWithNothingWaitingLeavesBufferAndAddressAlone)
{
    TOpenTransport open;
    // Marker values: a Receive that returns 0 must leave both the buffer and the address as the
    // caller had them.
    u8 buffer[4] = {9, 9, 9, 9};
    TNetAddress from = {123, 45};
    EXPECT_EQ(open.mTransport.Receive(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(from, (TNetAddress{123, 45}));
}

TEST(UDPTransport, SendReachesTheDestinationFromTheBoundAddress)
{
    test::TTransportPair pair;
    const u8 message[] = {1, 2, 3};
    pair.mA->Send(message, 3, &pair.mAddressB);
    u8 buffer[TRANSPORT_PACKET_SIZE];
    TNetAddress from = {0, 0};
    s32 got = 0;
    // Polls without sleeping, up to 1000 times, and ends at the first non-zero result, so an error
    // code would also stop it and fail the check below.
    for (int i = 0; i < 1000 && got == 0; ++i)
    {
        got = pair.mB->Receive(buffer, sizeof(buffer), &from);
    }
    ASSERT_EQ(got, 3);
    EXPECT_EQ(from, pair.mAddressA);
    // Nothing called Update on mA, so Send itself has to have passed the datagram on to the
    // socket.
    EXPECT_EQ(pair.mA->NumOutgoing(), 0u);
}

// The script of the fault hook, kept in globals because the hook is a plain function without a
// state of its own. The values outlive a test, so each test using the hook sets gFailuresLeft
// before it sends.
int gFailuresLeft = 0;
int gFailWith = 0;
TNetAddress gLastDestination = {0, 0};
// Decides the fate of one send: a non-zero return is the socket error to report, 0 lets the
// datagram go out. Failures are used up first, so with gFailuresLeft at 3 the first three attempts
// fail and the fourth passes.
int ScriptedSendFault(const sockaddr_in* to, int)
{
    // Recorded before the fault is decided, so failed attempts count too. The IP stays in network
    // byte order as TNetAddress holds it, while the port is turned to host order.
    gLastDestination = TNetAddress{to->sin_addr.s_addr, ntohs(to->sin_port)};
    if (gFailuresLeft > 0)
    {
        --gFailuresLeft;
        return gFailWith;
    }
    return 0;
}

class UDPTransportSendFault : public ::testing::Test
{
protected:
    void SetUp() override { SetSendToFault(ScriptedSendFault); }
    // The hook is global to the process; left in place it would go on steering the sends of later
    // tests.
    void TearDown() override { SetSendToFault(nullptr); }

    // Collects the first byte of up to count datagrams in order of arrival, which is enough as
    // these tests send one numbered byte each. It gives up at the first wait that yields nothing,
    // so a lost datagram shows as a shorter list.
    std::vector<u8> ReceiveAll(RawUdp& receiver, int count)
    {
        std::vector<u8> firstBytes;
        for (int i = 0; i < count; ++i)
        {
            std::vector<u8> got = receiver.ReceiveWithin();
            if (got.empty())
            {
                break;
            }
            firstBytes.push_back(got[0]);
        }
        return firstBytes;
    }
};

TEST_F(UDPTransportSendFault, FullBufferHoldsTheQueueAndLaterSendsAllInOrder)
{
    TOpenTransport open;
    RawUdp receiver("127.0.0.1");
    // Each Send tries the head of the queue once and stops when the socket is full, so all three
    // failures fall on datagram 1. Were the later ones tried too, the script would run out early
    // and fewer than three would be left waiting.
    gFailuresLeft = 3;
    gFailWith = WSAEWOULDBLOCK;
    for (u8 i = 1; i <= 3; ++i)
    {
        open.mTransport.Send(&i, 1, &receiver.Address());
    }
    EXPECT_EQ(open.mTransport.NumOutgoing(), 3u);
    open.mTransport.Update();
    EXPECT_EQ(open.mTransport.NumOutgoing(), 0u);
    EXPECT_EQ(ReceiveAll(receiver, 3), (std::vector<u8>{1, 2, 3}));
}

TEST_F(UDPTransportSendFault, RefusedDatagramIsDroppedAndDoesNotHoldUpTheRest)
{
    struct
    {
        int error;
        int failures;
        std::vector<u8> arrived;
    } cases[] = {
        // The network refuses the first datagram outright.
        {WSAENETUNREACH, 1, {2, 3}},
        // The socket stays full for the first datagram's every attempt.
        {WSAEWOULDBLOCK, static_cast<int>(MAX_SEND_ATTEMPTS), {2, 3}},
        // One attempt short of the limit: the first datagram still goes.
        {WSAEWOULDBLOCK, static_cast<int>(MAX_SEND_ATTEMPTS) - 1, {1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        TOpenTransport open;
        RawUdp receiver("127.0.0.1");
        gFailuresLeft = c.failures;
        gFailWith = c.error;
        u8 first = 1;
        open.mTransport.Send(&first, 1, &receiver.Address());
        // Send made the first attempt and each Update makes one more, so datagram 1 has failed
        // exactly c.failures times after this loop. At MAX_SEND_ATTEMPTS it is dropped; at one
        // fewer it is still queued and goes out with the next Send.
        for (int i = 1; i < c.failures; ++i)
        {
            open.mTransport.Update();
        }
        for (u8 i = 2; i <= 3; ++i)
        {
            open.mTransport.Send(&i, 1, &receiver.Address());
        }
        EXPECT_EQ(open.mTransport.NumOutgoing(), 0u) << c.error << " " << c.failures;
        // Waiting for only the expected number is enough: had datagram 1 slipped through where {2,
        // 3} is due, the list would begin with 1.
        EXPECT_EQ(ReceiveAll(receiver, static_cast<int>(c.arrived.size())), c.arrived);
    }
}

TEST_F(UDPTransportSendFault, BroadcastGoesToEveryMachineOnTheOwnPort)
{
    TOpenTransport open(0);
    gFailuresLeft = 0;
    const u8 presence[] = {0x01, 0x09, 0xED, 0xFE};
    open.mTransport.Broadcast(presence, sizeof(presence));
    // The limited broadcast address has all its bits set, so it reads the same in either byte
    // order.
    EXPECT_EQ(gLastDestination.mIp, 0xFFFFFFFFu);
    EXPECT_EQ(gLastDestination.mPort, open.mTransport.Port());
    EXPECT_NE(open.mTransport.Port(), 0);
}

TEST(UDPTransport, AnyAddressReceivesOnEveryLocalAddressAGivenOneOnlyOnItself)
{
    TOpenTransport any(0);
    RawUdp sender("127.0.0.1");
    u8 buffer[TRANSPORT_PACKET_SIZE];
    TNetAddress from;
    // Linux treats the whole loopback network as local, so the second address needs no set-up.
    for (const char* local : {"127.0.0.1", "127.0.0.2"})
    {
        u8 mark = 7;
        sender.SendTo(TNetAddress{Ip(local), any.mTransport.Port()}, &mark, 1);
        EXPECT_EQ(any.mTransport.Receive(buffer, sizeof(buffer), &from), 1) << local;
    }

    TOpenTransport only(Ip("127.0.0.1"));
    u8 mark = 8;
    // Goes out before the datagram that is due: if the socket took it too, the second Receive
    // below would return 1 and not 0.
    sender.SendTo(TNetAddress{Ip("127.0.0.2"), only.mTransport.Port()}, &mark, 1);
    sender.SendTo(only.mAddress, &mark, 1);
    ASSERT_EQ(only.mTransport.Receive(buffer, sizeof(buffer), &from), 1);
    EXPECT_EQ(only.mTransport.Receive(buffer, sizeof(buffer), &from), 0);
}

TEST(UDPTransport, FailedStartUpRefusesToOpenAndLogs)
{
    test::LogCapture log;
    // Start-up runs in the constructor, so the fault has to be set before the object is made. It
    // is cleared straight after, to leave later transports alone.
    SetStartupFault(WSAENETDOWN);
    CUDPTransportLayer transport;
    SetStartupFault(0);
    EXPECT_FALSE(transport.WinsockOk());
    EXPECT_FALSE(transport.Open(0, 0));
    EXPECT_NE(log.Text().find("WARNING: Attempting to Open UDP socket when winsock init failed"),
              std::string::npos);
}

TEST(UDPTransport, WithoutAnOpenSocketQueuedDatagramsAreDropped)
{
    test::LogCapture log;
    CUDPTransportLayer transport;
    // An address that is not this machine's cannot be bound.
    EXPECT_FALSE(transport.Open(0, Ip("192.0.2.1")));
    EXPECT_NE(log.Text().find("Failed to bind socket to address"), std::string::npos);
    EXPECT_FALSE(transport.IsOpen());
    TNetAddress to = {Ip("127.0.0.1"), 9};
    for (u8 i = 0; i < 10; ++i)
    {
        transport.Send(&i, 1, &to);
    }
    // A queue that kept them would hold 10 here, waiting for a socket that does not exist.
    EXPECT_EQ(transport.NumOutgoing(), 0u);
}

// A transport whose Update never moves anything, to see the lists fill.
class CStuckTransport : public CTransportLayer
{
public:
    // With nothing emptying the lists, their counts show the limits alone.
    void Update() override {}
    void Deliver(u32 count)
    {
        CTransportPacket packet;
        packet.SetData("x", 1);
        for (u32 i = 0; i < count; ++i)
        {
            QueueIncoming(packet);
        }
    }
};

TEST(TransportLayer, BothListsAreBounded)
{
    CStuckTransport transport;
    TNetAddress to = {Ip("127.0.0.1"), 9};
    // Ten more than fit: the surplus is refused without an assertion, and the count stays at the
    // limit.
    for (u32 i = 0; i < MAX_OUTGOING_PACKETS + 10; ++i)
    {
        transport.Send(reinterpret_cast<const u8*>("y"), 1, &to);
    }
    EXPECT_EQ(transport.NumOutgoing(), MAX_OUTGOING_PACKETS);
    transport.Deliver(MAX_INCOMING_PACKETS + 10);
    EXPECT_EQ(transport.NumIncoming(), MAX_INCOMING_PACKETS);
}

TEST(TransportLayer, BaseInterfaceDefaults)
{
    CStuckTransport transport;
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_EQ(transport.GetCapacity(), 0u);
    EXPECT_FALSE(transport.Open(7562, 0));
    // Room for three characters and the terminator, so a longer host name has to be cut short and
    // still be terminated.
    char name[4];
    ASSERT_TRUE(transport.GetHostName(name, sizeof(name)));
    EXPECT_LE(strlen(name), 3u);
    CUDPTransportLayer udp;
    EXPECT_EQ(udp.GetCapacity(), 16384u);
    EXPECT_EQ(udp.Port(), 0);
}

TEST(TransportPacket, AppendingStaysBelowTheFullSize)
{
    CTransportPacket packet;
    EXPECT_EQ(packet.Size(), 0u);
    std::vector<u8> bytes = Bytes(511, 0);
    packet.Append(bytes.data(), 500);
    // 500 + 11 = 511 is the most that appending may reach. One more byte would make 512 and trips
    // the assertion, although a received datagram may be 512 bytes long.
    packet.Append(bytes.data(), 11);
    EXPECT_EQ(packet.Size(), 511u);
    EXPECT_DEATH(packet.Append(bytes.data(), 1),
                 test::LiteralRegex("mSize < TRANSPORT_PACKET_SIZE"));
}

// A datagram's size is its sender's choice: one the reader cannot hold is dropped, not copied.
TEST(UDPTransport, ADatagramLargerThanTheReadersBufferIsDroppedAndTheNextTaken)
{
    test::LogCapture log;
    TOpenTransport open;
    RawUdp sender("127.0.0.1");
    std::vector<u8> large = Bytes(8, 1);
    std::vector<u8> fits = Bytes(3, 9);
    sender.SendTo(open.mAddress, large.data(), 8);
    sender.SendTo(open.mAddress, fits.data(), 3);
    // The last byte is a marker: the 3-byte datagram must not touch it, nor may any part of the
    // dropped 8-byte one.
    u8 small[4] = {0, 0, 0, 0x55};
    TNetAddress from = {0, 0};
    // Eight bytes are well within the transport's own limit, so only this reader's four-byte
    // buffer rules the datagram out. The same call then goes on to the next one and does not
    // return 0.
    ASSERT_EQ(open.mTransport.Receive(small, sizeof(small), &from), 3);
    EXPECT_EQ(std::vector<u8>(small, small + 3), fits);
    EXPECT_EQ(small[3], 0x55);
    EXPECT_EQ(from, sender.Address());
    EXPECT_EQ(open.mTransport.NumIncoming(), 0u);
    EXPECT_NE(log.Text().find("Dropped a datagram of 8 bytes: the reader holds 4"),
              std::string::npos);
}

TEST(TransportLayerDeathTest, CallerErrorsAreAssertions)
{
    TOpenTransport open;
    std::vector<u8> bytes = Bytes(TRANSPORT_LAYER_TEMP_BUFFER_SIZE, 0);
    TNetAddress to = open.mAddress;
    // 513 passes the check against the temporary buffer and fails the one against the packet size;
    // 32768 already fails the former. The two messages so pin down which check comes first. Each
    // death runs in a child process, so the transport here stays usable.
    EXPECT_DEATH(open.mTransport.Send(bytes.data(), 513, &to),
                 test::LiteralRegex("size <= static_cast<s32>(TRANSPORT_PACKET_SIZE)"));
    EXPECT_DEATH(
        open.mTransport.Send(bytes.data(), 32768, &to),
        test::LiteralRegex("bufferSize < static_cast<s32>(TRANSPORT_LAYER_TEMP_BUFFER_SIZE)"));
    // The base class does not supply these two operations: a transport that forgets to override
    // them stops at its first use.
    CTransportLayer base;
    EXPECT_DEATH(base.Update(), test::LiteralRegex("Using Update from PROTO class"));
    EXPECT_DEATH(base.Broadcast(bytes.data(), 1),
                 test::LiteralRegex("Trying to broadcast on base class transport layer"));
}
} // namespace
