#!/usr/bin/env bash
# Builds lisero (an optimised build, build/lisero) and starts it in this
# terminal. Installs missing Debian packages first when it can. A new build
# directory is configured without the tests, which need GoogleTest; one set
# up before (by scripts/test.sh) keeps its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
tests=()
[ -f build/CMakeCache.txt ] || tests=(-DBUILD_TESTING=OFF)
# The build prints nothing, and a first one takes a while on few cores:
# one line says what the wait is for.
echo "lisero: building build/lisero (the first build takes a minute or so)..." >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${tests[@]}" >/dev/null
cmake --build build --target lisero >/dev/null
exec build/lisero
