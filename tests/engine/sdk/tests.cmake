# The clipboard window test pumps SDL's events itself.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE PkgConfig::SDL2)
