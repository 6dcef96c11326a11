# keel_header_check(<library> <folder>): every public header below <folder> must compile on its
# own. Headers under a detail/ folder, and the template bodies a header includes at its end
# (Name-inl.h), are not for users to include and are left out. Each header gets a generated
# translation unit that includes it twice (the second include checks its include guard),
# compiled with the library's own include paths and definitions into an object library that is
# part of the normal build, so a header that does not stand alone fails the build. New headers
# are picked up by the glob.
function(keel_header_check library folder)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${folder}/*.h)
  list(FILTER _headers EXCLUDE REGEX "/detail/|-inl\\.h$")
  set(_sources "")
  foreach(h IN LISTS _headers)
    set(_source ${CMAKE_BINARY_DIR}/header_check/${h}.cpp)
    # CONFIGURE writes only when the text changes, so a re-run of CMake recompiles nothing.
    file(CONFIGURE OUTPUT ${_source} CONTENT "#include \"${h}\"\n#include \"${h}\"\n")
    list(APPEND _sources ${_source})
  endforeach()
  set(_target ${library}_header_check)
  add_library(${_target} OBJECT ${_sources})
  get_target_property(_deps ${library} LINK_LIBRARIES)
  target_link_libraries(${_target} PRIVATE ${library} ${_deps} keel_options)
  target_compile_definitions(${_target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  # Nothing here is run: no optimisation, no debug information, no sanitizer instrumentation.
  target_compile_options(${_target} PRIVATE -O0 -g0 -fno-sanitize=all)
endfunction()
