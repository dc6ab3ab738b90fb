// Helpers of the network tests.
#include "net_test_support.h"

#include "kernel/report.h"
#include "platform/win32/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace test
{
namespace
{
// Three helpers work by scope: the constructor resets the recorded state and installs a plain
// function as clock source, log writer or link box hook, and the destructor sets that hook back to
// null. The functions have no object to write to, so their state sits in variables of this file,
// and only one helper of a kind should live at a time. RawUdp and TTransportPair use real loopback
// sockets instead, and ChannelDatagram and HeaderOf turn a header into bytes and back.
std::atomic<u64> gManualMicroseconds{0};
uint64_t ManualMicroseconds()
{
    return gManualMicroseconds.load();
}

std::string gLogText;
void CaptureLog(const char* text)
{
    gLogText += text;
}

bool gBoxShown = false;
std::string gBoxStringId;
s32 gBoxSeconds = -1;
int gBoxCalls = 0;
void RecordLinkBox(const char* stringId, s32 secondsLeft)
{
    // Calls that hide the box count too. A null id means hidden and is stored as an empty string.
    ++gBoxCalls;
    gBoxShown = stringId != nullptr;
    gBoxStringId = stringId != nullptr ? stringId : "";
    gBoxSeconds = secondsLeft;
}
} // namespace

ManualClock::ManualClock()
{
    // Set before the clock is installed, so the first reading is already the fixed start of 5
    // seconds, whatever an earlier test left here.
    gManualMicroseconds = 5000000;
    SetClockSource(ManualMicroseconds);
}

ManualClock::~ManualClock()
{
    SetClockSource(nullptr);
}

void ManualClock::Advance(u32 milliseconds)
{
    // Widened before multiplying: in 32 bits the product would wrap from 4294968 ms on.
    // Advance(250) adds 250000.
    gManualMicroseconds += static_cast<u64>(milliseconds) * 1000;
}

LogCapture::LogCapture()
{
    gLogText.clear();
    gErrorLogWriter = CaptureLog;
}

LogCapture::~LogCapture()
{
    gErrorLogWriter = nullptr;
}

const std::string& LogCapture::Text() const
{
    // A reference to the shared text, which the next LogCapture empties; copy it to keep it
    // longer.
    return gLogText;
}

LinkBoxRecorder::LinkBoxRecorder()
{
    gBoxShown = false;
    gBoxStringId.clear();
    gBoxSeconds = -1;
    gBoxCalls = 0;
    gLinkBoxHook = RecordLinkBox;
}

LinkBoxRecorder::~LinkBoxRecorder()
{
    gLinkBoxHook = nullptr;
}

bool LinkBoxRecorder::Shown() const
{
    return gBoxShown;
}

std::string LinkBoxRecorder::StringId() const
{
    return gBoxStringId;
}

s32 LinkBoxRecorder::SecondsLeft() const
{
    return gBoxSeconds;
}

int LinkBoxRecorder::Calls() const
{
    return gBoxCalls;
}

u32 Ip(const char* dotted)
{
    return inet_addr(dotted);
}

RawUdp::RawUdp(const char* dotted, u16 port)
{
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &mData), 0);
    mSocket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = Ip(dotted);
    EXPECT_EQ(bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    int length = sizeof(local);
    // With port 0 the system picks one at bind, so the real port has to be read back for
    // Address().
    getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length);
    mAddress = TNetAddress{local.sin_addr.s_addr, ntohs(local.sin_port)};
    ULONG on = 1;
    // Without this, recvfrom would block and ReceiveWithin could not count its tries.
    ioctlsocket(mSocket, FIONBIO, &on);
}

RawUdp::~RawUdp()
{
    closesocket(mSocket);
    WSACleanup();
}

void RawUdp::SendTo(const TNetAddress& to, const void* data, int size)
{
    // The packet only serves to turn the TNetAddress into the socket address that sendto takes.
    CTransportPacket target;
    target.SetAddress(to);
    EXPECT_EQ(sendto(mSocket, static_cast<const char*>(data), size, 0,
                     reinterpret_cast<const sockaddr*>(&target.mAddress), sizeof(target.mAddress)),
              size);
}

std::vector<u8> RawUdp::ReceiveWithin(TNetAddress* from)
{
    std::vector<u8> buffer(65536);
    for (int i = 0; i < 2000; ++i)
    {
        sockaddr_in sender;
        int length = sizeof(sender);
        int got = recvfrom(mSocket, reinterpret_cast<char*>(buffer.data()),
                           static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&sender),
                           &length);
        // Zero is an arrival as well: an empty datagram returns an empty vector, just like a
        // timeout, but fills in *from.
        if (got >= 0)
        {
            buffer.resize(static_cast<size_t>(got));
            if (from != nullptr)
            {
                *from = TNetAddress{sender.sin_addr.s_addr, ntohs(sender.sin_port)};
            }
            return buffer;
        }
        Sleep(1);
    }
    return {};
}

TTransportPair::TTransportPair()
{
    // The system finds a free port for the first address only. If the second address cannot open
    // the same port, both transports are replaced and another port is tried, up to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        mA = std::make_unique<CUDPTransportLayer>();
        mB = std::make_unique<CUDPTransportLayer>();
        if (!mA->Open(0, Ip("127.0.0.1")))
        {
            continue;
        }
        if (mB->Open(mA->Port(), Ip("127.0.0.2")))
        {
            mAddressA = TNetAddress{Ip("127.0.0.1"), mA->Port()};
            mAddressB = TNetAddress{Ip("127.0.0.2"), mB->Port()};
            return;
        }
    }
    ADD_FAILURE() << "no free port on both loopback addresses";
}

std::vector<u8> ChannelDatagram(u32 type, u32 sender, u32 sequence, const std::string& payload)
{
    TGMessageHeader header = {type, sender, sequence};
    std::vector<u8> bytes(sizeof(header) + payload.size());
    memcpy(bytes.data(), &header, sizeof(header));
    memcpy(bytes.data() + sizeof(header), payload.data(), payload.size());
    return bytes;
}

TGMessageHeader HeaderOf(const std::vector<u8>& datagram)
{
    // A datagram shorter than a header gives all zeros, the same as a header whose fields are all
    // zero.
    TGMessageHeader header = {0, 0, 0};
    if (datagram.size() >= sizeof(header))
    {
        memcpy(&header, datagram.data(), sizeof(header));
    }
    return header;
}
} // namespace test
