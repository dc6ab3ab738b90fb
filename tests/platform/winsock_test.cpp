// The Windows Sockets stand-in over real loopback sockets: start-up versions, datagrams with
// their sender, non-blocking receives, oversized datagrams, the send fault seam and the
// address helpers.
#include "platform/win32/time.h"
#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Runs the socket calls against real UDP sockets on the loopback address. The fixture pairs one
// WSAStartup with one WSACleanup around each test, and OpenLoopback and ReceiveWithin give the
// tests sockets on free ports and receives that cannot hang. The tests outside the fixture look at
// start-up itself and at address conversion. Start-up and the fault hooks are process-wide, so a
// test must undo them, or later ones would find sockets usable, or sends failing, when they should
// not.
class WinsockTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &mData), 0); }
    void TearDown() override
    {
        // Done here so that the hook is gone even when a test stops early at a failed assertion.
        SetSendToFault(nullptr);
        WSACleanup();
    }

    // A non-blocking UDP socket bound to the loopback address on a port of the system's choice.
    SOCKET OpenLoopback(sockaddr_in* bound)
    {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        sockaddr_in local;
        // Clearing the address leaves the port at 0, which asks the system for a free one.
        // getsockname then tells which it chose.
        memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr("127.0.0.1");
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
        int length = sizeof(*bound);
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(bound), &length), 0);
        ULONG on = 1;
        EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
        return s;
    }

    // Retries for up to 2000 sleeps of 1 ms, because a datagram may not be there yet when the
    // sender's call returns. Any result other than "would block" ends the wait at once, including
    // other errors, whose code the caller can still read. When time runs out, the result is
    // SOCKET_ERROR.
    int ReceiveWithin(SOCKET s, char* buffer, int size, sockaddr_in* from)
    {
        for (int i = 0; i < 2000; ++i)
        {
            int fromLength = sizeof(*from);
            int got = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(from), &fromLength);
            if (got != SOCKET_ERROR || WSAGetLastError() != WSAEWOULDBLOCK)
            {
                return got;
            }
            Sleep(1);
        }
        return SOCKET_ERROR;
    }

    WSADATA mData;
};

