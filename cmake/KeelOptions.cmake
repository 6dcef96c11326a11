# Compiler warnings, sanitizers and the compiler cache, applied to every target of the project.
find_program(KEEL_CCACHE ccache)
if(KEEL_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KEEL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KEEL_CCACHE})
endif()

add_library(keel_options INTERFACE)
target_compile_options(keel_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                              -Wold-style-cast -Woverloaded-virtual)
# GCC 12 reports impossible overlaps in std::string concatenation at -O3 (-Wrestrict false
# positives inside libstdc++), so that one warning is off for GCC.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(keel_options INTERFACE -Wno-restrict)
endif()
if(KEEL_WARNINGS_AS_ERRORS)
  target_compile_options(keel_options INTERFACE -Werror)
endif()

if(KEEL_SANITIZE)
  string(REPLACE "," ";" _keel_sanitizers "${KEEL_SANITIZE}")
  set(_keel_flags "")
  foreach(s IN LISTS _keel_sanitizers)
    list(APPEND _keel_flags "-fsanitize=${s}")
  endforeach()
  list(APPEND _keel_flags -fno-omit-frame-pointer)
  if("undefined" IN_LIST _keel_sanitizers)
    list(APPEND _keel_flags -fno-sanitize-recover=undefined)
  endif()
  # Clang 14 cannot assemble coroutines built with both the function-type check of
  # -fsanitize=undefined and libFuzzer's inline 8-bit coverage counters ("Cannot represent a
  # difference across sections"). That one check is left out of fuzz builds only.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "undefined" IN_LIST _keel_sanitizers
     AND "fuzzer-no-link" IN_LIST _keel_sanitizers)
    list(APPEND _keel_flags -fno-sanitize=function)
  endif()
  add_compile_options(${_keel_flags})
  add_link_options(${_keel_flags})
endif()

# Contract checks at the engine's entry points (engine/core/Assert.h: a dead Ref dereferenced
# aborts naming its type). On by default where the suite runs (the sanitizer presets) and in
# Debug builds, off in release builds. keel_engine passes the value on to everything that links
# it, the installed package included, so one program is built with one value.
if(KEEL_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_keel_asserts_default ON)
else()
  set(_keel_asserts_default OFF)
endif()
option(KEEL_ASSERTS "Check the engine's contracts at their entry points" ${_keel_asserts_default})
