# Golden images live beside the tests; KEEL_BLESS=1 rewrites them (scripts/bless-golden).
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