TEST(WinsockStartup, GrantsVersionsFromOneOneToTwoTwo)
{
    struct
    {
        WORD asked;
        int result;
        WORD granted;
    } cases[] = {
        {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
        {MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},
        {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
        {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, MAKEWORD(1, 1)},
    };
    for (const auto& c : cases)
    {
        WSADATA data;
        EXPECT_EQ(WSAStartup(c.asked, &data), c.result);
        // The version is filled in on failure too: a request for 1.0 is refused but reports 1.1,
        // the lowest one on offer. A request for 3.0 succeeds and is lowered to 2.2.
        EXPECT_EQ(data.wVersion, c.granted);
        // A refused start-up does not count, so there is nothing to clean up after it.
        if (c.result == 0)
        {
            EXPECT_EQ(WSACleanup(), 0);
        }
    }
}

TEST(WinsockStartup, SocketsNeedAStartUpAndAFaultFailsIt)
{
    // Holds only while no start-up is open, so it relies on the other tests having cleaned up
    // after theirs.
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    SetStartupFault(WSAENETDOWN);
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), WSAENETDOWN);
    SetStartupFault(0);
    // The failed start-up must not have been counted, so this clean-up has no partner and fails.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST_F(WinsockTest, DatagramArrivesWithItsSender)
{
    sockaddr_in a;
    sockaddr_in b;
    SOCKET sa = OpenLoopback(&a);
    SOCKET sb = OpenLoopback(&b);
    const char message[] = "hello";
    // Sends the five letters without the terminator, which is why the received text is rebuilt
    // with an explicit length.
    ASSERT_EQ(sendto(sa, message, 5, 0, reinterpret_cast<sockaddr*>(&b), sizeof(b)), 5);
    char buffer[64];
    sockaddr_in from;
    ASSERT_EQ(ReceiveWithin(sb, buffer, sizeof(buffer), &from), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(from.sin_port, a.sin_port);
    EXPECT_EQ(from.sin_addr.s_addr, inet_addr("127.0.0.1"));
    closesocket(sa);
    closesocket(sb);
}

TEST_F(WinsockTest, EmptyNonBlockingSocketWouldBlockAndLongDatagramFails)
{
    sockaddr_in a;
    sockaddr_in b;
    SOCKET sa = OpenLoopback(&a);
    SOCKET sb = OpenLoopback(&b);
    char buffer[16];
    int fromLength = sizeof(sockaddr_in);
    sockaddr_in from;
    EXPECT_EQ(
        recvfrom(sb, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    char big[17] = {};
    // One byte more than the 16-byte buffer holds. The short datagram sent next shows that the
    // failed receive still takes the long one off the queue: the second receive gives 3 bytes.
    ASSERT_EQ(sendto(sa, big, sizeof(big), 0, reinterpret_cast<sockaddr*>(&b), sizeof(b)), 17);
    ASSERT_EQ(sendto(sa, big, 3, 0, reinterpret_cast<sockaddr*>(&b), sizeof(b)), 3);
    EXPECT_EQ(ReceiveWithin(sb, buffer, sizeof(buffer), &from), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(ReceiveWithin(sb, buffer, sizeof(buffer), &from), 3);
    closesocket(sa);
    closesocket(sb);
}

int gFaultCalls = 0;
USHORT gFaultPort = 0;
// Send hook that notes the destination port and names the error the send has to fail with.
int RefuseWithFullBuffer(const sockaddr_in* to, int)
{
    ++gFaultCalls;
    gFaultPort = to->sin_port;
    return WSAEWOULDBLOCK;
}

TEST_F(WinsockTest, SendFaultSeesTheDestinationAndFailsTheSend)
{
    sockaddr_in a;
    SOCKET sa = OpenLoopback(&a);
    SetSendToFault(RefuseWithFullBuffer);
    gFaultCalls = 0;
    EXPECT_EQ(sendto(sa, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof(a)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(gFaultCalls, 1);
    EXPECT_EQ(gFaultPort, a.sin_port);
    closesocket(sa);
}

TEST_F(WinsockTest, OptionsAndBadArguments)
{
    sockaddr_in a;
    SOCKET sa = OpenLoopback(&a);
    int on = 1;
    EXPECT_EQ(setsockopt(sa, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&on), sizeof(on)),
              0);
    linger off = {0, 0};
    EXPECT_EQ(setsockopt(sa, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&off), sizeof(off)), 0);
    int error = -1;
    int length = sizeof(error);
    // A socket with no pending error reports 0. The variable starts at -1 so that an untouched
    // value would be noticed.
    EXPECT_EQ(getsockopt(sa, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(setsockopt(sa, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&on), sizeof(on)),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    closesocket(sa);
}

TEST(WinsockAddress, DottedTextBothWays)
{
    struct
    {
        const char* text;
        ULONG address;
    } cases[] = {
        {"127.0.0.1", htonl(0x7F000001u)},
        {"192.168.1.20", htonl(0xC0A80114u)},
        {"1.2.3", INADDR_NONE},
        {"1.2.3.256", INADDR_NONE},
        {"1.2.3.4x", INADDR_NONE},
        {"", INADDR_NONE},
    };
    for (const auto& c : cases)
    {
        // Only four complete parts count. Classic inet_addr versions also take short forms such as
        // "1.2.3", but here that is refused, just like a part above 255 or trailing text.
        EXPECT_EQ(inet_addr(c.text), c.address) << c.text;
    }
    EXPECT_STREQ(inet_ntoa(in_addr{htonl(0xC0A80114u)}), "192.168.1.20");
    // Network order puts the high byte first, so on a little-endian machine the two bytes change
    // places.
    EXPECT_EQ(htons(0x1D8A), 0x8A1D);
}

TEST(WinsockAddress, OwnHostNameGivesInterfaceAddresses)
{
    char name[256];
    ASSERT_EQ(gethostname(name, sizeof(name)), 0);
    ASSERT_NE(name[0], 0);
    hostent* own = gethostbyname(name);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->h_addrtype, AF_INET);
    EXPECT_EQ(own->h_length, 4);
    ASSERT_NE(own->h_addr_list[0], nullptr);
    // Loopback addresses come only after every other address.
    bool seenLoopback = false;
    // The list ends with a null entry. Each entry points to four raw address bytes, which are
    // copied out instead of being read through a cast pointer.
    for (char** entry = own->h_addr_list; *entry != nullptr; ++entry)
    {
        in_addr address;
        memcpy(&address, *entry, 4);
        bool loopback = (ntohl(address.s_addr) >> 24) == 127;
        // Fails when an ordinary address follows a loopback one, which is any address whose first
        // byte is 127.
        EXPECT_FALSE(seenLoopback && !loopback);
        seenLoopback = seenLoopback || loopback;
    }

    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    in_addr first;
    memcpy(&first, local->h_addr_list[0], 4);
    EXPECT_EQ(ntohl(first.s_addr) >> 24, 127u);
    // The .invalid ending is reserved and never resolves, so this lookup fails on any network.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}
} // namespace
