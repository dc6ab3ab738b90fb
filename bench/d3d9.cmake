# The Direct3D stand-in's overhead on the GL adapter (offscreen).
vandre_benchmark(bench_d3d9 d3d9_frame_bench.cpp DEPS platform kernel)
