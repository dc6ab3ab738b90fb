# The game data's readers of rule files, and the battle simulation's terrain types file.
vandre_fuzz_target(fuzz_rule_files rule_files_fuzz.cpp DEPS battle gamedata engine kernel platform)
