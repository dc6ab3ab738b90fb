# A battle forest of 5,000 trees on the GL adapter offscreen at 1024 x 768: cull time a frame,
# draw calls a frame and frames a second.
vandre_benchmark(bench_scenery_forest scenery_forest_bench.cpp DEPS scenery battle engine kernel platform)
target_compile_definitions(bench_scenery_forest PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(bench_scenery_forest data)
# The forest is made and its camera set as the forest tests do.
target_include_directories(bench_scenery_forest PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The grass and rain of a bundled map in a battle frame on the GL adapter offscreen at
# 1024 x 768: our processor time a frame in their calls, frames a second; the grass build.
vandre_benchmark(bench_scenery_layers scenery_layers_bench.cpp DEPS scenery battle engine kernel platform)
target_compile_definitions(bench_scenery_layers PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(bench_scenery_layers data)
