# keel_abi_fingerprint(<target> <library>): compiles into <target> the ABI record of <library>
# (see engine/hotload/LibraryAbi.h): a hash of every header below the calling folder together with
# the compiler ABI tag. A logic module built against these headers carries the same record in its
# metadata images, so the player can tell whether a module matches the libraries it runs.
# Regenerated whenever a header changes (a new header re-runs the configure step).
set(KEEL_ABI_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KeelAbiSource.cmake)

function(keel_abi_fingerprint target library)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_tag "${CMAKE_CXX_COMPILER_ID}-${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_SYSTEM_PROCESSOR} c++${CMAKE_CXX_STANDARD}")
  if(KEEL_SANITIZE)
    string(APPEND _tag " sanitize=${KEEL_SANITIZE}")
  endif()
  if(KEEL_ASSERTS)
    string(APPEND _tag " asserts")
  endif()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/abi/${library}_abi.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DROOT=${PROJECT_SOURCE_DIR} -DDIR=${CMAKE_CURRENT_SOURCE_DIR}
            -DTAG=${_tag} -DOUTPUT=${_out} -P ${KEEL_ABI_SCRIPT}
    DEPENDS ${_headers} ${KEEL_ABI_SCRIPT}
    COMMENT "ABI fingerprint of ${library}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
