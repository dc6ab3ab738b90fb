vandre_fuzz_target(fuzz_spt spt_fuzz.cpp DEPS platform)

# The grass layer's reader: a map's grass types file.
vandre_fuzz_target(fuzz_grass_types grass_types_fuzz.cpp DEPS scenery battle gamedata engine kernel platform)
