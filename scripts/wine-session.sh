#!/bin/sh
# wine-session.sh start|stop PREFIX: a wine session for a run of the
# Windows build's tests, in the wine prefix PREFIX (or LISERO_WINEPREFIX,
# as scripts/wine-run.sh takes it).
#
# start keeps the prefix's wine server up until stop, so that each
# program under test starts in a tenth of a second instead of starting a
# server of its own; and it starts wine's desktop process (explorer.exe)
# from here, outside any terminal of the tests. Were the desktop started
# by the first program in a tmux pane, it would belong to that pane's
# terminal: once that pane is gone, a console started after a few idle
# seconds gets no keys at all.
set -eu
action=$1
prefix=${LISERO_WINEPREFIX:-$2}
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
  start)
    # A server that is up already (an earlier session not stopped) stays.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # Any console program brings the desktop up; cmd's own exit is the
    # shortest. Its own session, and no terminal, so that it outlives this.
    setsid wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k || true
    ;;
  *)
    echo "usage: wine-session.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
