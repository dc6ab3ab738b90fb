# The battle display on the GL adapter offscreen at 1024 x 768: a frame of two sides of 20 squads
# of 80 men (frames a second, our processor time a frame beside the driver's) and a battle's load.
vandre_benchmark(bench_battleview battleview_bench.cpp DEPS battleview campaign scenery ui battle
                 gamedata net engine kernel platform)
target_sources(bench_battleview PRIVATE d3d9_gl_calls.cpp)
target_compile_definitions(bench_battleview PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(bench_battleview data)
