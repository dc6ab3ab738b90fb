# The battle simulation's readers: the battle map's files.
vandre_fuzz_target(fuzz_battle_map battle_map_fuzz.cpp DEPS scenery battle gamedata engine kernel platform)
