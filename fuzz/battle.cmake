# The battle simulation's readers: the battle map's files.
vandre_fuzz_target(fuzz_battle_map battle_map_fuzz.cpp DEPS scenery battle gamedata engine kernel platform)
# The headless battle runner's battle scripts, set up and run on the bundled data of this build.
vandre_fuzz_target(fuzz_battle_script battle_script_fuzz.cpp DEPS battlesim_runner battle gamedata
                   engine kernel platform)
target_compile_definitions(fuzz_battle_script PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(fuzz_battle_script data)
# Battle and card scripts run against the battle-script function set on a battle of the bundled
# data.
vandre_fuzz_target(fuzz_mission_script mission_script_fuzz.cpp DEPS battlesim_runner battle
                   gamedata engine kernel platform)
target_compile_definitions(fuzz_mission_script PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(fuzz_mission_script data)
# The lock-step layer's messages from the peer on a running two-player battle of the bundled data.
vandre_fuzz_target(fuzz_lockstep_message lockstep_message_fuzz.cpp DEPS battlesim_runner battle
                   gamedata net engine kernel platform)
target_compile_definitions(fuzz_lockstep_message PRIVATE VANDRE_DATA_DIR="${CMAKE_BINARY_DIR}/data")
add_dependencies(fuzz_lockstep_message data)
