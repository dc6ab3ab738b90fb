# Battle simulation benchmarks: height queries and ground rays on the largest bundled map; the
# battle model's ticks and path searches there.
vandre_benchmark(battle_map_bench battle_map_bench.cpp DEPS datagen_tools scenery battle gamedata engine kernel platform)
target_compile_definitions(battle_map_bench PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(battle_map_bench data)
vandre_benchmark(battle_model_bench battle_model_bench.cpp DEPS battlesim_runner datagen_tools battle gamedata engine kernel platform)
target_compile_definitions(battle_model_bench PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(battle_model_bench data)
