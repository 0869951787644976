#!/usr/bin/env bash
# How the suite is checked: `make test` RUNS times in a row (default 3)
# while two CPU-bound processes run beside it (stress-ng --cpu 2), as on a
# shared two-core machine. Stops at the first failure. Variables such as
# WERROR=ON reach make through the environment.
#
#   scripts/test-busy.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
./scripts/install-deps.sh test
stress-ng --cpu 2 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
for run in $(seq "$runs"); do
  echo "== make test, run $run of $runs, beside stress-ng --cpu 2"
  make test
done
echo "make test passed $runs times in a row beside stress-ng --cpu 2"
