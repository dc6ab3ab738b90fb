# Core library benchmarks.
vandre_benchmark(kernel_math_bench kernel_math_bench.cpp DEPS kernel)
