// Fuzzes the UDP transport's receive path over a real loopback socket: the input is split into
// datagrams (each led by a two-byte length, so that sizes around and above 512 occur), sent to
// an open transport and read back with Receive. Whatever arrives must be read whole or dropped.
#include "fuzz_support.h"
#include "net/udp_transport_layer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
CUDPTransportLayer* gTransport = nullptr;
SOCKET gSender = INVALID_SOCKET;
sockaddr_in gTarget;

void OpenSockets()
{
    gTransport = new CUDPTransportLayer();
    if (!gTransport->Open(0, inet_addr("127.0.0.1")))
    {
        abort();
    }
    gSender = socket(AF_INET, SOCK_DGRAM, 0);
    memset(&gTarget, 0, sizeof(gTarget));
    gTarget.sin_family = AF_INET;
    gTarget.sin_port = htons(gTransport->Port());
    gTarget.sin_addr.s_addr = inet_addr("127.0.0.1");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitFuzzing();
    OpenSockets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    int sent = 0;
    while (at + 2 <= size && sent < 32)
    {
        size_t length = (data[at] | (data[at + 1] << 8)) % 1100;
        at += 2;
        length = length < size - at ? length : size - at;
        sendto(gSender, reinterpret_cast<const char*>(data + at), static_cast<int>(length), 0,
               reinterpret_cast<const sockaddr*>(&gTarget), sizeof(gTarget));
        at += length;
        ++sent;
    }
    std::vector<u8> buffer(TRANSPORT_PACKET_SIZE);
    TNetAddress from;
    bool clean = RunFuzzBody(
        [&]()
        {
            for (int i = 0; i < 64; ++i)
            {
                s32 got = gTransport->Receive(buffer.data(), TRANSPORT_PACKET_SIZE, &from);
                if (got < 0 || got > static_cast<s32>(TRANSPORT_PACKET_SIZE))
                {
                    abort();
                }
            }
        });
    // Received datagrams must never reach an assertion.
    if (!clean)
    {
        abort();
    }
    return 0;
}
