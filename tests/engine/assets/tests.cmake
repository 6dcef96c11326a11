# The memory test reads outside JSON in a small child program and reads its peak resident memory
# (build/<preset>/tests/keel-json-probe).
add_executable(keel-json-probe ${CMAKE_CURRENT_LIST_DIR}/probe/JsonProbe.cpp)
target_link_libraries(keel-json-probe PRIVATE keel_engine keel_options)
target_include_directories(keel-json-probe PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(${KEEL_TEST_TARGET} keel-json-probe)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_JSON_PROBE_BIN="$<TARGET_FILE:keel-json-probe>")
