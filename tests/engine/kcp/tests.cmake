# The session tests talk to the listener through a raw UDP socket as well.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE keel_asio)
