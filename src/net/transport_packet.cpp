// Packets and packet lists.
#include "net/transport_packet.h"

#include "kernel/report.h"

#include <cstring>

namespace
{
// Kept apart so that the failed assertion names the size the packet would reach.
void CheckAppendedSize(u64 mSize)
{
    // The limit itself is refused: 500 bytes held and 11 more make 511 and pass, while 12 more
    // make 512 and fail the assertion.
    VASSERT(mSize < TRANSPORT_PACKET_SIZE);
}
} // namespace

CTransportPacket::CTransportPacket() : mSize(0)
{
    // Clears the padding bytes of the address as well. mData stays unset, so only its first mSize
    // bytes mean anything.
    memset(&mAddress, 0, sizeof(mAddress));
}

void CTransportPacket::Append(const void* bytes, u32 count)
{
    // The sum is made in 64 bits because in 32 bits a huge count could wrap to a small size and
    // pass: 2 + 0xFFFFFFFF would give 1.
    CheckAppendedSize(static_cast<u64>(mSize) + count);
    memcpy(mData + mSize, bytes, count);
    mSize += count;
}

void CTransportPacket::SetData(const void* bytes, u32 count)
{
    VASSERT(count <= TRANSPORT_PACKET_SIZE);
    memcpy(mData, bytes, count);
    mSize = count;
}

void CTransportPacket::SetAddress(const TNetAddress& address)
{
    memset(&mAddress, 0, sizeof(mAddress));
    mAddress.sin_family = AF_INET;
    // Only the port changes byte order; the IP is held in network order on both sides.
    mAddress.sin_port = htons(address.mPort);
    mAddress.sin_addr.s_addr = address.mIp;
}

TNetAddress CTransportPacket::Address() const
{
    return TNetAddress{mAddress.sin_addr.s_addr, ntohs(mAddress.sin_port)};
}

void CPacketList::Append(const CTransportPacket& packet)
{
    TPacketNode* node = new TPacketNode{packet, nullptr};
    if (mTail != nullptr)
    {
        mTail->mNext = node;
    }
    else
    {
        mHead = node;
    }
    mTail = node;
    ++mCount;
}

void CPacketList::PushFront(const CTransportPacket& packet)
{
    mHead = new TPacketNode{packet, mHead};
    if (mTail == nullptr)
    {
        mTail = mHead;
    }
    ++mCount;
}

bool CPacketList::PopFront(CTransportPacket* packet)
{
    if (mHead == nullptr)
    {
        return false;
    }
    TPacketNode* node = mHead;
    *packet = node->mPacket;
    mHead = node->mNext;
    if (mHead == nullptr)
    {
        // Without this the tail would still point at the node freed below, and the next Append
        // would write through it.
        mTail = nullptr;
    }
    --mCount;
    delete node;
    return true;
}

s32 CPacketList::TakeOldest(void* buffer, s32 bufferSize, TNetAddress* from)
{
    CTransportPacket packet;
    while (PopFront(&packet))
    {
        s32 packetLength = static_cast<s32>(packet.Size());
        if (packetLength > bufferSize)
        {
            LogWarning("Dropped a datagram of %d bytes: the reader holds %d", packetLength,
                       bufferSize);
            continue;
        }
        memcpy(buffer, packet.mData, packet.Size());
        *from = packet.Address();
        // A stored packet of size 0 would look like an empty list to the caller; ReceivePass drops
        // empty datagrams before they are queued.
        return packetLength;
    }
    return 0;
}

void CPacketList::Clear()
{
    while (mHead != nullptr)
    {
        TPacketNode* next = mHead->mNext;
        delete mHead;
        mHead = next;
    }
    mTail = nullptr;
    mCount = 0;
}
