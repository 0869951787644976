#!/usr/bin/env bash
# Runs one end-to-end scenario against the real program, the way a person
# would meet it: a virtual screen, an accessibility bus, and a network
# namespace of its own so that the program sees only the scenario's traffic
# (loopback) and never the machine's real interfaces.
#
#   session.sh TRAWLET_BINARY SCENARIO_SCRIPT
#
# Exits 77 (skipped) when it cannot make the namespace or lacks the tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
  shift
  bin=$1 scenario=$2 work=$3
  ip link set lo up
  # A screen of our own: Xvfb picks a free display number and names it.
  # A number picked here could be one another session already holds; the
  # programs of both would then share one screen and one accessibility bus,
  # and a close request could reach the other session's window.
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  # The accessibility bus's socket is named after the display in the user's
  # runtime directory: keep it private to this session as well.
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
  atspi=$!
  sleep 0.5
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TRAWLET="$bin" DRIVE="$here/drive.py"
  status=0
  (cd "$work" && bash "$scenario") || status=$?
  kill "$atspi" "$xvfb" 2>/dev/null || true
  exit $status
fi

bin=$(realpath "$1")
scenario=$(realpath "$2")
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "end-to-end runs need root for their own network namespace"
for tool in Xvfb xdpyinfo xdotool dbus-run-session unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (make deps installs it)"
done
/usr/bin/python3 -c 'import pyatspi, Xlib' 2>/dev/null || skip "python3-pyatspi or python3-xlib is missing"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "scenario $(basename "$scenario") in $work"
unshare --net -- dbus-run-session -- bash "$0" --inside "$bin" "$scenario" "$work"
