#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program of the
# Windows build under wine, the emulator of cmake/x86_64-w64-mingw32.cmake.
#
# The wine prefix is LISERO_WINEPREFIX where the caller has set one up
# (scripts/test.sh: a fresh one in a temporary directory, with a wine server
# that stays up for the whole run), or else PREFIX, the build directory's
# own. It is never the user's ~/.wine. Wine's own messages are left out,
# and so is its offer to install Mono and Gecko, which nothing here needs.
set -eu
prefix=${LISERO_WINEPREFIX:-$1}
shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=${LISERO_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
