// Socket set-up, the receive and send passes, and broadcast.
#include "net/udp_transport_layer.h"

#include "kernel/report.h"

#include <cstring>

namespace
{
constexpr u32 UDP_TRANSPORT_CAPACITY = 16384;

// The one receive buffer of the program, used only inside a receive pass.
u8 gTransportTempBuffer[TRANSPORT_LAYER_TEMP_BUFFER_SIZE];

// A full socket buffer clears by itself; other refusals will not.
bool IsTransientSendError(int error)
{
    // SendPass keeps the head of the list for another try on these two errors and drops it on
    // other ones.
    return error == WSAEWOULDBLOCK || error == WSAENOBUFS;
}
} // namespace

CUDPTransportLayer::CUDPTransportLayer() : mPort(0) {}

CUDPTransportLayer::~CUDPTransportLayer() = default;

bool CUDPTransportLayer::Open(u16 port, u32 address)
{
    if (!mWinsockOk)
    {
        LogWarning("Attempting to Open UDP socket when winsock init failed");
        return false;
    }
    // mSocket is overwritten next, so a socket from an earlier Open has to be closed first or its
    // handle would be lost.
    Close();
    mSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (mSocket == INVALID_SOCKET)
    {
        DebugPrint("Failed to create UDP socket");
        return false;
    }
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address != 0 ? address : INADDR_ANY;
    if (bind(mSocket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == SOCKET_ERROR)
    {
        DebugPrint("Failed to bind socket to address");
        Close();
        return false;
    }
    linger lingering = {0, 0};
    setsockopt(mSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lingering),
               sizeof(lingering));
    int on = 1;
    // Without this option the system refuses a send to the broadcast address, and SendPass would
    // drop the datagram as a lasting failure.
    setsockopt(mSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
    CTransportLayer::SetOptions();

    // Port 0 lets the system choose; broadcasts then go to the port it chose.
    int length = sizeof(local);
    getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length);
    mPort = ntohs(local.sin_port);
    return true;
}

void CUDPTransportLayer::Update()
{
    ReceivePass();
    SendPass();
}

void CUDPTransportLayer::ReceivePass()
{
    // The two limits count different things: reads includes datagrams dropped below, the list only
    // those kept. With 1000 packets already waiting, 24 more end the pass, however few reads that
    // took.
    for (u32 reads = 0; reads < MAX_DATAGRAMS_PER_PASS && mIncoming.Count() < MAX_INCOMING_PACKETS;
         ++reads)
    {
        sockaddr_in from;
        memset(&from, 0, sizeof(from));
        int fromLength = sizeof(from);
        int received = recvfrom(mSocket, reinterpret_cast<char*>(gTransportTempBuffer),
                                sizeof(gTransportTempBuffer), 0, reinterpret_cast<sockaddr*>(&from),
                                &fromLength);
        // On a non-blocking socket "nothing waiting" also arrives as an error, so this is the
        // ordinary end of a pass. With no socket open the first read fails and ends here too.
        if (received == SOCKET_ERROR)
        {
            WSAGetLastError();
            ClearSocketError(mSocket);
            return;
        }
        // A datagram of 512 bytes is kept and one of 513 dropped, which keeps SetData within its
        // assertion. A dropped one still uses up a read.
        if (received == 0 || received > static_cast<int>(TRANSPORT_PACKET_SIZE))
        {
            continue;
        }
        CTransportPacket packet;
        packet.mAddress = from;
        packet.SetData(gTransportTempBuffer, static_cast<u32>(received));
        QueueIncoming(packet);
    }
}

void CUDPTransportLayer::SendPass()
{
    if (mSocket == INVALID_SOCKET)
    {
        ClearOutgoing();
        return;
    }
    // The head stays in the list until its send is settled, so a datagram that must wait keeps its
    // place and the order holds.
    while (CTransportPacket* head = mOutgoing.Head())
    {
        int sent = sendto(
            mSocket, reinterpret_cast<const char*>(head->mData), static_cast<int>(head->mSize), 0,
            reinterpret_cast<const sockaddr*>(&head->mAddress), sizeof(head->mAddress));
        // The order of the tests matters: the counter rises only after a transient refusal.
        // Refusals one to seven leave the datagram for a later pass; the eighth makes the counter
        // 8, fails the comparison and falls through to the drop below.
        if (sent == SOCKET_ERROR && IsTransientSendError(WSAGetLastError()) &&
            ++mHeadSendAttempts < MAX_SEND_ATTEMPTS)
        {
            return;
        }
        CTransportPacket done;
        mOutgoing.PopFront(&done);
        // The count belongs to the datagram just removed; the next head starts with all its
        // attempts.
        mHeadSendAttempts = 0;
    }
}

void CUDPTransportLayer::Broadcast(const u8* data, s32 size)
{
    QueueDatagram(data, size, htonl(INADDR_BROADCAST), mPort);
    // Sends at once instead of at the next frame's Update, and also runs a receive pass, so the
    // incoming list can grow during a broadcast.
    Update();
}

u32 CUDPTransportLayer::GetCapacity()
{
    return UDP_TRANSPORT_CAPACITY;
}
