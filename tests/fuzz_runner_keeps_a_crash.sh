#!/usr/bin/env bash
# The fuzz runner on a target that fails on its seed: the run fails, the
# failing input is kept as CRASH_DIR/TARGET-SHA1 byte for byte, and the
# runner prints its path and its bytes in hex.
#   fuzz_runner_keeps_a_crash.sh RUNNER CRASH_FUZZER
set -u
runner=$1 fuzzer=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; echo "--- the runner said:"; cat "$work/said"; exit 1; }

mkdir "$work/corpus"
printf 'crash, then \033[31m' > "$work/corpus/seed"
"$runner" "$fuzzer" "$work/corpus" 20 "$work/crashes" > "$work/said" 2>&1
status=$?
[ $status -ne 0 ] || fail "the run passed"
hash=$(sha1sum < "$work/corpus/seed" | cut -d' ' -f1)
kept="$work/crashes/$(basename "$fuzzer")-$hash"
[ -f "$kept" ] || fail "no $kept"
cmp -s "$kept" "$work/corpus/seed" || fail "$kept is not the failing input"
[ "$(ls "$work/crashes")" = "$(basename "$kept")" ] || fail "more kept than the one input"
grep -qxF "kept the failing input (crash): $kept" "$work/said" || fail "the path is not said"
grep -qF " 63 72 61 73 68 2c 20 74 68 65 6e 20 1b 5b 33 31" "$work/said" || fail "the hex is not shown"
# The kept input replays the failure.
"$fuzzer" "$kept" > /dev/null 2>&1 && fail "the kept input does not fail the target"
echo "kept and replayed: $kept"
