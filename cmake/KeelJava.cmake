# The Java side of the engine's Java bridge: the JVM (OpenJDK 17 from Debian) for the JNI backend
# and the engine's own small Java classes, compiled at build time with javac.
#   keel_jni              interface target: the JNI headers and the path of libjvm.so (loaded at
#                         run time, so only programs that start a JVM pay for it)
#   keel_java_player      keel-player.jar: the player class and the native bridges back to C++
#   keel_java_standins    (tests only) stand-ins of the device libraries the shell calls

# With a cross toolchain the bridge must load the target's libjvm.so, never the build machine's
# (the JNI headers are the same for both and come from the build machine's JDK). The library is
# KEEL_TARGET_JVM_LIBRARY when given, otherwise the one of Debian's runtime for the target's CPU
# (openjdk-17-jre-headless:<arch> under /usr/lib/jvm/*-<arch>); either way its ELF machine must be
# the target's, and without one the configuration stops here.
function(keel_find_target_jvm)
  set(KEEL_TARGET_JVM_LIBRARY "" CACHE FILEPATH "libjvm.so of the target's JVM (cross builds)")
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" cpu)
  if(cpu MATCHES "^(aarch64|arm64)$")
    set(debian_arch arm64)
    set(machine "b700") # EM_AARCH64 (183), little-endian
  elseif(cpu MATCHES "^(x86_64|amd64)$")
    set(debian_arch amd64)
    set(machine "3e00") # EM_X86_64 (62)
  else()
    message(FATAL_ERROR "Java bridge: no known JVM for the target CPU ${CMAKE_SYSTEM_PROCESSOR}; "
                        "set KEEL_TARGET_JVM_LIBRARY to the target's libjvm.so")
  endif()
  set(jvm "${KEEL_TARGET_JVM_LIBRARY}")
  if(NOT jvm)
    file(GLOB found /usr/lib/jvm/*-${debian_arch}/lib/server/libjvm.so)
    if(NOT found)
      message(FATAL_ERROR
              "Java bridge: no JVM for the target CPU ${CMAKE_SYSTEM_PROCESSOR} "
              "(looked for /usr/lib/jvm/*-${debian_arch}/lib/server/libjvm.so). Install "
              "openjdk-17-jre-headless:${debian_arch} (scripts/setup --arm64) or set "
              "KEEL_TARGET_JVM_LIBRARY; the build machine's JVM cannot run on the target.")
    endif()
    list(GET found 0 jvm)
    file(REAL_PATH "${jvm}" jvm)
  endif()
  if(NOT EXISTS "${jvm}")
    message(FATAL_ERROR "Java bridge: KEEL_TARGET_JVM_LIBRARY ${jvm} does not exist")
  endif()
  file(READ "${jvm}" elf_machine OFFSET 18 LIMIT 2 HEX)
  if(NOT elf_machine STREQUAL machine)
    message(FATAL_ERROR "Java bridge: ${jvm} is not built for the target CPU "
                        "${CMAKE_SYSTEM_PROCESSOR} (ELF machine bytes ${elf_machine})")
  endif()
  message(STATUS "Java bridge: the target's JVM is ${jvm}")
  # FindJNI keeps a library already in the cache instead of searching the build machine's JDK.
  set(JAVA_JVM_LIBRARY "${jvm}" CACHE FILEPATH "libjvm.so the Java bridge loads" FORCE)
endfunction()
# The JDK that compiles the Java classes runs on the build machine: the Debian JDK holding javac
# (with a cross build, /usr/lib/jvm also holds the target's runtime, which has none).
if(NOT DEFINED ENV{JAVA_HOME})
  file(GLOB _keel_debian_jdk LIST_DIRECTORIES true /usr/lib/jvm/java-17-openjdk-*/bin/javac)
  if(_keel_debian_jdk)
    list(GET _keel_debian_jdk 0 _keel_javac)
    cmake_path(GET _keel_javac PARENT_PATH _keel_jdk_bin)
    cmake_path(GET _keel_jdk_bin PARENT_PATH JAVA_HOME)
  endif()
endif()
find_package(Java 17 REQUIRED COMPONENTS Development)
if(CMAKE_CROSSCOMPILING)
  keel_find_target_jvm()
endif()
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
