# Render engine benchmarks: the particle pools' per-frame update and fill.
vandre_benchmark(bench_engine_particles engine_particles_bench.cpp DEPS engine kernel platform)
