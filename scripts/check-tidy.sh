#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source file under
# src/, with the compile commands of a configured build tree.
#   scripts/check-tidy.sh [BUILD_DIR]   (default build/release)
# Exits nonzero when clang-tidy reports anything.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: no $build/compile_commands.json; configure the build first" >&2
    exit 2
fi
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -z "$runner" ]; then
    echo "check-tidy: run-clang-tidy not found (apt-get install clang-tidy)" >&2
    exit 2
fi
# Qt's moc output is generated code: only our own files under src/.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$runner" -quiet -p "$build" -j "${JOBS:-$(nproc)}" "$PWD/src/.*\\.cpp\$" >"$log" 2>&1 || status=$?
grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated' -e '^Suppressed [0-9]* warnings' \
        -e '^Use -header-filter' -e '^Running clang-tidy' -e '^Enabled checks' -e '^clang-tidy-[0-9]* ' \
        -e '^$' "$log" || true
exit "$status"
