# keel_embed(<target> <symbol> <file>): compiles <file>'s bytes into <target> as
#   extern const std::string_view <symbol>;   (namespace-qualified symbols are allowed)
# regenerated whenever the file changes.
function(keel_embed target symbol file)
  get_filename_component(_abs ${file} ABSOLUTE)
  string(MAKE_C_IDENTIFIER ${symbol} _id)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/embed/${_id}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_abs} -DOUTPUT=${_out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/KeelEmbedFile.cmake
    DEPENDS ${_abs} ${PROJECT_SOURCE_DIR}/cmake/KeelEmbedFile.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${_out})
endfunction()
