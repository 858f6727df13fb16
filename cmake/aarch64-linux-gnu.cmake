# Builds lisero for aarch64 Linux on an x86-64 Debian machine, with Debian's
# cross compiler (g++-aarch64-linux-gnu) and the arm64 libraries of the
# multiarch packages (libncurses-dev:arm64, libgtest-dev:arm64):
#   cmake -S . -B build-arm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# scripts/setup.sh installs what this needs (--release: the program alone).
#
# The build's own helper programs (the record's embed and stamp tools) and
# the unit tests are aarch64 programs too: they run under qemu-user, the
# helpers with the cross compiler's libraries as the prefix of the dynamic
# ones.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The multiarch folders: /usr/lib/aarch64-linux-gnu for the libraries and
# their CMake packages, and never the build machine's x86-64 ones.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(LISERO_QEMU_AARCH64 qemu-aarch64-static)
if(NOT LISERO_QEMU_AARCH64)
  message(FATAL_ERROR "The aarch64 build runs its own helper programs under qemu-aarch64-static: "
                      "install qemu-user-static (scripts/setup.sh)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${LISERO_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
# A static program (the program itself, and here the unit tests) runs
# without the prefix: qemu takes every absolute path that is there under
# the prefix from there, "/" and "/lib" too, so the program would see
# another file system than its own.
set(LISERO_STATIC_EMULATOR ${LISERO_QEMU_AARCH64})
