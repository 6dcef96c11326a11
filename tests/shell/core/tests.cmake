# The memory test reads the shell's outside JSON in a small child program and reads its peak
# resident memory (build/<preset>/tests/keel-shell-json-probe).
add_executable(keel-shell-json-probe ${CMAKE_CURRENT_LIST_DIR}/probe/ShellJsonProbe.cpp)
target_link_libraries(keel-shell-json-probe PRIVATE keel_shell keel_engine keel_options)
target_include_directories(keel-shell-json-probe PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(${KEEL_TEST_TARGET} keel-shell-json-probe)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_SHELL_JSON_PROBE_BIN="$<TARGET_FILE:keel-shell-json-probe>")
