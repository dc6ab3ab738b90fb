vandre_fuzz_target(fuzz_path_resolver path_resolver_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_movie movie_fuzz.cpp DEPS platform)
vandre_fuzz_target(fuzz_sound_file sound_file_fuzz.cpp DEPS platform)
