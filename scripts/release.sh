#!/usr/bin/env bash
# Builds the release files of the commit checked out, into dist/:
#   lisero-VERSION-x86_64-linux    the program for x86-64 Linux
#   lisero-VERSION-aarch64-linux   the program for aarch64 (ARM) Linux
#   lisero-VERSION-x86_64-windows.exe  the program for x86-64 Windows
#   lisero_VERSION_amd64.deb       a Debian package of each Linux program
#   lisero_VERSION_arm64.deb
#   SHA256SUMS                     their checksums (sha256sum -c SHA256SUMS)
# The Linux programs are stripped static PIEs; the packages hold
# /usr/bin/lisero, the manual page, /usr/share/doc/lisero/ and lintian's
# overrides; their Maintainer is DEBFULLNAME <DEBEMAIL> from the
# environment, as Debian's tools take it. The Windows program is a stripped
# static .exe (mingw-w64) that needs only Windows' own DLLs, with no time
# stamp in its headers; its build runs its helper programs under wine, in a
# prefix of its own in the build directory.
#
# Only a clean tree is released: the sources are the commit's own, taken
# out with git archive, and built in a fresh directory, with nothing of an
# earlier build. Two runs from the same commit give the same bytes, on any
# machine with the same Debian packages: every time stamp is the commit's
# (SOURCE_DATE_EPOCH), no path of the machine goes into a program, and the
# packages' files belong to root with fixed modes.
#   scripts/release.sh            builds dist/ (an old dist/ is replaced)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh --release

# The packages' maintainer, as Debian's tools take it.
if [ -z "${DEBFULLNAME:-}" ] || [ -z "${DEBEMAIL:-}" ]; then
  echo "lisero: release.sh needs DEBFULLNAME and DEBEMAIL, the packages' maintainer:" >&2
  echo "  DEBFULLNAME='Your Name' DEBEMAIL=you@example.org scripts/release.sh" >&2
  exit 1
fi

if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  echo "lisero: release.sh builds only a clean tree; commit or stash first:" >&2
  git status --short >&2
  exit 1
fi

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022

work=$(mktemp -d "${TMPDIR:-/tmp}/lisero-release.XXXXXX")
# The Windows build's wine server goes before its prefix does: one left
# over would serve a later prefix that happens to get the same inode.
cleanup() {
  if [ -d "$work/build-windows/wineprefix" ]; then
    WINEPREFIX="$work/build-windows/wineprefix" wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/src"
git archive --format=tar HEAD | tar -x -C "$work/src"

version=$(sed -n 's/^project(lisero VERSION \([0-9.]*\) .*/\1/p' "$work/src/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "lisero: no version in CMakeLists.txt's project()" >&2
  exit 1
fi

out="$work/dist"
mkdir "$out"
# One build of the program alone for each machine: no tests.
build() {
  local name=$1 arch=$2
  shift 2
  echo "== release: $name" >&2
  cmake -S "$work/src" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DLISERO_RELEASE=ON -DLISERO_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
  cmake --build "$work/build-$name" --target lisero >/dev/null
  cp "$work/build-$name/lisero" "$out/lisero-$version-$arch-linux"
  touch -d "@$SOURCE_DATE_EPOCH" "$out/lisero-$version-$arch-linux"
  (cd "$work/build-$name" && cpack -G DEB -B "$work/package-$name" >/dev/null)
  cp "$work/package-$name"/lisero_"$version"_*.deb "$out/"
}
build x86_64 x86_64
build aarch64 aarch64 -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/aarch64-linux-gnu.cmake"

echo "== release: x86_64-windows" >&2
windows="$out/lisero-$version-x86_64-windows.exe"
cmake -S "$work/src" -B "$work/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DLISERO_RELEASE=ON -DLISERO_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/x86_64-w64-mingw32.cmake" >/dev/null
LISERO_WINEPREFIX= cmake --build "$work/build-windows" --target lisero >/dev/null
cp "$work/build-windows/lisero.exe" "$windows"
chmod 0755 "$windows"
touch -d "@$SOURCE_DATE_EPOCH" "$windows"

(cd "$out" && sha256sum -- lisero-* lisero_*.deb > SHA256SUMS)
touch -d "@$SOURCE_DATE_EPOCH" "$out"/*.deb "$out/SHA256SUMS"

rm -rf "$root/dist"
cp -a "$out" "$root/dist"
echo "lisero: the release files of $(git rev-parse --short HEAD) are in dist/:" >&2
(cd "$root/dist" && ls -1 >&2)
