#!/usr/bin/env bash
# A screenshot of Trawlet with some loopback traffic, made in a virtual
# screen and a network namespace of its own (root needed): scripts/screenshot.sh OUT.png
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-screenshot.png}")
SCREENSHOT="$out" "$root/tests/e2e/session.sh" "$root/${BUILD:-build/release}/trawlet" "$root/tests/e2e/screenshot.sh"
echo "wrote $out"
