#!/usr/bin/env bash
# Makes sure that what lisero's build and tests need is on this machine:
# installs the missing Debian packages when it can (as root, or through
# sudo), and otherwise says exactly what to install.
#   scripts/setup.sh          everything the tests need
#   scripts/setup.sh --run    only what building and running the viewer needs
#   scripts/setup.sh --bench  what building the viewer and the benchmark
#                             (scripts/bench.sh) need
set -euo pipefail

run_packages=(g++ cmake ninja-build libncurses-dev)
test_packages=(libgtest-dev tmux python3 clang libclang-rt-dev man-db util-linux strace clang-format)
bench_packages=(python3 less strace valgrind)

packages=("${run_packages[@]}")
case "${1:-}" in
  --run) ;;
  --bench) packages+=("${bench_packages[@]}") ;;
  *) packages+=("${test_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing+=("$p") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "lisero: please install: ${missing[*]} (Debian package names)" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "lisero: missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "lisero: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
