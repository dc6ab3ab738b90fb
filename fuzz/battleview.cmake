# The battle view's readers of what the peer sends: the card commands of a two-player battle.
vandre_fuzz_target(fuzz_battle_card_command battle_card_command_fuzz.cpp DEPS rule_tables_fixture
                   battleview campaign scenery ui battle gamedata net engine kernel platform)
