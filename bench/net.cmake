# Network benchmarks.
vandre_benchmark(bench_gmessage gmessage_bench.cpp DEPS net kernel platform)
