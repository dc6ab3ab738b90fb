vandre_fuzz_target(fuzz_pcx pcx_fuzz.cpp DEPS engine kernel platform)
vandre_fuzz_target(fuzz_dds dds_fuzz.cpp DEPS platform)
vandre_fuzz_target(fuzz_tga tga_fuzz.cpp DEPS engine kernel platform)
vandre_fuzz_target(fuzz_dds_texture dds_texture_fuzz.cpp DEPS engine kernel platform)
