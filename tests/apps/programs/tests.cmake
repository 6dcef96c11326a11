# The exit-code tests run every program of apps/.
add_dependencies(${KEEL_TEST_TARGET} keel-player keel-content keel-serve keel-gameserver logic-sample-images)
target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE
  KEEL_PLAYER_BIN="$<TARGET_FILE:keel-player>"
  KEEL_CONTENT_BIN="$<TARGET_FILE:keel-content>"
  KEEL_SERVE_BIN="$<TARGET_FILE:keel-serve>"
  KEEL_GAMESERVER_BIN="$<TARGET_FILE:keel-gameserver>"
  KEEL_LOGIC_IMAGES_BIN="$<TARGET_FILE:logic-sample-images>"
  KEEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KEEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
  KEEL_CTEST="${CMAKE_CTEST_COMMAND}")
