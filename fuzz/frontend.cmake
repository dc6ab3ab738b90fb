# The front end's readers of outside input: the campaign messages of a two-player campaign.
vandre_fuzz_target(fuzz_campaign_sync campaign_sync_fuzz.cpp DEPS frontend battleview campaign net
                   scenery ui battle gamedata engine kernel platform datagen_tools)
