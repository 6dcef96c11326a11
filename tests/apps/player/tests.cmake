# The player tests load the real sample logic module and run the real programs.
add_dependencies(${KEEL_TEST_TARGET} logic-sample logic-sample-images keel-player keel-content keel-serve keel-gameserver)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE
  KEEL_LOGIC_MODULE="$<TARGET_FILE:logic-sample>"
  KEEL_LOGIC_IMAGES_BIN="$<TARGET_FILE:logic-sample-images>"
  KEEL_PLAYER_BIN="$<TARGET_FILE:keel-player>"
  KEEL_CONTENT_BIN="$<TARGET_FILE:keel-content>"
  KEEL_SERVE_BIN="$<TARGET_FILE:keel-serve>"
  KEEL_GAMESERVER_BIN="$<TARGET_FILE:keel-gameserver>"
  KEEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# Logic modules that fail in the ways a game team meets: registration or the root's Start
# throwing (built as a team builds, with keel_add_logic_module), and an undefined function
# (linked without --no-undefined, so that only the player's load can find it).
keel_add_logic_module(keel_test_logic_throwing_registration SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules/ThrowingRegistration.cpp)
keel_add_logic_module(keel_test_logic_throwing_start SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules/ThrowingStart.cpp)
keel_add_logic_module(keel_test_logic_crashing_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules/CrashingUpdate.cpp)
keel_add_logic_module(keel_test_logic_throwing_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules/ThrowingUpdate.cpp)
add_library(keel_test_logic_undefined MODULE ${CMAKE_CURRENT_LIST_DIR}/modules/UndefinedFunction.cpp)
target_link_libraries(keel_test_logic_undefined PRIVATE keel_options)
foreach(module keel_test_logic_throwing_registration keel_test_logic_throwing_start keel_test_logic_crashing_update
               keel_test_logic_throwing_update)
  target_link_libraries(${module} PRIVATE keel_options)
endforeach()
add_dependencies(${KEEL_TEST_TARGET} keel_test_logic_throwing_registration keel_test_logic_throwing_start
                 keel_test_logic_crashing_update keel_test_logic_throwing_update keel_test_logic_undefined)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE
  KEEL_TEST_LOGIC_THROWING_REGISTRATION="$<TARGET_FILE:keel_test_logic_throwing_registration>"
  KEEL_TEST_LOGIC_THROWING_START="$<TARGET_FILE:keel_test_logic_throwing_start>"
  KEEL_TEST_LOGIC_CRASHING_UPDATE="$<TARGET_FILE:keel_test_logic_crashing_update>"
  KEEL_TEST_LOGIC_THROWING_UPDATE="$<TARGET_FILE:keel_test_logic_throwing_update>"
  KEEL_TEST_LOGIC_UNDEFINED="$<TARGET_FILE:keel_test_logic_undefined>")
