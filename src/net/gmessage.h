// CGMessage: the reliable, ordered message channel to the one peer of a two-player game, laid
// over the UDP transport. There is one instance, gGMessage, while the lobby has the network
// open (null otherwise; every caller tests it).
//
// Every channel datagram opens with a 12-byte little-endian header {packet type, the sender's
// own address as it announces it, sequence number}. A message goes out as a data packet with
// the next send number (from 1) and stays on the pending list until the peer acknowledges that
// number; Update repeats every pending packet each 1000 ms, the repeats paced (below). The
// receiver acknowledges every data packet it holds or has already delivered and delivers in
// number order: a packet that comes early waits on the received list, one that comes twice is
// delivered once. A quit packet ends the link the same reliable way. When 1000 ms pass without
// sending, a keep-alive goes out, so the peer always hears something; after 10 s without a datagram
// from the peer the link box counts down, and after 60 s the peer is given up. Datagrams of other
// types (lobby presence and chat, the lock-step layer's timing samples) go to the unsequenced
// queue, unordered.
//
// The channel trusts only what it can check: a datagram belongs to the peer when it comes from
// the peer's own address and port (the address announced in the header is not proof of
// anything). A data, quit or acknowledgement packet shorter than its header is dropped, and so
// is any datagram too short to carry a type; a data packet longer than a header and the longest
// message is dropped unacknowledged. A message longer than the buffer a reader offers is taken
// off with a warning, so it can neither end the program nor hold up the messages after it. Early
// packets are kept only within MAX_STORED_PACKETS numbers of the next one to deliver (about a
// second of a battle's heaviest traffic, so that a lost packet's repeat arrives before the window
// is full), and not acknowledged beyond it, so the peer repeats them once there is room; the
// unsequenced queue keeps the newest MAX_UNSEQUENCED_PACKETS datagrams. An acknowledgement
// counts only for a number that is pending; any other changes nothing.
//
// A flood of datagrams, valid-looking or not, cannot hold up a frame: the Updates of one drain
// period (GMESSAGE_DRAIN_PERIOD_MS, less than a frame) take at most GMESSAGE_MAX_DRAIN_DATAGRAMS
// datagrams from the transport together, and stop taking them once they have spent
// GMESSAGE_MAX_DRAIN_US at it. The rest waits in the transport and the socket for the next
// frame. The budget is shared by the Updates that Receive, ReceiveUnsequenced and
// Send run, so a reader that empties a queue in a loop ends its loop too. The heaviest traffic a
// battle makes is a small part of the budget.
//
// Repeats are paced, so that packets sent together (or all made due at once by a long load) are
// not repeated in one burst that overflows the peer's socket and keeps them together ever after:
// an Update may repeat as many due packets, lowest numbers first, as a repeat of every pending
// packet once per GMESSAGE_RESEND_MS allows for the time since the last Update. What is not
// used is kept, up to GMESSAGE_RESEND_SLICE_MS worth (and always at least one packet), so a
// single packet is still repeated on time however rarely Update runs, and no pass sends more
// than a tenth of the pending list at once. A due packet not repeated yet goes on a later frame.
//
// The link box (the screen "DISCONNECT" with its text "DISCONNECTTEXT") belongs to the UI, which
// installs gLinkBoxHook; the channel calls it on every Update with what the box must show.
#pragma once

#include "kernel/kernel_array.h"
#include "kernel/types.h"
#include "kernel/wide_string.h"
#include "net/transport_layer.h"

#include <bit>
#include <cstddef>

constexpr u32 GMESSAGE_PACKET_DATA = 0x677E55A6u;
constexpr u32 GMESSAGE_PACKET_QUIT = 0x677EE717u;
constexpr u32 GMESSAGE_PACKET_ACK = 0x6AC14001u;
constexpr u32 GMESSAGE_PACKET_KEEPALIVE = 0x6AC14EA7u;

constexpr u32 GMESSAGE_HEADER_SIZE = 12;
// Header and message stay below TRANSPORT_PACKET_SIZE.
constexpr u32 GMESSAGE_MAX_MESSAGE_SIZE = TRANSPORT_PACKET_SIZE - 1 - GMESSAGE_HEADER_SIZE;

constexpr u32 GMESSAGE_RESEND_MS = 1000;
constexpr u32 GMESSAGE_RESEND_SLICE_MS = 100;
constexpr u32 GMESSAGE_KEEPALIVE_MS = 1000;
constexpr u32 GMESSAGE_WAITING_MS = 10000;
constexpr u32 GMESSAGE_DISCONNECT_MS = 60000;

