# The application shell's readers of outside input: the launcher's news page and the player's
# options file.
vandre_fuzz_target(fuzz_slim_page slim_page_fuzz.cpp DEPS app engine kernel platform)
vandre_fuzz_target(fuzz_options options_fuzz.cpp DEPS app engine kernel platform)
