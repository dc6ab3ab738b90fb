// The UDP transport: one non-blocking datagram socket on one port. Open binds it (to every
// address when none is given, which broadcasts need on Linux), Update drains the socket into the
// incoming list and hands the outgoing list to the socket, and Broadcast sends to every machine
// on the local network on the transport's own port.
#pragma once

#include "net/transport_layer.h"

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
