# The end-to-end update test builds its content with the real keel-content program.
add_dependencies(${KEEL_TEST_TARGET} keel-content)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_CONTENT_BIN="$<TARGET_FILE:keel-content>")
