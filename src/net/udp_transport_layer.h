// The UDP transport: one non-blocking datagram socket on one port. Open binds it (to every
// address when none is given, which broadcasts need on Linux), Update drains the socket into the
// incoming list and hands the outgoing list to the socket, and Broadcast sends to every machine
// on the local network on the transport's own port.
//
// A receive pass reads until nothing is waiting: an empty datagram, or one larger than a packet,
// is dropped and the pass goes on, so that no stranger's datagram can end it early and starve
// the peer's traffic. It reads at most MAX_DATAGRAMS_PER_PASS datagrams, so a flood cannot keep
// the main thread in the pass either; what is left waits in the socket for the next one.
#pragma once

#include "net/transport_layer.h"

constexpr u32 MAX_DATAGRAMS_PER_PASS = 4 * MAX_INCOMING_PACKETS;

class CUDPTransportLayer : public CTransportLayer
{
public:
    CUDPTransportLayer();
    ~CUDPTransportLayer() override;

    void Update() override;
    void Broadcast(const u8* data, s32 size) override;
    u32 GetCapacity() override;
    bool Open(u16 port, u32 address) override;

    // The local port in host order; 0 until Open succeeds.
    u16 Port() const { return mPort; }

private:
    void ReceivePass();
    void SendPass();

    u16 mPort;
};
