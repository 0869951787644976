#!/usr/bin/env bash
# Runs every fuzzer in DIR for SECONDS each, starting from its seed corpus
# (fuzz/corpus/<name>, copied so the repository stays clean). A crash fails
# the run; the crashing input is left in the working directory.
set -euo pipefail
dir=$1 seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for fuzzer in "$dir"/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir -p "$work/$name"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/"
  echo "== $name: ${seconds}s"
  if ! (cd "$work" && "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$work/$name" 2>&1 | tail -n 12); then
    status=1
  fi
done
exit $status
