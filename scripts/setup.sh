#!/usr/bin/env bash
# Makes sure that what lisero's build and tests need is on this machine:
# installs the missing Debian packages when it can (as root, or through
# sudo), and otherwise says exactly what to install.
#   scripts/setup.sh          everything the tests need
#   scripts/setup.sh --run    only what building and running the viewer needs
#   scripts/setup.sh --bench  what building the viewer and the benchmark
#                             (scripts/bench.sh) need
#   scripts/setup.sh --release  what scripts/release.sh needs: the x86-64,
#                             the aarch64 and the Windows builds, their
#                             packages and lintian, Debian's package checker
# The aarch64 build takes Debian's cross compiler and the arm64 libraries
# of the multiarch packages (NAME:arm64), so the arm64 architecture is added
# to dpkg first where it is missing; its own helper programs and its tests
# run under qemu-user. The Windows build takes Debian's mingw-w64 (its
# POSIX-thread form) and runs its helper programs and tests under wine,
# with GoogleTest built along from Debian's sources (googletest).
set -euo pipefail

run_packages=(g++ cmake ninja-build libncurses-dev xz-utils)
arm_packages=(g++-aarch64-linux-gnu libncurses-dev:arm64 qemu-user-static)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
test_packages=(libgtest-dev tmux python3 clang libclang-rt-dev man-db util-linux strace clang-format
  "${arm_packages[@]}" libgtest-dev:arm64 "${windows_packages[@]}" googletest git lintian)
bench_packages=(python3 less strace valgrind)
release_packages=("${arm_packages[@]}" "${windows_packages[@]}" git lintian)

packages=("${run_packages[@]}")
case "${1:-}" in
  --run) ;;
  --bench) packages+=("${bench_packages[@]}") ;;
  --release) packages+=("${release_packages[@]}") ;;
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
  if [[ " ${missing[*]}" == *":arm64"* ]]; then
    echo "  sudo dpkg --add-architecture arm64 && sudo apt-get update" >&2
  fi
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "lisero: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
# Another install on the machine may hold dpkg's lock for a while: wait.
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
