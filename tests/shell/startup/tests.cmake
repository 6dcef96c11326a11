# The end-to-end update test builds its content with the real keel-content program.
add_dependencies(${KEEL_TEST_TARGET} keel-content)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_CONTENT_BIN="$<TARGET_FILE:keel-content>")
# The memory test runs a small update program as a child process and reads its peak resident
# memory; the update benchmark runs the same program (build/<preset>/tests/keel-update-probe).
add_executable(keel-update-probe ${CMAKE_CURRENT_LIST_DIR}/probe/UpdateProbe.cpp)
target_link_libraries(keel-update-probe PRIVATE keel_shell keel_engine keel_options)
add_dependencies(${KEEL_TEST_TARGET} keel-update-probe)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_UPDATE_PROBE_BIN="$<TARGET_FILE:keel-update-probe>")