constexpr u32 GMESSAGE_DRAIN_PERIOD_MS = 10;
constexpr u32 GMESSAGE_MAX_DRAIN_DATAGRAMS = 512;
constexpr u32 GMESSAGE_MAX_DRAIN_US = 4000;

constexpr u32 MAX_STORED_PACKETS = 2048;
constexpr u32 MAX_UNSEQUENCED_PACKETS = 256;

// The header of every channel datagram, as it travels.
struct TGMessageHeader
{
    u32 mType;
    u32 mSender; // the sender's IPv4 address in network byte order, as it announces it
    u32 mSequence;
};
static_assert(std::endian::native == std::endian::little, "wire records are little-endian");
static_assert(sizeof(TGMessageHeader) == GMESSAGE_HEADER_SIZE, "the channel header is 12 bytes");
static_assert(offsetof(TGMessageHeader, mSender) == 4, "sender address at byte 4");
static_assert(offsetof(TGMessageHeader, mSequence) == 8, "sequence number at byte 8");

// A data or quit packet sent and not yet acknowledged.
struct TPendingPacket
{
    CTransportPacket mPacket;
    u32 mSendTick;
};

// Shows the link box with the text of a string id, followed by the seconds left when
// secondsLeft is 0 or more; a null string id hides the box.
typedef void (*TLinkBoxHook)(const char* stringId, s32 secondsLeft);
extern TLinkBoxHook gLinkBoxHook;

// The link box text: the string, and after a blank line the seconds left when there are any.
void FormatLinkBoxText(const char16_t* text, s32 secondsLeft, CWideString* out);

class CGMessage
{
public:
    explicit CGMessage(CTransportLayer* transport);
    CGMessage(const CGMessage&) = delete;
    CGMessage& operator=(const CGMessage&) = delete;
    ~CGMessage();

    // Starts over with a peer, or with none (which also drops what the transport still has to
    // send).
    void Reset(const TNetAddress* peer = nullptr);
    // The per-frame pump: keep-alive, receive and acknowledge, repeat, link box.
    void Update();
    // Sends a message of at most GMESSAGE_MAX_MESSAGE_SIZE bytes; nothing without a live peer.
    void Send(const void* data, s32 size);
    void SendQuit();
    // The next message in order (its size), 0 when it has not arrived; a peek leaves it queued.
    s32 Receive(void* buffer, s32 bufferSize, bool peek);
    // The oldest datagram of another type, whole, with its sender; 0 when there is none.
    s32 ReceiveUnsequenced(void* buffer, s32 bufferSize, TNetAddress* from);

    bool HasPeer() const { return mPeer.mIp != 0; }
    u32 NumPending() const { return mPending.NumElements(); }

    u32 mLastReceiveTick;
    u32 mLastSendTick;
    u32 mNextSendNumber;
    u32 mNextExpectedNumber;
    KernelArray<CTransportPacket> mBuffer;
    KernelArray<TPendingPacket> mPending;
    CPacketList mUnsequenced;
    CTransportLayer* mTransport;
    TNetAddress mPeer;
    u32 mOwnAddress;
    u8 mDisconnected;
    u8 mPeerLeft;
    // Repeats the pacing allows, in packet-milliseconds (GMESSAGE_RESEND_MS buys one repeat),
    // and the tick it was last topped up at.
    u64 mResendCredit;
    u32 mResendTick;
    // The drain period: its start on the microsecond clock, the datagrams taken in it and the
    // time spent taking them.
    u64 mDrainPeriodStart;
    u32 mDrainCount;
    u64 mDrainSpentUs;

private:
    bool IsLive() const { return HasPeer() && !mDisconnected && !mPeerLeft; }
    void SendHeader(u32 type, u32 sequence, u32 now);
    void SendSequenced(u32 type, const void* data, s32 size);
    void Drain(u32 now);
    void HandleDatagram(const CTransportPacket& packet, u32 now);
    void StoreData(const CTransportPacket& packet, u32 sequence, u32 now);
    void RemovePending(u32 sequence);
    void QueueUnsequenced(const CTransportPacket& packet);
    void TopUpResendCredit(u32 now);
    void Resend(u32 now);
    void ShowLinkState(u32 now);
};

extern CGMessage* gGMessage;
