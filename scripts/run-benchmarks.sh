#!/usr/bin/env bash
# Runs every Google Benchmark program in DIR. The capture-rate program is
# separate (it floods loopback): see the README.
set -euo pipefail
dir=$1
for b in "$dir"/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done
