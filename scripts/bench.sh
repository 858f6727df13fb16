#!/usr/bin/env bash
# Measures lisero against the system's less, side by side (bench/README.md):
# builds the optimised program in build/ when it is missing or out of date,
# installs the Debian packages that the measurements need when it can (as
# root, or through sudo), and prints one table. Arguments go to bench/bench.py
# (--runs N, --quick, --no-callgrind, --no-strace). BENCH_BUILD names another
# build directory than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run

bench_packages=(python3 less strace valgrind)
missing=()
for p in "${bench_packages[@]}"; do
  case "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" in
    *" installed") ;;
    *) missing+=("$p") ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  else
    echo "bench: missing Debian packages; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "bench: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${BENCH_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lisero >/dev/null
command="scripts/bench.sh${*:+ $*}"
[ "$build" = build ] || command="BENCH_BUILD=$build $command"
BENCH_COMMAND="$command" exec python3 bench/bench.py --program "$build/lisero" "$@"
