#!/usr/bin/env bash
# Measures lisero and the system's less side by side (bench/README.md).
# Has scripts/setup.sh install what the build and the measurements need
# (python3, less, strace, valgrind) when it can, and prints one table.
#
#   scripts/bench.sh                        configure and build build/ (Release)
#   BENCH_BUILD=DIR scripts/bench.sh        measure DIR/lisero; an existing
#                                           build directory is only brought up
#                                           to date, never configured again
#
# Arguments go to bench/bench.py (--runs N, --quick, --no-callgrind,
# --no-strace, --paste).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --bench

build=${BENCH_BUILD:-build}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" --target lisero >/dev/null
elif [ -n "${BENCH_BUILD:-}" ] && [ -x "$build/lisero" ]; then
  : # a program without its build files: measured as it is
else
  # A new build directory is configured without the tests (no GoogleTest).
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target lisero >/dev/null
fi
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  echo "bench: $build is not a Release build; its figures say little" >&2
fi

command="scripts/bench.sh${*:+ $*}"
if [ -n "${BENCH_BUILD:-}" ]; then
  # As a path in the checkout: the table shows no path of the machine.
  shown=$(realpath -m --relative-to=. "$build")
  case "$shown" in ..*) shown="(a directory outside the checkout)" ;; esac
  command="BENCH_BUILD=$shown $command"
fi
BENCH_COMMAND="$command" exec python3 bench/bench.py --program "$build/lisero" "$@"
