vandre_fuzz_target(fuzz_spt spt_fuzz.cpp DEPS platform)
