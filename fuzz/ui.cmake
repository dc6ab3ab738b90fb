# The UI framework's readers of files that can come from outside.
vandre_fuzz_target(fuzz_ui_file ui_file_fuzz.cpp DEPS ui engine kernel platform datagen_tools)
vandre_fuzz_target(fuzz_chat_message chat_message_fuzz.cpp DEPS ui engine kernel platform datagen_tools)
vandre_fuzz_target(fuzz_font_table font_table_fuzz.cpp DEPS ui engine kernel platform)
vandre_fuzz_target(fuzz_ui_defaults ui_defaults_fuzz.cpp DEPS ui engine kernel platform datagen_tools)
