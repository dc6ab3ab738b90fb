# The campaign's readers of outside input: scenario files, quest files with their variables, and
# campaign saves.
vandre_fuzz_target(fuzz_scenario scenario_fuzz.cpp DEPS rule_tables_fixture campaign ui battle
                   gamedata engine kernel platform)
vandre_fuzz_target(fuzz_quest_files quest_files_fuzz.cpp DEPS campaign ui battle gamedata engine
                   kernel platform)
vandre_fuzz_target(fuzz_campaign_save campaign_save_fuzz.cpp DEPS rule_tables_fixture campaign ui
                   battle gamedata engine kernel platform datagen_tools)
