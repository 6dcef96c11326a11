# The session tests talk to the listener through a raw UDP socket as well; the sample program's
# test runs it against the sample game server's echo, both in-process.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE keel_asio keel_kcp_sample_core keel_gameserver_core)
