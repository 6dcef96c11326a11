# The documentation tests read the source tree's pages and scripts.
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
