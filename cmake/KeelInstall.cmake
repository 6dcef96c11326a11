# Install rules and the exported CMake package: find_package(Keel) gives keel::engine, keel::shell
# and keel_add_logic_module() (cmake/KeelLogicModule.cmake), the function a game team builds its
# logic module with.
#
# The installed tree runs where it lands, with a clean environment: every program finds the
# libraries through the $ORIGIN-relative run path set for the whole project (the top
# CMakeLists.txt, bin/ -> lib/), keel_shell finds keel_engine beside it, and the sample logic
# module (lib/keel/logic.so) finds both one folder up.
include(CMakePackageConfigHelpers)
set_target_properties(keel_engine keel_shell PROPERTIES INSTALL_RPATH "$ORIGIN")
# The programs a user runs. Each is installed when the build defines it; the check below makes
# the install stop, naming what was not built, instead of failing on the first missing file.
set(_keel_programs keel-player keel-content keel-serve keel-gameserver keel-kcp-sample keel-module-images
                   logic-sample-images)
set(_keel_installed_files "$<TARGET_FILE:keel_engine>" "$<TARGET_FILE:keel_shell>" "${KEEL_JAVA_PLAYER_JAR}")
foreach(program IN LISTS _keel_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND _keel_installed_files "$<TARGET_FILE:${program}>")
  endif()
endforeach()
if(TARGET logic-sample)
  set_target_properties(logic-sample PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS logic-sample LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/keel)
  list(APPEND _keel_installed_files "$<TARGET_FILE:logic-sample>")
endif()
# Read by the first install rule (the top CMakeLists.txt): every file the install copies from the
# build, so that an install after a partial build (scripts/demo builds a few targets) says so.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/KeelInstallCheck.cmake CONTENT
"set(_keel_missing \"\")
set(_keel_files [==[${_keel_installed_files}]==])
foreach(file IN LISTS _keel_files)
  if(NOT EXISTS \"\${file}\")
    string(APPEND _keel_missing \"\\n  \${file}\")
  endif()
endforeach()
if(_keel_missing)
  message(FATAL_ERROR \"Keel: these files were not built, so the tree cannot be installed:\${_keel_missing}\\n\"
                      \"Build every target first: cmake --build ${CMAKE_BINARY_DIR}\")
endif()
")

install(TARGETS keel_engine keel_shell EXPORT KeelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The public headers. The two Asio wrappers of the network layer are included by its sources
# only; installing them would make the package need Asio for headers no module can use.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/shell
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/keel FILES_MATCHING PATTERN "*.h"
        PATTERN "names" EXCLUDE  # data compiled into the library, no headers
        PATTERN "IoService.h" EXCLUDE PATTERN "TcpLink.h" EXCLUDE)
# The engine's headers include nlohmann/json (component fields are JSON): whoever compiles
# against them needs it, in this build as in the installed package.
target_link_libraries(keel_engine INTERFACE nlohmann_json::nlohmann_json)
install(EXPORT KeelTargets NAMESPACE keel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Keel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KeelConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/KeelConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Keel
                              PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KeelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KeelConfig.cmake ${CMAKE_BINARY_DIR}/KeelConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KeelLogicModule.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Keel)
# The starting point of a game team's own module and content (docs/writing-logic.md).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/templates/ DESTINATION ${CMAKE_INSTALL_DATADIR}/keel/templates)
# The guides a team works from, beside the installed tree they describe.
install(FILES ${PROJECT_SOURCE_DIR}/docs/writing-logic.md ${PROJECT_SOURCE_DIR}/docs/making-content.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
