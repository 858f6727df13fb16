# Builds lisero for x86-64 Windows on a Debian machine, with Debian's
# mingw-w64 cross compiler in its POSIX-thread form
# (g++-mingw-w64-x86-64-posix: the C++ library's threads and std::mutex
# rest on winpthreads, linked in statically):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
# scripts/setup.sh installs what this needs.
#
# The build's own helper programs (the record's embed and stamp tools) and
# the unit tests are Windows programs too: they run under wine
# (scripts/wine-run.sh), in a wine prefix of the build's own and never the
# user's ~/.wine. GoogleTest is built along from Debian's sources
# (/usr/src/googletest, package googletest), as no Windows build of it is
# packaged.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LISERO_WINE wine)
if(NOT LISERO_WINE)
  message(FATAL_ERROR "The Windows build runs its own helper programs under wine: "
                      "install wine and wine64 (scripts/setup.sh)")
endif()
# The wrapper takes the wine prefix from LISERO_WINEPREFIX (a run of the
# tests sets a fresh one up, with a wine server that stays for the run), or
# else makes one in the build directory.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh
    ${CMAKE_BINARY_DIR}/wineprefix)
