vandre_fuzz_target(fuzz_gr2 granny_fuzz.cpp DEPS platform kernel)
