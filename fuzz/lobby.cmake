vandre_fuzz_target(fuzz_service_answer service_answer_fuzz.cpp DEPS lobby kernel platform)
vandre_fuzz_target(fuzz_lobby_presence lobby_presence_fuzz.cpp DEPS lobby kernel platform)
vandre_fuzz_target(fuzz_lobby_chat lobby_chat_fuzz.cpp DEPS lobby kernel platform)
vandre_fuzz_target(fuzz_lobby_campaign lobby_campaign_fuzz.cpp DEPS lobby kernel platform)
