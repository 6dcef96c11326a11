# Every library the project builds against, found once here (Debian packages; scripts/setup
# installs them).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
# libzip's own CMake package insists on its command-line tools; pkg-config needs only the library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Binary patches between bundle versions (zstd's patch-from mode).
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
find_package(CLI11 REQUIRED)

# Header-only libraries without a CMake package of their own.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(keel_asio INTERFACE)
target_include_directories(keel_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(keel_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(keel_asio INTERFACE Threads::Threads)

# Debian's cpp-httplib is a compiled library; its header must see the library's own feature macros.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(keel_httplib INTERFACE)
target_link_libraries(keel_httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)

# The JVM and javac for the Java bridge's JNI backend.
include(KeelJava)

if(KEEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KEEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
