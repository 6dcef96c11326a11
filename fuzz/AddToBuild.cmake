# Loaded by scripts/fuzz (CMAKE_PROJECT_INCLUDE): adds fuzz/ at the end of the top-level
# directory when the top-level CMakeLists.txt has not added it itself.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL keel_fuzz_add_once)
function(keel_fuzz_add_once)
  get_property(added GLOBAL PROPERTY KEEL_FUZZ_ADDED)
  if(NOT added)
    # A deferred call may not add a subdirectory; the folder's list is read in place instead.
    include(${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt)
  endif()
endfunction()
