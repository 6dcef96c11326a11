# The gzip interoperability tests read our streams back through zlib itself.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE ZLIB::ZLIB)
# The network tests talk to the sample game server, run in-process.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE keel_gameserver_core)
