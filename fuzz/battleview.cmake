# The battle view's readers of outside input: the card commands the peer sends in a two-player
# battle, replay files and camera paths.
vandre_fuzz_target(fuzz_battle_card_command battle_card_command_fuzz.cpp DEPS rule_tables_fixture
                   battleview campaign scenery ui battle gamedata net engine kernel platform)
vandre_fuzz_target(fuzz_battle_replay battle_replay_fuzz.cpp DEPS battleview campaign scenery ui
                   battle gamedata net engine kernel platform)
vandre_fuzz_target(fuzz_camera_path camera_path_fuzz.cpp DEPS battleview campaign scenery ui battle
                   gamedata net engine kernel platform)
