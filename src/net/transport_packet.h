// One datagram as the transport keeps it (its peer address, its size and up to 512 bytes), the
// address form every caller uses, and the packet list that holds datagrams waiting to be read
// or sent. A packet is copied whole by value; a list owns its nodes.
#pragma once

#include "kernel/types.h"
#include "platform/winsock/winsock.h"

constexpr u32 TRANSPORT_PACKET_SIZE = 512;

// An IPv4 address in network byte order (0 is "no address") and a port in host byte order.
struct TNetAddress
{
    u32 mIp;
    u16 mPort;
};

inline bool operator==(const TNetAddress& a, const TNetAddress& b)
{
    return a.mIp == b.mIp && a.mPort == b.mPort;
}

class CTransportPacket
{
public:
    CTransportPacket();

    // Appends bytes; the packet must stay below TRANSPORT_PACKET_SIZE, so a packet built this
    // way holds at most 511 bytes.
    void Append(const void* bytes, u32 count);
    // Replaces the whole contents (up to TRANSPORT_PACKET_SIZE bytes).
    void SetData(const void* bytes, u32 count);

    void SetAddress(const TNetAddress& address);
    TNetAddress Address() const;
    u32 Size() const { return mSize; }

    // Destination of an outgoing packet, sender of an incoming one.
    sockaddr_in mAddress;
    u32 mSize;
    u8 mData[TRANSPORT_PACKET_SIZE];
};

// Singly linked list of packets, oldest first. The tail and the count are kept so that
// appending and bounding the list cost nothing per packet.
class CPacketList
{
public:
    CPacketList() = default;
    CPacketList(const CPacketList&) = delete;
    CPacketList& operator=(const CPacketList&) = delete;
    ~CPacketList() { Clear(); }

    void Append(const CTransportPacket& packet);
    void PushFront(const CTransportPacket& packet);
    // Copies the oldest packet out and frees its node; false when the list is empty.
    bool PopFront(CTransportPacket* packet);
    // Copies the oldest packet's bytes into the buffer and its sender into the address, and
    // frees it; returns its size, 0 when the list is empty. A packet larger than the buffer
    // (its size is the sender's choice) is dropped with a warning and the next one taken.
    s32 TakeOldest(void* buffer, s32 bufferSize, TNetAddress* from);
    void Clear();

    CTransportPacket* Head() { return mHead != nullptr ? &mHead->mPacket : nullptr; }
    bool IsEmpty() const { return mHead == nullptr; }
    u32 Count() const { return mCount; }

private:
    struct TPacketNode
    {
        CTransportPacket mPacket;
        TPacketNode* mNext;
    };

    TPacketNode* mHead = nullptr;
    TPacketNode* mTail = nullptr;
    u32 mCount = 0;
};
