# The install tests install this build into a temporary prefix and build a consumer and a game's
# module against it, with the compiler and sanitizers of this build (an instrumented library
# needs them at link time).
add_dependencies(${KEEL_TEST_TARGET} keel-player keel-content keel-serve keel-gameserver keel-kcp-sample
                 keel-module-images logic-sample logic-sample-images keel_java_player)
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
# A game team's first day (TeamModule.*) builds a module and runs the player four times: labelled
# so it can be run alone (ctest -L team-module) and given room on a slow machine.
set(_keel_team_labels ${CMAKE_CURRENT_BINARY_DIR}/${KEEL_TEST_TARGET}_labels.cmake)
file(WRITE ${_keel_team_labels}
     "foreach(t IN LISTS ${KEEL_TEST_TARGET}_TESTS)\n"
     "  if(t MATCHES \"^TeamModule\\\\.\")\n"
     "    set_tests_properties(\"\${t}\" PROPERTIES LABELS team-module TIMEOUT 900)\n"
     "  endif()\n"
     "endforeach()\n")
cmake_language(EVAL CODE
  "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES [[${_keel_team_labels}]])")
