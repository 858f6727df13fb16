#!/usr/bin/env bash
# Builds lisero (an optimised build, build/lisero) and starts it in this
# terminal. Installs missing Debian packages first when it can.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target lisero >/dev/null
exec build/lisero
