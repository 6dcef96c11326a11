# Cross build for 64-bit Arm Linux with Debian's cross toolchain (crossbuild-essential-arm64) and
# the target's libraries installed as multiarch packages (<package>:arm64 under
# /usr/lib/aarch64-linux-gnu; scripts/setup --arm64). The root stays /: multiarch keeps the
# target's libraries beside the build machine's, and the architecture triplet below makes every
# find_library and pkg-config look at the target's only.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target")

# Tests and the programs they start run under user-mode emulation. The loader and the libraries
# come from / (the multiarch libc), not from the cross toolchain's /usr/aarch64-linux-gnu: that
# loader does not match the multiarch libc, and threads hang in pthread_create.
find_program(KEEL_QEMU_AARCH64 qemu-aarch64)
if(KEEL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEEL_QEMU_AARCH64} -L /)
endif()
