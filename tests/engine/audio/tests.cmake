# The audio tests encode their clips with the decoder's own library, and pack clips with the real
# keel-content program.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE PkgConfig::SNDFILE)
add_dependencies(${KEEL_TEST_TARGET} keel-content)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE KEEL_CONTENT_BIN="$<TARGET_FILE:keel-content>")
