# Real shared objects for the hot-load tests: the test reads their bytes and loads them.
foreach(_variant a b)
  add_library(keel_test_module_${_variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/module/TestModule.cpp)
  target_compile_definitions(keel_test_module_${_variant} PRIVATE KEEL_TEST_MODULE="${_variant}")
  target_link_libraries(keel_test_module_${_variant} PRIVATE keel_engine keel_options)
  add_dependencies(${KEEL_TEST_TARGET} keel_test_module_${_variant})
endforeach()
add_library(keel_test_module_unresolved MODULE ${CMAKE_CURRENT_LIST_DIR}/module/Unresolved.cpp)
target_link_libraries(keel_test_module_unresolved PRIVATE keel_options)
add_dependencies(${KEEL_TEST_TARGET} keel_test_module_unresolved)

target_compile_definitions(${KEEL_TEST_TARGET} PRIVATE
  KEEL_TEST_MODULE_A="$<TARGET_FILE:keel_test_module_a>"
  KEEL_TEST_MODULE_B="$<TARGET_FILE:keel_test_module_b>"
  KEEL_TEST_MODULE_UNRESOLVED="$<TARGET_FILE:keel_test_module_unresolved>"
  KEEL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(${KEEL_TEST_TARGET} PRIVATE OpenSSL::Crypto)
