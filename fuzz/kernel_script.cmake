vandre_fuzz_target(fuzz_script script_fuzz.cpp DEPS kernel platform)
