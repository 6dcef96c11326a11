# The gzip interoperability tests read our streams back through zlib itself.
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE ZLIB::ZLIB)
