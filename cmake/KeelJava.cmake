# The Java side of the engine's Java bridge: the JVM (OpenJDK 17 from Debian) for the JNI backend
# and the engine's own small Java classes, compiled at build time with javac.
#   keel_jni              interface target: the JNI headers and the path of libjvm.so (loaded at
#                         run time, so only programs that start a JVM pay for it)
#   keel_java_player      keel-player.jar: the player class and the native bridges back to C++
#   keel_java_standins    (tests only) stand-ins of the device libraries the shell calls
if(NOT DEFINED ENV{JAVA_HOME})
  file(GLOB _keel_debian_jdk LIST_DIRECTORIES true /usr/lib/jvm/java-17-openjdk-*)
  if(_keel_debian_jdk)
    list(GET _keel_debian_jdk 0 JAVA_HOME)
  endif()
endif()
find_package(Java 17 REQUIRED COMPONENTS Development)
find_package(JNI REQUIRED COMPONENTS JVM)
include(UseJava)

add_library(keel_jni INTERFACE)
target_include_directories(keel_jni SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
target_compile_definitions(keel_jni INTERFACE KEEL_LIBJVM_PATH="${JAVA_JVM_LIBRARY}")

set(CMAKE_JAVA_COMPILE_FLAGS --release 17 -Xlint:all -Werror)
file(GLOB_RECURSE _keel_java_player_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/java/src/*.java)
add_jar(keel_java_player SOURCES ${_keel_java_player_sources} OUTPUT_NAME keel-player
        OUTPUT_DIR ${PROJECT_BINARY_DIR}/java)
get_target_property(KEEL_JAVA_PLAYER_JAR keel_java_player JAR_FILE)
target_compile_definitions(keel_jni INTERFACE KEEL_JAVA_PLAYER_JAR="${KEEL_JAVA_PLAYER_JAR}")
# Installed beside the libraries' data; an installed program points the bridge at it
# (JvmOptions::playerJar or KEEL_PLAYER_JAR), the built-in default being the build tree's jar.
install_jar(keel_java_player DESTINATION share/keel)

if(KEEL_BUILD_TESTS)
  file(GLOB_RECURSE _keel_java_standin_sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/engine/java/standins/*.java)
  add_jar(keel_java_standins SOURCES ${_keel_java_standin_sources} INCLUDE_JARS keel_java_player
          OUTPUT_NAME keel-standins OUTPUT_DIR ${PROJECT_BINARY_DIR}/java)
  get_target_property(KEEL_JAVA_STANDINS_JAR keel_java_standins JAR_FILE)
endif()

# A test program that starts the JVM: the class path of both jars, and the run-time settings the
# JVM needs beside the sanitizers, for this program's tests only. The JVM handles SIGSEGV/SIGBUS
# itself (implicit null checks, safepoint polls, stack banging), so AddressSanitizer must leave
# those signals to it; LeakSanitizer's stop-the-world scan faults on the JVM threads' guard pages,
# so leak checking is off in these programs (every other program keeps it).
function(keel_java_test target)
  add_dependencies(${target} keel_java_player keel_java_standins)
  target_compile_definitions(${target} PRIVATE
    KEEL_JAVA_CLASS_PATH="${KEEL_JAVA_PLAYER_JAR}:${KEEL_JAVA_STANDINS_JAR}")
  if(KEEL_SANITIZE MATCHES "address")
    set(options "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1:detect_leaks=0")
  elseif(KEEL_SANITIZE MATCHES "thread")
    # The JVM's own synchronisation is invisible to ThreadSanitizer: reports from inside the JVM's
    # libraries are suppressed (tests/engine/java/jvm.tsan.supp); ours stay on.
    set(options "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tests/engine/java/jvm.tsan.supp")
  else()
    return()
  endif()
  # The tests are only known once discovered, so the settings are applied by a file CTest reads
  # after the discovered tests (deferred until this folder's tests are all declared).
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_jvm_environment.cmake)
  file(WRITE ${file}
       "foreach(t IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT\n"
       "                      \"KEEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};${options}\")\n"
       "endforeach()\n")
  # (a deferred call expands its arguments when it runs, hence the EVAL)
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES [[${file}]])")
endfunction()
