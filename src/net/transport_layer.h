// The transport: single datagrams between this machine and others on one UDP port. The base
// class holds the socket, the Windows Sockets start-up and two packet lists, incoming (received,
// not yet taken by Receive) and outgoing (queued, not yet handed to the socket); the UDP
// transport derives from it and does the socket work in Update. Receive, Send and Broadcast run
// Update first or at once, so a datagram normally leaves inside the Send call. Everything runs
// on the main thread and nothing waits for the network.
//
// Both lists are bounded: a receive pass stops when MAX_INCOMING_PACKETS are waiting (the rest
// stays in the socket buffer), and Send drops a datagram when MAX_OUTGOING_PACKETS are already
// queued. A datagram the socket refuses for a full buffer is tried again on later Updates, at
// most MAX_SEND_ATTEMPTS times; one the network refuses outright is dropped so that it does not
// hold up the datagrams behind it. With no socket open queued datagrams are dropped.
#pragma once

#include "kernel/types.h"
#include "net/transport_packet.h"

constexpr u32 TRANSPORT_LAYER_TEMP_BUFFER_SIZE = 32768;
// The socket's receive and send buffers hold a full window of the peer channel (its stored
// packets and a second of repeats) and more; the system may grant less.
constexpr int TRANSPORT_SOCKET_BUFFER_SIZE = 1048576;
constexpr u32 MAX_INCOMING_PACKETS = 1024;
constexpr u32 MAX_OUTGOING_PACKETS = 256;
constexpr u32 MAX_SEND_ATTEMPTS = 8;

class CTransportLayer
{
public:
    CTransportLayer();
    CTransportLayer(const CTransportLayer&) = delete;
    CTransportLayer& operator=(const CTransportLayer&) = delete;
    virtual ~CTransportLayer();

    virtual void Update();
    // The oldest received datagram into the buffer, its sender into the address; 0 when none.
    virtual s32 Receive(u8* buffer, s32 bufferSize, TNetAddress* from);
    virtual void Send(const u8* data, s32 size, const TNetAddress* to);
    virtual void Broadcast(const u8* data, s32 size);
    virtual bool IsConnected();
    virtual void Idle();
    virtual void Close();
    virtual void ClearIncoming();
    virtual void ClearOutgoing();
    virtual void ClearSocketError(SOCKET s);
    virtual bool SetOptions();
    virtual u32 GetCapacity();
    // Port in host order (0 lets the system choose), address in network order (0 = any).
    virtual bool Open(u16 port, u32 address);
    virtual bool GetHostName(char* destination, u32 destinationSize);

    bool WinsockOk() const { return mWinsockOk != 0; }
    bool IsOpen() const { return mSocket != INVALID_SOCKET; }
    u32 NumIncoming() const { return mIncoming.Count(); }
    u32 NumOutgoing() const { return mOutgoing.Count(); }

protected:
    // Appends to the outgoing list unless it is full.
    void QueueOutgoing(const CTransportPacket& packet);
    // Appends to the incoming list unless it is full; false when it is full.
    bool QueueIncoming(const CTransportPacket& packet);
    // Queues {AF_INET, port, ip, size, data} for sending; the size must fit one packet.
    void QueueDatagram(const u8* data, s32 size, u32 ip, u16 port);

    SOCKET mSocket;
    u8 mWinsockOk;
    CPacketList mIncoming;
    CPacketList mOutgoing;
    // Failed attempts at sending the head of the outgoing list.
    u32 mHeadSendAttempts;
};
