# Campaign benchmarks: what the campaign map asks of the main campaign every frame, and its load.
vandre_benchmark(campaign_bench campaign_bench.cpp DEPS campaign ui battle gamedata engine kernel
                 platform)
target_compile_definitions(campaign_bench PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(campaign_bench data)
