# The keel-serve program is exercised as a child process.
add_dependencies(${KEEL_TEST_TARGET} keel-serve)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_SERVE_PATH="$<TARGET_FILE:keel-serve>")
