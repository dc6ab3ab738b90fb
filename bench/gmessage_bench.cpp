// The peer channel's per-frame pump: idle with a peer, and with a full window of messages
// waiting for acknowledgement (each Update walks the pending list).
#include "net/gmessage.h"
#include "platform/win32/time.h"

#include <benchmark/benchmark.h>

namespace
{
// A transport that accepts everything and delivers nothing.
class CSilentTransport : public CTransportLayer
{
public:
    void Update() override { mOutgoing.Clear(); }
};

void BM_ChannelUpdateIdle(benchmark::State& state)
{
    CSilentTransport transport;
    CGMessage channel(&transport);
    TNetAddress peer = {0x0200007F, 7562};
    channel.Reset(&peer);
    for (int i = 0; i < state.range(0); ++i)
    {
        channel.Send("message", 7);
    }
    for (auto _ : state)
    {
        channel.Update();
        channel.mLastReceiveTick = GetTickCount();
    }
}
BENCHMARK(BM_ChannelUpdateIdle)->Arg(0)->Arg(64)->Arg(256);
} // namespace
