// The peer channel: sending with repeats, in-order delivery, acknowledgements, keep-alives and
// the link watch.
#include "net/gmessage.h"

#include "kernel/report.h"
#include "platform/win32/time.h"

#include <algorithm>
#include <cstring>

// Carries messages between two players over a lossy datagram transport, with Update as the pump
// that sending and receiving both run. An outgoing message gets a number and stays in mPending
// until HandleDatagram sees its acknowledgement; incoming datagrams are sorted into mBuffer for
// Receive or mUnsequenced for ReceiveUnsequenced. mPeer, mDisconnected and mPeerLeft together
// decide whether the link is live. Reset must name a peer before the first Send, and it is also
// what clears both flags after a link has ended.
CGMessage* gGMessage = nullptr;
TLinkBoxHook gLinkBoxHook = nullptr;

namespace
{
constexpr s32 NO_COUNTDOWN = -1;

// Milliseconds since a stored tick; a tick in the future means the counter wrapped.
bool Elapsed(u32 now, u32 since, u32 milliseconds)
{
    return now < since || now - since >= milliseconds;
}

// The header of a packet; bytes past a short packet's end read as 0.
TGMessageHeader ReadHeader(const CTransportPacket& packet)
{
    TGMessageHeader header = {0, 0, 0};
    memcpy(&header, packet.mData, packet.Size() < sizeof(header) ? packet.Size() : sizeof(header));
    return header;
}

// The types the channel handles itself; every other type is a plain datagram.
bool IsChannelType(u32 type)
{
    return type == GMESSAGE_PACKET_DATA || type == GMESSAGE_PACKET_QUIT ||
           type == GMESSAGE_PACKET_ACK;
}

// The performance counter in microseconds.
u64 Microseconds()
{
    LARGE_INTEGER count{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    const u64 perSecond = frequency.QuadPart > 0 ? u64(frequency.QuadPart) : 1;
    // Whole seconds and the remainder are converted apart, because the count times 1000000 could
    // overflow 64 bits. At 10 MHz a count of 25000005 gives 2 * 1000000 + 500000 = 2500000.
    return u64(count.QuadPart) / perSecond * 1000000 +
           u64(count.QuadPart) % perSecond * 1000000 / perSecond;
}

void ShowLinkBox(const char* stringId, s32 secondsLeft)
{
    if (gLinkBoxHook != nullptr)
    {
        gLinkBoxHook(stringId, secondsLeft);
    }
}
} // namespace

void FormatLinkBoxText(const char16_t* text, s32 secondsLeft, CWideString* out)
{
    if (secondsLeft >= 0)
    {
        out->Format(u"%s\n\n%d", text, secondsLeft);
    }
    else
    {
        out->Set(text);
    }
}

// mLastSendTick starts at 0, so the first Update with a peer normally sends a keep-alive at once
// instead of a second later.
CGMessage::CGMessage(CTransportLayer* transport)
    : mLastReceiveTick(GetTickCount()), mLastSendTick(0), mNextSendNumber(1),
      mNextExpectedNumber(1), mBuffer(0, KERNEL_ARRAY_DEFAULT_STEP),
      mPending(0, KERNEL_ARRAY_DEFAULT_STEP), mTransport(transport), mPeer{0, 0}, mOwnAddress(0),
      mDisconnected(0), mPeerLeft(0), mResendCredit(0), mResendTick(GetTickCount()),
      mDrainPeriodStart(Microseconds()), mDrainCount(0), mDrainSpentUs(0)
{
}

CGMessage::~CGMessage() = default;

void CGMessage::Reset(const TNetAddress* peer)
{
    mBuffer.mArrayCount = 0;
    mPending.mArrayCount = 0;
    mUnsequenced.Clear();
    mNextSendNumber = 1;
    mNextExpectedNumber = 1;
    mDisconnected = 0;
    mPeerLeft = 0;
    // The silence of a new peer is counted from here; with the old tick kept, the next Update
    // could give the peer up at once.
    mLastReceiveTick = GetTickCount();
    mResendCredit = 0;
    mResendTick = mLastReceiveTick;
    if (peer != nullptr)
    {
        mPeer = *peer;
    }
    else
    {
        mPeer = TNetAddress{0, 0};
        mTransport->ClearOutgoing();
    }
}

void CGMessage::Update()
{
    u32 now = GetTickCount();
    if (HasPeer() && Elapsed(now, mLastSendTick, GMESSAGE_KEEPALIVE_MS))
    {
        SendHeader(GMESSAGE_PACKET_KEEPALIVE, 0, now);
    }
    // Draining comes before Resend so that packets acknowledged by waiting datagrams are not
    // repeated, and before ShowLinkState so that those datagrams end the silence before it is
    // measured, for instance after a long load.
    Drain(now);
    Resend(now);
    ShowLinkState(now);
}

void CGMessage::Send(const void* data, s32 size)
{
    SendSequenced(GMESSAGE_PACKET_DATA, data, size);
}

void CGMessage::SendQuit()
{
    SendSequenced(GMESSAGE_PACKET_QUIT, nullptr, 0);
}

s32 CGMessage::Receive(void* buffer, s32 bufferSize, bool peek)
{
    Update();
    if (!IsLive())
    {
        return 0;
    }
    auto next = [this]() -> s32
    {
        for (u32 i = 0; i < mBuffer.NumElements(); ++i)
        {
            // The list is in order of arrival, not of number, so it is searched for the one number
            // that may be delivered next.
            if (ReadHeader(mBuffer[i]).mSequence == mNextExpectedNumber)
            {
                return static_cast<s32>(i);
            }
        }
        return -1;
    };
    // A second round happens only after an oversized message was dropped; a peek drops such a
    // message too.
    for (s32 i = next(); i >= 0; i = next())
    {
        CTransportPacket& packet = mBuffer[static_cast<u32>(i)];
        // Cannot wrap below zero: HandleDatagram lets no data packet shorter than its header
        // through to mBuffer.
        s32 length = static_cast<s32>(packet.Size() - GMESSAGE_HEADER_SIZE);
        if (length > bufferSize)
        {
            // Acknowledged already, so it is never repeated: taking it off keeps the rest coming.
            LogWarning("Dropped message %u of %d bytes from the peer: the reader holds %d",
                       mNextExpectedNumber, length, bufferSize);
            mBuffer.RemoveAt(static_cast<u32>(i));
            ++mNextExpectedNumber;
            continue;
        }
        // The copy must come before RemoveAt, since packet refers to an element of mBuffer.
        memcpy(buffer, packet.mData + GMESSAGE_HEADER_SIZE, static_cast<size_t>(length));
        if (!peek)
        {
            mBuffer.RemoveAt(static_cast<u32>(i));
            ++mNextExpectedNumber;
        }
        return length;
    }
    return 0;
}

s32 CGMessage::ReceiveUnsequenced(void* buffer, s32 bufferSize, TNetAddress* from)
{
    Update();
    return mUnsequenced.TakeOldest(buffer, bufferSize, from);
}

void CGMessage::SendHeader(u32 type, u32 sequence, u32 now)
{
    TGMessageHeader header = {type, mOwnAddress, sequence};
    mTransport->Send(reinterpret_cast<const u8*>(&header), sizeof(header), &mPeer);
    // Acknowledgements count as sending too, so a steady flow of them holds the next keep-alive
    // back.
    mLastSendTick = now;
}

void CGMessage::SendSequenced(u32 type, const void* data, s32 size)
{
    if (!IsLive())
    {
        // Nothing is sent on a dead link, but the pump still runs, so the link box stays up to
        // date for a caller that only sends.
        Update();
        return;
    }
    VASSERT(size >= 0);
    u32 now = GetTickCount();
    TPendingPacket pending;
    TGMessageHeader header = {type, mOwnAddress, mNextSendNumber};
    pending.mPacket.Append(&header, sizeof(header));
    if (size > 0)
    {
        pending.mPacket.Append(data, static_cast<u32>(size));
    }
    pending.mPacket.SetAddress(mPeer);
    pending.mSendTick = now;
    ++mNextSendNumber;
    mTransport->Send(pending.mPacket.mData, static_cast<s32>(pending.mPacket.Size()), &mPeer);
    // Listed before Update runs: its Drain may already take the acknowledgement, and RemovePending
    // must find the packet by then.
    mPending.Add(pending);
    mLastSendTick = now;
    Update();
}

void CGMessage::Drain(u32 now)
{
    const u64 start = Microseconds();
    // A clock that went back starts a period as well.
    if (start < mDrainPeriodStart || start - mDrainPeriodStart >= GMESSAGE_DRAIN_PERIOD_MS * 1000)
    {
        mDrainPeriodStart = start;
        mDrainCount = 0;
        mDrainSpentUs = 0;
    }
    CTransportPacket packet;
    TNetAddress from;
    u64 spent = 0;
    // mDrainSpentUs holds what earlier Updates of the period used and spent what this one has used
    // so far. After an Update that took 3000 us, the others in the same 10 ms share the remaining
    // 1000 us.
    while (mDrainCount < GMESSAGE_MAX_DRAIN_DATAGRAMS &&
           mDrainSpentUs + spent < GMESSAGE_MAX_DRAIN_US)
    {
        s32 length = mTransport->Receive(packet.mData, TRANSPORT_PACKET_SIZE, &from);
        if (length > 0)
        {
            ++mDrainCount;
            packet.mSize = static_cast<u32>(length);
            packet.SetAddress(from);
            HandleDatagram(packet, now);
            // Offers the rest of the time slice to other ready threads; the time this takes is
            // measured below and counts against the budget.
            Sleep(0);
        }
        const u64 at = Microseconds();
        // A clock that went back would make the difference wrap, so the whole budget is charged
        // instead and the loop ends.
        spent = at >= start ? at - start : GMESSAGE_MAX_DRAIN_US;
        if (length <= 0)
        {
            break;
        }
    }
    mDrainSpentUs += spent;
}

void CGMessage::HandleDatagram(const CTransportPacket& packet, u32 now)
{
    if (packet.Size() < sizeof(u32))
    {
        return;
    }
    TGMessageHeader header = ReadHeader(packet);
    // Only the types that use the sequence number need a full header; other datagrams may be as
    // short as their 4-byte type.
    if (IsChannelType(header.mType) && packet.Size() < GMESSAGE_HEADER_SIZE)
    {
        return;
    }
    bool fromPeer = HasPeer() && packet.Address() == mPeer;
    // Once the link has ended, late datagrams no longer refresh the tick.
    if (fromPeer && !mDisconnected && !mPeerLeft)
    {
        mLastReceiveTick = now;
    }
    // A repeated quit still gets through, because our acknowledgement may have been lost and the
    // peer repeats the quit until one arrives.
    if (mPeerLeft && header.mType != GMESSAGE_PACKET_QUIT)
    {
        return;
    }
    switch (header.mType)
    {
    case GMESSAGE_PACKET_DATA:
        if (fromPeer)
        {
            StoreData(packet, header.mSequence, now);
        }
        return;
    case GMESSAGE_PACKET_ACK:
        if (fromPeer)
        {
            RemovePending(header.mSequence);
        }
        return;
    case GMESSAGE_PACKET_QUIT:
        if (fromPeer)
        {
            mPeerLeft = 1;
            mPending.mArrayCount = 0;
            SendHeader(GMESSAGE_PACKET_ACK, header.mSequence, now);
        }
        return;
    default:
        // Needs no known peer, so datagrams from strangers land here as well, and so do the peer's
        // keep-alives.
        QueueUnsequenced(packet);
        return;
    }
}

void CGMessage::StoreData(const CTransportPacket& packet, u32 sequence, u32 now)
{
    // No message of ours is that long, so the packet is neither kept nor acknowledged.
    if (packet.Size() > GMESSAGE_HEADER_SIZE + GMESSAGE_MAX_MESSAGE_SIZE)
    {
        return;
    }
    if (sequence >= mNextExpectedNumber)
    {
        // Beyond the window the packet is neither kept nor acknowledged: the peer repeats it.
        if (sequence - mNextExpectedNumber >= MAX_STORED_PACKETS)
        {
            return;
        }
        bool stored = false;
        for (u32 i = 0; i < mBuffer.NumElements() && !stored; ++i)
        {
            stored = ReadHeader(mBuffer[i]).mSequence == sequence;
        }
        if (!stored)
        {
            mBuffer.Add(packet);
        }
    }
    // Also reached for duplicates and for numbers already delivered: the peer repeats those
    // because an earlier acknowledgement was lost, and would go on without a new one.
    SendHeader(GMESSAGE_PACKET_ACK, sequence, now);
}

void CGMessage::RemovePending(u32 sequence)
{
    for (u32 i = 0; i < mPending.NumElements(); ++i)
    {
        if (ReadHeader(mPending[i].mPacket).mSequence == sequence)
        {
            mPending.RemoveAt(i);
            return;
        }
    }
}

void CGMessage::QueueUnsequenced(const CTransportPacket& packet)
{
    // Nobody may be draining the queue (the campaign map), and only the newest datagrams matter.
    if (mUnsequenced.Count() >= MAX_UNSEQUENCED_PACKETS)
    {
        CTransportPacket oldest;
        mUnsequenced.PopFront(&oldest);
    }
    mUnsequenced.Append(packet);
}

void CGMessage::TopUpResendCredit(u32 now)
{
    // A tick in the future means the counter wrapped: count a whole period.
    const u64 elapsed = now >= mResendTick ? now - mResendTick : GMESSAGE_RESEND_MS;
    mResendTick = now;
    const u64 pending = mPending.NumElements();
    // With 50 packets pending, 16 ms add 800 credit and the limit is 5000, so even a 3 second
    // pause allows five repeats at once. With 3 pending the slice gives only 300, and the floor of
    // 1000 is what lets a single repeat be paid for.
    const u64 limit = std::max<u64>(GMESSAGE_RESEND_MS, pending * GMESSAGE_RESEND_SLICE_MS);
    mResendCredit = std::min(limit, mResendCredit + pending * elapsed);
}

void CGMessage::Resend(u32 now)
{
    TopUpResendCredit(now);
    for (u32 i = 0; i < mPending.NumElements() && mResendCredit >= GMESSAGE_RESEND_MS; ++i)
    {
        TPendingPacket& pending = mPending[i];
        if (Elapsed(now, pending.mSendTick, GMESSAGE_RESEND_MS))
        {
            mResendCredit -= GMESSAGE_RESEND_MS;
            mTransport->Send(pending.mPacket.mData, static_cast<s32>(pending.mPacket.Size()),
                             &mPeer);
            // The new tick makes this packet wait a full period again, so credit in the next
            // passes goes to the due packets that were not reached.
            pending.mSendTick = now;
            mLastSendTick = now;
        }
    }
}

void CGMessage::ShowLinkState(u32 now)
{
    if (mPeerLeft)
    {
        ShowLinkBox("IDS_MP_PEERLEFT", NO_COUNTDOWN);
        return;
    }
    if (mDisconnected)
    {
        ShowLinkBox("IDS_MP_DISCONNECTED", NO_COUNTDOWN);
        return;
    }
    if (HasPeer())
    {
        // After a counter wrap the silence is measured afresh; the subtraction below would
        // otherwise give a huge value and end a working link.
        if (now < mLastReceiveTick)
        {
            mLastReceiveTick = now;
        }
        u32 silence = now - mLastReceiveTick;
        if (silence > GMESSAGE_DISCONNECT_MS)
        {
            mDisconnected = 1;
            // The packets will not be acknowledged any more, and leaving them listed would have
            // Resend repeat them for as long as Update runs.
            mPending.mArrayCount = 0;
            ShowLinkBox("IDS_MP_DISCONNECTED", NO_COUNTDOWN);
            return;
        }
        if (silence > GMESSAGE_WAITING_MS)
        {
            // Whole seconds, rounded down: a silence of 10001 ms shows 49, and 60000 ms shows 0
            // just before the peer is given up.
            ShowLinkBox("IDS_MP_WAITING",
                        static_cast<s32>((GMESSAGE_DISCONNECT_MS - silence) / 1000));
            return;
        }
    }
    // Reached without a peer or with a recently heard one; the null id takes down a box left from
    // an earlier Update.
    ShowLinkBox(nullptr, NO_COUNTDOWN);
}
