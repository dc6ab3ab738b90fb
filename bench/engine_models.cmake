# Granny model benchmarks: posing and skinning the generated soldier of the data folder.
vandre_benchmark(bench_granny_squad granny_squad_bench.cpp DEPS engine kernel platform)
target_compile_definitions(bench_granny_squad PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(bench_granny_squad data)
vandre_benchmark(bench_granny_frame granny_frame_bench.cpp DEPS engine kernel platform)
target_compile_definitions(bench_granny_frame PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(bench_granny_frame data)
