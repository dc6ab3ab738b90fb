# The campaign's readers of outside input: scenario files.
vandre_fuzz_target(fuzz_scenario scenario_fuzz.cpp DEPS rule_tables_fixture campaign battle
                   gamedata engine kernel platform)
