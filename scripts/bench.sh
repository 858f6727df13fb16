#!/usr/bin/env bash
# Measures lisero alone against fixed limits (bench/README.md): no other
# program is run. Builds the optimised program in build/ when it is missing
# or out of date, has scripts/setup.sh install what the build and the
# measurements need (python3, strace, valgrind) when it can, and prints one
# table. Arguments go to bench/bench.py (--runs N, --quick, --no-callgrind,
# --no-strace). BENCH_BUILD names another build directory than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --bench

build=${BENCH_BUILD:-build}
# A new build directory is configured without the tests (no GoogleTest).
tests=()
[ -f "$build/CMakeCache.txt" ] || tests=(-DBUILD_TESTING=OFF)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${tests[@]}" >/dev/null
cmake --build "$build" --target lisero >/dev/null
command="scripts/bench.sh${*:+ $*}"
[ "$build" = build ] || command="BENCH_BUILD=$build $command"
BENCH_COMMAND="$command" exec python3 bench/bench.py --program "$build/lisero" "$@"
