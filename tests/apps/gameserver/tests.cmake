# The sample game server's session, run in-process.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE keel_gameserver_core nlohmann_json::nlohmann_json)
