# keel_add_logic_module(<target> SOURCES <file>... [CONTENT_DIR <folder>] [OUTPUT_NAME <name>])
#
# Builds a game's logic module: a shared object <name>.so (OUTPUT_NAME, default <target>) that
# keel-player loads from the scripts_p bundle (its ScriptName setting names the file). The module
# links against keel::shell and keel::engine with --no-undefined, so a call to a function that
# neither the module nor the player's libraries define fails the link instead of the player's
# start. With CONTENT_DIR, every link stages the module and its metadata images (written by the
# keel-module-images of the same Keel the module compiles against) into <folder>/scripts_p,
# ready for keel-content build <folder>.
#
# Shipped with the Keel package (find_package(Keel)); the Keel tree uses it for its own test modules.
function(keel_add_logic_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CONTENT_DIR;OUTPUT_NAME" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "keel_add_logic_module(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "keel_add_logic_module(${target}): SOURCES names no file")
  endif()
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${arg_OUTPUT_NAME})
  target_compile_features(${target} PRIVATE cxx_std_20)
  # The module's arithmetic rounds as the player's does on every CPU (no fused multiply-add).
  target_compile_options(${target} PRIVATE -ffp-contract=off)
  target_link_libraries(${target} PRIVATE keel::shell keel::engine)
  target_link_options(${target} PRIVATE LINKER:--no-undefined)
  if(arg_CONTENT_DIR)
    if(TARGET keel-module-images)
      set(images $<TARGET_FILE:keel-module-images>)  # inside the Keel tree
    else()
      set(images ${KEEL_BIN_DIR}/keel-module-images)
    endif()
    get_filename_component(stage ${arg_CONTENT_DIR}/scripts_p ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
                       COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${stage}/
                       COMMAND ${images} --quiet ${stage}
                       COMMENT "Staging ${arg_OUTPUT_NAME}.so and its metadata images in ${stage}"
                       VERBATIM)
  endif()
endfunction()
