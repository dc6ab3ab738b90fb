// The buffer stores' allocation on the null adapter: vertex ranges taken and given back in a
// store whose free list fragments as a frame's meshes come and go, and index ranges reusing the
// blocks of one store.
#include "bench_device.h"
#include "engine/device.h"
#include "engine/index_buffer_store.h"
#include "engine/vertex_buffer_store.h"
#include "platform/d3d9/d3d9_control.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Sizes of a mixed set of meshes, in vertices.
u32 MeshSize(u32 i)
{
    return 8 + (i * 37) % 500;
}

void BM_VertexRangeChurn(benchmark::State& state)
{
    BenchDevice device;
    const u32 live = static_cast<u32>(state.range(0));
    std::vector<TVertexRange*> ranges;
    for (u32 i = 0; i < live; ++i)
    {
        ranges.push_back(device->AllocVB(FVF, MeshSize(i)));
    }
    u32 next = live;
    for (auto _ : state)
    {
        u32 slot = (next * 7919) % live;
        device->FreeVB(ranges[slot]);
        ranges[slot] = device->AllocVB(FVF, MeshSize(next++));
        benchmark::DoNotOptimize(ranges[slot]);
    }
    state.counters["stores"] = device->mVertexBufferStores.NumElements();
}
BENCHMARK(BM_VertexRangeChurn)->Arg(16)->Arg(256);

void BM_IndexBlockReuse(benchmark::State& state)
{
    BenchDevice device;
    CVIndexBufferStore store(INDEX_FLAG_16BIT, device.operator->(), 1 << 20);
    const u32 live = static_cast<u32>(state.range(0));
    std::vector<TIndexRange*> ranges;
    for (u32 i = 0; i < live; ++i)
    {
        ranges.push_back(store.Alloc(INDEX_FLAG_16BIT, 3 * MeshSize(i)));
    }
    u32 next = 0;
    for (auto _ : state)
    {
        u32 slot = (next * 7919) % live;
        u32 count = ranges[slot]->mCount;
        store.Free(ranges[slot]);
        ranges[slot] = store.Alloc(INDEX_FLAG_16BIT, count);
        benchmark::DoNotOptimize(ranges[slot]);
        ++next;
    }
}
BENCHMARK(BM_IndexBlockReuse)->Arg(16)->Arg(256);
} // namespace
