#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on a copy of its seed corpus,
# so that a test run never changes the corpus kept in the repository.
#   run-fuzzer.sh FUZZER CORPUS_DIR SECONDS
set -u
fuzzer=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus"/. "$work"/ 2>/dev/null || true
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work" >"$work.log" 2>&1
status=$?
tail -n 25 "$work.log"
if [ $status -ne 0 ]; then
  for crash in "$work"/crash-* "$work"/timeout-* "$work"/leak-*; do
    [ -f "$crash" ] && { echo "artifact: $crash"; od -An -tx1 "$crash" | head -n 8; }
  done
fi
rm -f "$work.log"
exit $status
