vandre_fuzz_target(fuzz_gmessage gmessage_fuzz.cpp DEPS net kernel platform)
vandre_fuzz_target(fuzz_udp_transport udp_transport_fuzz.cpp DEPS net kernel platform)
