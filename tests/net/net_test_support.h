// Shared by the network tests: a clock the test moves by hand, a capture of the error log, the
// link box as the UI would show it, a plain UDP socket for crafted datagrams, and a pair of UDP
// transports on two loopback addresses and one port.
#pragma once

#include "net/gmessage.h"
#include "net/udp_transport_layer.h"

#include <memory>
#include <string>
#include <vector>

namespace test
{
// Installs a clock that stands still until Advance; restores the system clock at the end.
class ManualClock
{
public:
    ManualClock();
    ~ManualClock();
    void Advance(u32 milliseconds);
};

// Everything written to the error log while the object lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::string& Text() const;
};

// Records what the channel asks the link box to show.
class LinkBoxRecorder
{
public:
    LinkBoxRecorder();
    ~LinkBoxRecorder();
    bool Shown() const;
    std::string StringId() const;
    s32 SecondsLeft() const;
    int Calls() const;
};

u32 Ip(const char* dotted);

// A non-blocking UDP socket bound to a loopback address, for datagrams no transport would send.
class RawUdp
{
public:
    explicit RawUdp(const char* dotted, u16 port = 0);
    ~RawUdp();
    void SendTo(const TNetAddress& to, const void* data, int size);
    // The next datagram within about two seconds, or an empty result.
    std::vector<u8> ReceiveWithin(TNetAddress* from = nullptr);
    const TNetAddress& Address() const { return mAddress; }

private:
    SOCKET mSocket;
    TNetAddress mAddress;
    WSADATA mData;
};

// Two UDP transports on 127.0.0.1 and 127.0.0.2, bound to one port chosen by the system.
struct TTransportPair
{
    TTransportPair();
    std::unique_ptr<CUDPTransportLayer> mA;
    std::unique_ptr<CUDPTransportLayer> mB;
    TNetAddress mAddressA;
    TNetAddress mAddressB;
};

// A channel datagram: header and payload.
std::vector<u8> ChannelDatagram(u32 type, u32 sender, u32 sequence, const std::string& payload);
TGMessageHeader HeaderOf(const std::vector<u8>& datagram);
} // namespace test
