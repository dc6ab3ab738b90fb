# Render engine benchmarks: allocation in the vertex- and index-buffer stores.
vandre_benchmark(bench_engine_stores engine_stores_bench.cpp DEPS engine kernel platform)
