# The install test installs this build into a temporary prefix and builds a consumer against it,
# with the compiler and sanitizers of this build (an instrumented library needs them at link time).
add_dependencies(${KEEL_TEST_TARGET} keel-player keel-content keel-serve keel-gameserver logic-sample
                 logic-sample-images)
set(_keel_consumer_flags "")
if(KEEL_SANITIZE)
  string(REPLACE "," ";" _keel_install_sanitizers "${KEEL_SANITIZE}")
  foreach(s IN LISTS _keel_install_sanitizers)
    string(APPEND _keel_consumer_flags " -fsanitize=${s}")
  endforeach()
endif()
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE
  KEEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
  KEEL_CMAKE="${CMAKE_COMMAND}"
  KEEL_CXX_COMPILER="${CMAKE_CXX_COMPILER}"
  KEEL_CONSUMER_FLAGS="${_keel_consumer_flags}"
  KEEL_CONSUMER_SOURCE="${CMAKE_CURRENT_LIST_DIR}/consumer"
  KEEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
