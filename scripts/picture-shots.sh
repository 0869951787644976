#!/usr/bin/env bash
# The README's pictures of the traffic graph, the Wi-Fi signal and the channel
# map, light and dark, made by the end-to-end scenarios that check them (root
# needed; ImageMagick's `import`): scripts/picture-shots.sh [DIR] (default docs/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs}")
bin="$root/${BUILD:-build/release}/trawlet"
mkdir -p "$out"
for theme in light dark; do
  dark=$([ "$theme" = dark ] && echo 1 || true)
  DARK=$dark SHOT="$out/traffic-graph-$theme.png" "$root/tests/e2e/session.sh" "$bin" "$root/tests/e2e/traffic-graph.sh"
  DARK=$dark SHOTS="$out" SHOT_SUFFIX="-$theme" "$root/tests/e2e/session.sh" "$bin" "$root/tests/e2e/wifi-pictures.sh"
done
echo "wrote $out/traffic-graph-*.png, wifi-signal-*.png, channel-map-*.png"
