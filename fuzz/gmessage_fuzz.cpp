// Fuzzes the peer channel's handling of received datagrams: the input is a series of datagrams,
// each with a length byte, a sender choice (the peer, the peer's address on another port, or a
// stranger), a clock step and the size of the buffer the reads offer, fed through a transport of
// the fuzzer's own between reads and sends of the channel. Nothing a peer sends may end in an
// assertion or a crash, whatever buffer the reader has.
#include "fuzz_support.h"
#include "net/gmessage.h"
#include "platform/win32/time.h"

#include <cstdlib>
#include <cstring>

namespace
{
uint64_t gMicroseconds = 0;
uint64_t FuzzClock()
{
    return gMicroseconds;
}

class CFuzzTransport : public CTransportLayer
{
public:
    void Update() override { mOutgoing.Clear(); }
    void Deliver(const u8* data, u32 size, const TNetAddress& from)
    {
        CTransportPacket packet;
        packet.SetAddress(from);
        packet.SetData(data, size);
        QueueIncoming(packet);
    }
};

void LinkBox(const char*, s32) {}

// The buffer a read offers, from bits 1 to 6 of a byte: the transport's full size, room for the
// longest message, 64 bytes, or a few bytes.
s32 ReaderSize(u8 bits)
{
    switch ((bits >> 1) & 3)
    {
    case 0:
        return TRANSPORT_PACKET_SIZE;
    case 1:
        return GMESSAGE_MAX_MESSAGE_SIZE;
    case 2:
        return 64;
    default:
        return 4 + ((bits >> 3) & 15);
    }
}

const TNetAddress PEER = {0x0200007F, 7562};
const TNetAddress PEER_OTHER_PORT = {0x0200007F, 7563};
const TNetAddress STRANGER = {0x0300007F, 7562};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    SetClockSource(FuzzClock);
    gLinkBoxHook = LinkBox;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gMicroseconds = 1000000;
    CFuzzTransport transport;
    CGMessage channel(&transport);
    channel.Reset(&PEER);
    channel.mOwnAddress = 0x0100007F;
    bool clean = RunFuzzBody(
        [&]()
        {
            u8 buffer[TRANSPORT_PACKET_SIZE];
            TNetAddress from;
            size_t at = 0;
            while (at + 3 <= size)
            {
                // Up to the transport's full size.
                u32 length = data[at] * 2u + (data[at + 1] & 1) + (data[at + 1] >> 7);
                s32 readerSize = ReaderSize(data[at + 1]);
                u8 control = data[at + 2];
                at += 3;
                length = length < size - at ? length : static_cast<u32>(size - at);
                const TNetAddress& sender = (control & 3) == 0   ? STRANGER
                                            : (control & 3) == 1 ? PEER_OTHER_PORT
                                                                 : PEER;
                transport.Deliver(data + at, length, sender);
                at += length;
                gMicroseconds += static_cast<uint64_t>(control >> 2) * 250000;
                if ((control & 0x10) != 0)
                {
                    channel.Send(data + at - length, length < 64 ? static_cast<s32>(length) : 64);
                }
                channel.Receive(buffer, readerSize, (control & 0x20) != 0);
                channel.ReceiveUnsequenced(buffer, readerSize, &from);
            }
            channel.Update();
        });
    // Received datagrams must never reach an assertion.
    if (!clean)
    {
        abort();
    }
    return 0;
}
