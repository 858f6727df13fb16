#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a copy of its seed corpus,
# so that a test run never changes the corpus kept in the repository.
#   run-fuzzer.sh FUZZER CORPUS_DIR SECONDS CRASH_DIR
# An input that fails the target (a crash, a leak, a timeout, too much
# memory) is kept as CRASH_DIR/TARGET-HASH, TARGET the fuzzer's file name
# and HASH libFuzzer's SHA-1 of the input; its path and its bytes in hex are
# printed and the run fails. Replay it with: FUZZER CRASH_DIR/TARGET-HASH
set -u
fuzzer=$1 corpus=$2 seconds=$3 crashes=$4
target=$(basename "$fuzzer")
work=$(mktemp -d)
trap 'rm -rf "$work" "$work.log"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$corpus"/. "$work/corpus"/ 2>/dev/null || true
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work.log" 2>&1
status=$?
tail -n 25 "$work.log"
kept=0
for artifact in "$work"/artifacts/*; do
  [ -f "$artifact" ] || continue
  # crash-HASH, leak-HASH, timeout-HASH, oom-HASH: the kind, then the hash.
  name=$(basename "$artifact")
  mkdir -p "$crashes"
  kept_as="$crashes/$target-${name#*-}"
  cp "$artifact" "$kept_as"
  kept=$((kept + 1))
  echo "kept the failing input (${name%%-*}): $kept_as"
  echo "replay it with: $fuzzer $kept_as"
  echo "its bytes in hex:"
  od -An -tx1 -v "$kept_as"
done
if [ $status -eq 0 ] && [ $kept -gt 0 ]; then
  status=1
fi
if [ $status -ne 0 ] && [ $kept -eq 0 ]; then
  echo "the fuzzer failed (exit status $status) and left no input behind"
fi
exit $status
