#!/usr/bin/env bash
# Makes docs/lisero.png, the picture of lisero's first screen for the README,
# from the real program: a copy of the built program runs in a private tmux
# server at 80x25 in a UTF-8 locale, the pane is captured with its colours,
# turned back into PC text cells (scripts/pane_to_bin.py) and drawn with the
# IBM PC font by ansilove.
#   scripts/screenshot.sh [OUTPUT.png]
# LISERO_BUILD_DIR names the build directory (default: build); the program
# is built there first, unless LISERO_PROGRAM names the program file to take.
# Needs tmux, python3 and ansilove (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs/lisero.png}
build=${LISERO_BUILD_DIR:-build}

missing=()
for tool in tmux python3 ansilove; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "screenshot: please install: ${missing[*]} (apt-get install ${missing[*]})" >&2
  exit 1
fi

program=${LISERO_PROGRAM:-}
if [ -z "$program" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target lisero >/dev/null
  program=$build/lisero
fi

# The program runs as a copy in a directory of its own, so that nothing it
# might write lands beside the build, and its prompt names lisero.TXT.
work=$(mktemp -d)
socket="$work/tmux.socket"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$program" "$work/lisero"

# A terminal of 256 colours, as most desktop terminals are, and no status
# row, so that the pane is exactly the program's 80x25 screen.
term=tmux-256color
infocmp "$term" >/dev/null 2>&1 || term=screen-256color
printf 'set -g default-terminal %s\nset -g status off\n' "$term" >"$work/tmux.conf"
tmux -S "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -c "$work" \
  "env -u NO_COLOR LANG=C.UTF-8 LC_ALL=C.UTF-8 ./lisero; sleep 30"

# Wait for the first screen: the status line of the first page.
shown() { tmux -S "$socket" capture-pane -p 2>/dev/null | grep -q "Top Of File:"; }
for _ in $(seq 100); do
  shown && break
  sleep 0.1
done
if ! shown; then
  echo "screenshot: lisero did not show its first screen; the pane shows:" >&2
  tmux -S "$socket" capture-pane -p >&2 || true
  exit 1
fi
# The presenter sends whole frames; a moment more makes sure that tmux has
# taken in all of this one.
sleep 0.5
tmux -S "$socket" capture-pane -p -e -N >"$work/pane.txt"
tmux -S "$socket" send-keys Escape

python3 "$root/scripts/pane_to_bin.py" "$work/pane.txt" "$work/screen.bin"
ansilove -q -t bin -c 80 -b 9 -o "$work/screen.png" "$work/screen.bin"
mkdir -p "$(dirname "$out")"
cp "$work/screen.png" "$out"
echo "screenshot: wrote $out"
