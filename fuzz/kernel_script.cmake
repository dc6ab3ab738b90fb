vandre_fuzz_target(fuzz_script script_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_quest_variables quest_variables_fuzz.cpp DEPS kernel platform)
