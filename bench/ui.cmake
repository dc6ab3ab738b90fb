# UI framework benchmarks: a frame of a screen full of controls with text.
vandre_benchmark(bench_ui ui_frame_bench.cpp DEPS ui engine kernel platform datagen_tools)
