vandre_fuzz_target(fuzz_ase ase_fuzz.cpp DEPS engine kernel platform)
