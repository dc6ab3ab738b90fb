# The squad renderer's frame on the GL adapter offscreen: two sides of 20 armed squads of 80 men,
# men drawn per second and our time per man beside the driver's.
vandre_benchmark(bench_engine_squads engine_squads_bench.cpp DEPS engine kernel platform)
target_sources(bench_engine_squads PRIVATE d3d9_gl_calls.cpp)
target_compile_definitions(bench_engine_squads PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(bench_engine_squads data)
# The bundled armed soldier is loaded as the squad tests load him.
target_include_directories(bench_engine_squads PRIVATE ${PROJECT_SOURCE_DIR}/tests)
