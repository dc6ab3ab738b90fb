# Render engine benchmarks: copying movie frames into their texture.
vandre_benchmark(bench_engine_movie engine_movie_bench.cpp DEPS engine kernel platform)
