#!/usr/bin/env bash
# Starts the built program as the invoking user, from run/ (which holds the
# help file), with the capabilities capture needs on the program file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
bin="$root/$build/trawlet"
[ -x "$bin" ] || { echo "No program at $build/trawlet: run 'make build' first." >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Trawlet is a desktop program and there is no display here (DISPLAY is not set).
On a machine without a screen, run it in a virtual one:

    xvfb-run -a -s "-screen 0 1280x900x24" make run

MSG
  exit 1
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# Raw capture needs CAP_NET_RAW, the Wi-Fi scan CAP_NET_ADMIN: given to the
# program file, so that it runs as an ordinary user.
"${as_root[@]}" setcap cap_net_raw,cap_net_admin+ep "$bin"

mkdir -p "$root/run"
[ -f "$root/$build/Trawlet.chm" ] && cp "$root/$build/Trawlet.chm" "$root/run/"
cd "$root/run"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR -- "$bin"
fi
exec "$bin"
