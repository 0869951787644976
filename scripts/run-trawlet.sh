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
# the buffer size and Wi-Fi scan triggers CAP_NET_ADMIN), and only root and
# the members of the system group trawlet may run it: root-owned,
# group-executable, nobody else's, as the package installs it. Not your
# primary group, which others may share. You join trawlet; the window holds
# no capability, and an old setcap on it is removed.
helper="$root/$build/trawlet-capture"
user=${SUDO_USER:-$(id -un)}
printf -v h '%q' "$helper"
printf -v b '%q' "$bin"
printf -v u '%q' "$user"
in_trawlet() {  # [USER]: the process's groups, or USER's in the group database
  id -Gn "$@" 2>/dev/null | tr ' ' '\n' | grep -qx trawlet
}

# As the package does: a trawlet group outside the system range (adduser's
# range over login.defs', 100-999 by default) is somebody else's, a user's
# own group say, and does not get the helper.
read -r sys_min sys_max < <(cat /etc/login.defs /etc/adduser.conf 2>/dev/null | awk -F'[ \t="]+' '
  BEGIN { min = 100; max = 999 }
  { sub(/^[ \t]+/, "") }
  ($1 == "SYS_GID_MIN" || $1 == "FIRST_SYSTEM_GID") && $2 ~ /^[0-9]+$/ { min = $2 }
  ($1 == "SYS_GID_MAX" || $1 == "LAST_SYSTEM_GID") && $2 ~ /^[0-9]+$/ { max = $2 }
  END { print min, max }')
gid=$(getent group trawlet | cut -d: -f3) || true
grant=true
if [ -n "$gid" ] && { [ "$gid" -lt "$sys_min" ] || [ "$gid" -gt "$sys_max" ]; }; then
  echo "The group trawlet (gid $gid) is not a system group ($sys_min-$sys_max): the capture helper stays root's alone." >&2
  grant=false
  commands=(
    "chown root:root $h"
    "chmod 0750 $h"
    "setcap -r $h 2>/dev/null || true"
  )
else
  commands=("getent group trawlet >/dev/null || groupadd --system trawlet")
  # Root runs the helper as its owner and needs no group.
  if [ "$(id -u "$user")" -ne 0 ] && ! in_trawlet "$user"; then
    commands+=("usermod -aG trawlet $u")
  fi
  commands+=(
    "chown root:trawlet $h"
    "chmod 0750 $h"
    "setcap cap_net_raw,cap_net_admin+ep $h"
  )
fi
commands+=("setcap -r $b 2>/dev/null || true")
as_root() {
  if [ "$(id -u)" -eq 0 ]; then bash -c "$1"; else sudo bash -c "$1"; fi
}
if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then
  for c in "${commands[@]}"; do
    as_root "$c" || { echo "Could not run as root: $c (Trawlet starts without capture)" >&2; grant=false; break; }
  done
else
  echo "Run these commands as root (there is no sudo here):" >&2
  for c in "${commands[@]}"; do echo "    $c" >&2; done
  echo "Starting Trawlet without capture meanwhile." >&2
  grant=false
fi

mkdir -p "$root/run"
if [ -f "$root/$build/Trawlet.chm" ]; then
  cp "$root/$build/Trawlet.chm" "$root/run/"
elif [ ! -f "$root/run/Trawlet.chm" ]; then
  echo "No help file: Help > Help needs Trawlet.chm, which 'make test' compiles (chmcmd, fp-utils)." >&2
fi
cd "$root/run"
if [ "$(id -u)" -eq 0 ]; then
  if [ "$user" != "$(id -un)" ]; then
    # Back to you: sudo sets the groups from the group database, as a login
    # does, so a trawlet membership given just now counts already.
    exec sudo -u "$user" --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR -- "$bin"
  fi
  exec "$bin"
fi
if $grant && ! in_trawlet && in_trawlet "$user"; then
  # A new membership counts from your next login on. Until then sg starts
  # the window with trawlet as its group: it gives up root before it runs
  # the command, so the window runs as you with no capability, and it keeps
  # your environment (display, session bus, locale), which sudo -u would
  # reset. Files the window creates meanwhile belong to group trawlet.
  if command -v sg >/dev/null 2>&1; then
    TRAWLET_BIN=$bin exec sg trawlet -c 'bin=$TRAWLET_BIN; unset TRAWLET_BIN; exec "$bin"'
  fi
  echo "You have joined the group trawlet: capture works after you log in again." >&2
fi
exec "$bin"
