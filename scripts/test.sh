#!/usr/bin/env bash
# Builds lisero and runs every test: unit and end-to-end tests on the
# optimised build (build/), the unit tests and a smoke set of end-to-end
# tests on the aarch64 build (build-arm/, under qemu-user), the unit tests
# and the Windows end-to-end tests on the Windows build (build-win/, under
# wine, in a fresh wine prefix of its own), unit and
# end-to-end tests again on an AddressSanitizer + UndefinedBehaviorSanitizer
# build (build-asan/), warnings as errors, then each fuzz target for a
# bounded time (build-fuzz/, clang). The tests of the README, the manual
# page, the install and the release files (labels docs and release) run on
# the optimised build only. Installs missing Debian packages first when it
# can.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== optimised build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISERO_WERROR=ON -DLISERO_SANITIZE=OFF \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build -LE fuzz -j "$jobs"

echo "== aarch64 build (cross compiler; its tests under qemu-user)"
# The unit tests and a smoke set of the end-to-end tests, on the aarch64
# program; what is the same on every build ran above.
cmake -S . -B build-arm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DLISERO_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-arm
ctest --test-dir build-arm -LE 'fuzz|docs|format|release' -j "$jobs"

echo "== Windows build (mingw-w64; its tests under wine)"
# A fresh wine prefix for the run, never ~/.wine, with one wine server and
# wine's desktop up from the build's first helper program to the last test
# (scripts/wine-session.sh); removed at the end.
LISERO_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/lisero-wine-XXXXXX")
export LISERO_WINEPREFIX
trap 'scripts/wine-session.sh stop "$LISERO_WINEPREFIX"; rm -rf "$LISERO_WINEPREFIX"' EXIT
scripts/wine-session.sh start "$LISERO_WINEPREFIX"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DLISERO_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-win
ctest --test-dir build-win -LE 'fuzz|docs|format|release' -j "$jobs"
scripts/wine-session.sh stop "$LISERO_WINEPREFIX"
rm -rf "$LISERO_WINEPREFIX"
trap - EXIT

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLISERO_WERROR=ON \
  -DLISERO_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan
# The instrumented program is slower: end-to-end deadlines stretch, nothing is
# timed. The documents' and the layout's tests are the same on every build
# and ran above.
ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LISERO_E2E_TIMEOUT_SCALE=3 ctest --test-dir build-asan -LE 'fuzz|docs|format|release' -j "$jobs"

echo "== fuzz targets (clang, libFuzzer)"
# The compiler is named on the command line: a build directory configured
# before would not look at CXX again.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLISERO_WERROR=ON \
  -DLISERO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
ctest --test-dir build-fuzz -L fuzz -j "$jobs"
echo "== all tests passed"
