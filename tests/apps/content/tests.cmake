# The content tests run the real keel-content program (and load the sample logic module into it).
add_dependencies(${KEEL_TEST_TARGET} keel-content logic-sample)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_CONTENT_BIN="$<TARGET_FILE:keel-content>"
                                                       KEEL_LOGIC_MODULE="$<TARGET_FILE:logic-sample>"
                                                       KEEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
