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
