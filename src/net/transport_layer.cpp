// The base transport: Windows Sockets start-up and clean-up, the packet lists, Receive and Send
// over the virtual Update, and the socket helpers the UDP transport shares.
#include "net/transport_layer.h"

#include "kernel/report.h"

#include <cstring>

namespace
{
// Provides the protocol-independent half of a datagram transport: Winsock's lifetime, one socket
// and two bounded packet queues. Send and Receive only touch the queues and leave the actual
// transfer to the virtual Update, which a derived class must override, as it must Open. Winsock
// has to be running before a socket is opened, and the socket is closed before Winsock is shut
// down.
constexpr WORD WINSOCK_VERSION_WANTED = MAKEWORD(1, 1);
constexpr u32 HOST_NAME_BUFFER_SIZE = 512;
} // namespace

CTransportLayer::CTransportLayer() : mSocket(INVALID_SOCKET), mWinsockOk(0), mHeadSendAttempts(0)
{
    WSADATA data;
    memset(&data, 0, sizeof(data));
    int result = WSAStartup(WINSOCK_VERSION_WANTED, &data);
    DebugPrint("WinSock V%d.%d", data.wVersion & 0xFF, data.wVersion >> 8);
    if (result == 0 && data.wVersion == WINSOCK_VERSION_WANTED)
    {
        mWinsockOk = 1;
        DebugPrint("WinSock Running");
    }
    else if (result == 0)
    {
        // A successful WSAStartup needs its own WSACleanup even when the version is not the wanted
        // one; mWinsockOk stays 0, so the destructor does not call it a second time.
        WSACleanup();
    }
}

CTransportLayer::~CTransportLayer()
{
    if (mWinsockOk)
    {
        if (mSocket != INVALID_SOCKET)
        {
            closesocket(mSocket);
            mSocket = INVALID_SOCKET;
        }
        WSACleanup();
        mWinsockOk = 0;
    }
    ClearOutgoing();
    ClearIncoming();
}

void CTransportLayer::Update()
{
    VASSERT(FALSE && "Using Update from PROTO class");
}

s32 CTransportLayer::Receive(u8* buffer, s32 bufferSize, TNetAddress* from)
{
    // Update runs first, so a datagram that has just arrived can be returned by this same call.
    Update();
    return mIncoming.TakeOldest(buffer, bufferSize, from);
}

void CTransportLayer::Send(const u8* data, s32 size, const TNetAddress* to)
{
    // The datagram joins the end of the queue, behind any still waiting, and Update then gets a
    // chance to send it. The address must not be null.
    QueueDatagram(data, size, to->mIp, to->mPort);
    Update();
}

void CTransportLayer::Broadcast(const u8*, s32)
{
    FatalError("Trying to broadcast on base class transport layer");
}

bool CTransportLayer::IsConnected()
{
    return true;
}

void CTransportLayer::Idle() {}

void CTransportLayer::Close()
{
    // The test makes a second call harmless; the queues and Winsock itself are left as they are.
    if (mSocket != INVALID_SOCKET)
    {
        closesocket(mSocket);
        mSocket = INVALID_SOCKET;
    }
}

void CTransportLayer::ClearIncoming()
{
    mIncoming.Clear();
}

void CTransportLayer::ClearOutgoing()
{
    mOutgoing.Clear();
    // The count belongs to the packet at the head, so it must not carry over to the next one
    // queued.
    mHeadSendAttempts = 0;
}

void CTransportLayer::ClearSocketError(SOCKET s)
{
    int error = 0;
    int length = sizeof(error);
    // Reading SO_ERROR also resets the socket's pending error, so the value itself is not needed.
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    error = 0;
    setsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<const char*>(&error), sizeof(error));
}

// Stops at the first option that fails and leaves the socket open, so closing it is up to the
// caller.
bool CTransportLayer::SetOptions()
{
    int size = TRANSPORT_SOCKET_BUFFER_SIZE;
    if (setsockopt(mSocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                   sizeof(size)) == SOCKET_ERROR)
    {
        return false;
    }
    if (setsockopt(mSocket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size),
                   sizeof(size)) == SOCKET_ERROR)
    {
        return false;
    }
    // Any nonzero value switches blocking off, so socket calls return at once instead of holding
    // up the frame.
    ULONG nonBlocking = 1;
    return ioctlsocket(mSocket, FIONBIO, &nonBlocking) != SOCKET_ERROR;
}

u32 CTransportLayer::GetCapacity()
{
    return 0;
}

bool CTransportLayer::Open(u16, u32)
{
    return false;
}

bool CTransportLayer::GetHostName(char* destination, u32 destinationSize)
{
    char name[HOST_NAME_BUFFER_SIZE];
    if (destinationSize == 0 || gethostname(name, sizeof(name)) == SOCKET_ERROR)
    {
        return false;
    }
    // A name that was cut to fit may come back without its terminator, and strnlen below could
    // then read past the array.
    name[sizeof(name) - 1] = 0;
    // One byte is kept for the terminator: a destination of 8 bytes receives "worksta" from
    // "workstation". Size 0 was refused above, so the subtraction cannot wrap.
    size_t length = strnlen(name, destinationSize - 1);
    memcpy(destination, name, length);
    destination[length] = 0;
    return true;
}

void CTransportLayer::QueueOutgoing(const CTransportPacket& packet)
{
    // Datagrams may be lost on the way anyway; a queue that cannot drain loses the newest.
    if (mOutgoing.Count() < MAX_OUTGOING_PACKETS)
    {
        mOutgoing.Append(packet);
    }
}

bool CTransportLayer::QueueIncoming(const CTransportPacket& packet)
{
    if (mIncoming.Count() >= MAX_INCOMING_PACKETS)
    {
        // The newest packet is the one refused, and the result tells the caller that it was not
        // stored.
        return false;
    }
    mIncoming.Append(packet);
    return true;
}

void CTransportLayer::QueueDatagram(const u8* data, s32 size, u32 ip, u16 port)
{
    s32 bufferSize = size;
    VASSERT(bufferSize < static_cast<s32>(TRANSPORT_LAYER_TEMP_BUFFER_SIZE));
    // A negative size would turn into a huge unsigned one in the cast below; an empty datagram is
    // allowed.
    VASSERT(size <= static_cast<s32>(TRANSPORT_PACKET_SIZE) && size >= 0);
    CTransportPacket packet;
    packet.SetAddress(TNetAddress{ip, port});
    packet.SetData(data, static_cast<u32>(size));
    QueueOutgoing(packet);
}
