# The core library's readers of data that can come from outside.
vandre_fuzz_target(fuzz_parser_file parser_file_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_csv_line csv_line_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_string_file string_file_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_blob blob_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_user_tweaks user_tweaks_fuzz.cpp DEPS kernel platform)
vandre_fuzz_target(fuzz_sound_lists sound_lists_fuzz.cpp DEPS kernel platform)
