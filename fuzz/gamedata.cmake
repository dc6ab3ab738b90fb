# The game data's readers of rule files and armies, and the battle simulation's terrain types.
add_library(rule_tables_fixture STATIC rule_tables_fixture.cpp)
# The addon models are written with the data tools' model writer.
target_link_libraries(rule_tables_fixture PUBLIC fuzz_support gamedata engine kernel platform
                      PRIVATE datagen_tools)
vandre_fuzz_target(fuzz_rule_files rule_files_fuzz.cpp DEPS rule_tables_fixture battle gamedata
                   engine kernel platform)
vandre_fuzz_target(fuzz_army_text army_fuzz.cpp DEPS rule_tables_fixture gamedata engine kernel
                   platform)
vandre_fuzz_target(fuzz_army_record army_record_fuzz.cpp DEPS rule_tables_fixture gamedata engine
                   kernel platform)
vandre_fuzz_target(fuzz_cards cards_fuzz.cpp DEPS rule_tables_fixture gamedata engine kernel
                   platform)
vandre_fuzz_target(fuzz_addon_types addon_types_fuzz.cpp DEPS rule_tables_fixture gamedata engine
                   kernel platform)
