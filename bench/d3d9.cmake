# The Direct3D stand-in's overhead on the GL adapter against raw OpenGL (offscreen), with the GL
# calls each makes per draw.
vandre_benchmark(bench_d3d9 d3d9_frame_bench.cpp DEPS platform kernel)
target_sources(bench_d3d9 PRIVATE d3d9_gl_calls.cpp)
