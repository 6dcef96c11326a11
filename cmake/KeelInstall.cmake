# Install rules and the exported CMake package: find_package(Keel) gives keel::engine, keel::shell.
# The installed tree runs where it lands: programs find the libraries through $ORIGIN-relative
# run paths (bin/ -> lib/), keel_shell finds keel_engine beside it, and the sample logic module
# (lib/keel/logic.so) finds both one folder up.
include(CMakePackageConfigHelpers)
file(RELATIVE_PATH _keel_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(keel_engine keel_shell PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(program IN ITEMS keel-player keel-content keel-serve keel-gameserver logic-sample-images)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_keel_bin_to_lib}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET logic-sample)
  set_target_properties(logic-sample PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS logic-sample LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/keel)
endif()
install(TARGETS keel_engine keel_shell EXPORT KeelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/shell
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/keel FILES_MATCHING PATTERN "*.h"
        PATTERN "names" EXCLUDE)  # data compiled into the library, no headers
install(EXPORT KeelTargets NAMESPACE keel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Keel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KeelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/KeelConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Keel)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KeelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KeelConfig.cmake ${CMAKE_BINARY_DIR}/KeelConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Keel)
