// The movie renderer's frame copies, from 24-bit bottom-up rows into X8R8G8B8 (four pixels a
// step) and A1R5G5B5 texels, at the sizes of a campaign movie and of a full-screen one. A copy
// runs on the media thread under the device lock, so it must stay well inside a frame's time.
#include "engine/texture_movie.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
template <typename TCopy> void CopyFrames(benchmark::State& state, TCopy copy, s32 texelBytes)
{
    const s32 width = s32(state.range(0));
    const s32 height = s32(state.range(1));
    const s32 pitch = (width * 3 + 3) & ~3;
    std::vector<u8> frame(size_t(pitch) * height);
    for (size_t i = 0; i < frame.size(); ++i)
    {
        frame[i] = u8(i * 7);
    }
    std::vector<u8> texture(size_t(width) * height * texelBytes);
    for (auto _ : state)
    {
        copy(frame.data(), pitch, width, height, texture.data(), width * texelBytes);
        benchmark::DoNotOptimize(texture.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void BM_CopyX8R8G8B8(benchmark::State& state)
{
    CopyFrames(state, CopyFrameX8R8G8B8, 4);
}

void BM_CopyA1R5G5B5(benchmark::State& state)
{
    CopyFrames(state, CopyFrameA1R5G5B5, 2);
}

BENCHMARK(BM_CopyX8R8G8B8)->Args({320, 240})->Args({1024, 768})->Args({1021, 767});
BENCHMARK(BM_CopyA1R5G5B5)->Args({320, 240})->Args({1024, 768});
} // namespace
