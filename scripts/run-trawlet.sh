#!/usr/bin/env bash
# Starts the built program as the invoking user, from run/ (which holds the
# help file), with the capabilities capture needs on the capture helper.
#
#   run-trawlet.sh [BUILD_DIR]     (default build/release)
#   run-trawlet.sh --check-display exits 1 with advice when there is no display
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Before anything is built: Trawlet is a desktop program.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Trawlet is a desktop program and there is no display here (DISPLAY is not set).
On a machine without a screen, run it in a virtual one:

    xvfb-run -a -s "-screen 0 1280x900x24" make run

MSG
  exit 1
fi
[ "${1:-}" = --check-display ] && exit 0

build=${1:-build/release}
bin="$root/$build/trawlet"
[ -x "$bin" ] || { echo "No program at $build/trawlet: run 'make build' first." >&2; exit 1; }

# Only the capture helper holds capabilities (raw capture needs CAP_NET_RAW,
# the buffer size and Wi-Fi scan triggers CAP_NET_ADMIN), and only your
# group may run it: root-owned, group-executable, nobody else's. The window
# holds none; an old setcap on it is removed.
helper="$root/$build/trawlet-capture"
user=${SUDO_USER:-$(id -un)}
group=$(id -gn "$user")
printf -v h '%q' "$helper"
printf -v b '%q' "$bin"
commands=(
  "chown root:$group $h"
  "chmod 0750 $h"
  "setcap cap_net_raw,cap_net_admin+ep $h"
  "setcap -r $b 2>/dev/null || true"
)
as_root() {
  if [ "$(id -u)" -eq 0 ]; then bash -c "$1"; else sudo bash -c "$1"; fi
}
if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then
  for c in "${commands[@]}"; do
    as_root "$c" || { echo "Could not run as root: $c (Trawlet starts without capture)" >&2; break; }
  done
else
  echo "Capture needs these commands run as root (there is no sudo here):" >&2
  for c in "${commands[@]}"; do echo "    $c" >&2; done
  echo "Starting Trawlet without capture meanwhile." >&2
fi

mkdir -p "$root/run"
if [ -f "$root/$build/Trawlet.chm" ]; then
  cp "$root/$build/Trawlet.chm" "$root/run/"
elif [ ! -f "$root/run/Trawlet.chm" ]; then
  echo "No help file: Help > Help needs Trawlet.chm, which 'make test' compiles (chmcmd, fp-utils)." >&2
fi
cd "$root/run"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  exec sudo -u "$SUDO_USER" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR -- "$bin"
fi
exec "$bin"
