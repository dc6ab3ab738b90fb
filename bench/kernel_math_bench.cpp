// The table-driven trigonometry and square root against the C library, over a spread of
// angles and values like those of a battle's per-man loops.
#include "kernel/fast_math.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Puts each kernel function and its C library counterpart through the same summing loop, so the
// paired timings can be compared directly. The 4096 inputs built here rise in even steps from -20
// to about 36.1, and Run builds them before its timed loop starts.
std::vector<float> Inputs()
{
    std::vector<float> values(4096);
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<float>(i) * 0.0137f - 20.0f;
    }
    return values;
}

template <typename TFunction> void Run(benchmark::State& state, TFunction function)
{
    std::vector<float> values = Inputs();
    for (auto _ : state)
    {
        float sum = 0;
        for (float value : values)
        {
            sum += function(value);
        }
        // Without this use of the sum the compiler could drop the whole inner loop as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_FastSin(benchmark::State& state)
{
    Run(state, FastSin);
}
void BM_StdSin(benchmark::State& state)
{
    Run(state, [](float x) { return std::sin(x); });
}
void BM_FastSqrt(benchmark::State& state)
{
    Run(state, FastSqrt);
}
void BM_StdSqrt(benchmark::State& state)
{
    // The first 1460 inputs are negative; fabs keeps std::sqrt from returning NaN, which would
    // turn the whole sum into NaN.
    Run(state, [](float x) { return std::sqrt(std::fabs(x)); });
}
void BM_FastATan2(benchmark::State& state)
{
    Run(state, [](float x) { return FastATan2(x, 3.0f); });
}
void BM_StdATan2(benchmark::State& state)
{
    Run(state, [](float x) { return std::atan2(x, 3.0f); });
}
} // namespace

BENCHMARK(BM_FastSin);
BENCHMARK(BM_StdSin);
BENCHMARK(BM_FastSqrt);
BENCHMARK(BM_StdSqrt);
BENCHMARK(BM_FastATan2);
BENCHMARK(BM_StdATan2);
