#!/usr/bin/env bash
# Runs every fuzzer in DIR for SECONDS each, starting from its seed corpus
# (fuzz/corpus/<name>, copied so the repository stays clean). A crash fails
# the run and leaves the crashing input in fuzz-crashes/ for a regression test.
set -uo pipefail
dir=$(cd "$1" && pwd) seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
mkdir -p "$root/fuzz-crashes"
for fuzzer in "$dir"/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir -p "$work/$name"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/"
  echo "== $name: ${seconds}s"
  if (cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$root/fuzz-crashes/$name-" "$work/$name" >"$work/$name.log" 2>&1); then
    grep -E '^Done|cov:' "$work/$name.log" | tail -n 2
  else
    tail -n 60 "$work/$name.log"
    echo "!! $name failed; input saved under fuzz-crashes/"
    status=1
  fi
done
rmdir "$root/fuzz-crashes" 2>/dev/null || true
exit $status
