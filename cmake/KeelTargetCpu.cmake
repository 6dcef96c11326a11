# What the target CPU asks of the build: one floating-point result on every CPU, and in a cross
# build, the programs the tests start run under the emulator.
#
# One floating-point result on every CPU. A tween, a scroll's inertia or a joystick's angle must
# come out bit for bit the same on the player's phone (aarch64) as in the team's tests (x86-64).
# GCC fuses a multiply and an add into one fused multiply-add wherever the target has the
# instruction (-ffp-contract=fast, the default for GNU C++), and Clang does so inside one
# expression (-ffp-contract=on): aarch64 always has it, the x86-64 baseline does not, so the same
# source rounds once on one CPU and twice on the other. Contraction is off for every target of the
# project, C and C++ alike; an explicit std::fma stays available where a fused result is meant.
add_compile_options(-ffp-contract=off)

# A cross build runs its tests under the emulator (CMAKE_CROSSCOMPILING_EMULATOR, set by the
# toolchain file). Tests that start the project's own programs get their path from a compile
# definition $<TARGET_FILE:program>; the build machine cannot execute those programs itself
# (no binfmt handler is needed or assumed), so in such a build every such definition names a
# small shell script instead, build/<preset>/emulated/<program>, which runs the program under the
# emulator with the same arguments and environment. A script the kernel can run directly works
# for every way a test starts a program: a shell command line, system(), posix_spawn, exec.
function(_keel_emulate_started_programs)
  get_property(tests DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(wrapped "")
  foreach(test IN LISTS tests)
    get_target_property(definitions ${test} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" files "${definitions}")
    list(REMOVE_DUPLICATES files)
    set(changed FALSE)
    foreach(file IN LISTS files)
      string(REGEX REPLACE "^\\$<TARGET_FILE:([^>]+)>$" "\\1" program "${file}")
      get_target_property(type ${program} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        continue()  # modules and libraries are read or loaded, not started
      endif()
      set(script ${CMAKE_BINARY_DIR}/emulated/$<TARGET_FILE_NAME:${program}>)
      if(NOT program IN_LIST wrapped)
        file(GENERATE OUTPUT ${script}
             CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:${program}>' \"$@\"\n"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                              WORLD_EXECUTE)
        list(APPEND wrapped ${program})
      endif()
      string(REPLACE "${file}" "${script}" definitions "${definitions}")
      set(changed TRUE)
    endforeach()
    if(changed)
      set_target_properties(${test} PROPERTIES COMPILE_DEFINITIONS "${definitions}")
    endif()
  endforeach()
endfunction()
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND KEEL_BUILD_TESTS)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _keel_emulate_started_programs)
endif()
