#!/usr/bin/env bash
# Runs one end-to-end scenario against the real program, the way a person
# would meet it: a virtual screen, an accessibility bus, and a network
# namespace of its own so that the program sees only the scenario's traffic
# (loopback) and never the machine's real interfaces.
#
#   session.sh TRAWLET_BINARY SCENARIO_SCRIPT
#
# The scenario gets E2E_LIMIT seconds (default 100) in all: every wait in it
# waits for its event up to that one limit (see waits.sh and drive.py).
# Exits 77 (skipped) when it cannot make the namespaces or lacks the tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
  shift
  bin=$1 scenario=$2 work=$3
  ip link set lo up
  # A screen no other session can reach: the X socket directory is this
  # mount namespace's own (X clients connect through that path when it
  # exists), and the abstract socket is this network namespace's. Xvfb
  # picks a free display number and names it; the lock files in /tmp stay
  # shared, so concurrent servers still pick different numbers.
  mkdir -p -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777,size=1m trawlet-x11 /tmp/.X11-unix
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  export E2E_DEADLINE WAITS="$here/waits.sh" DRIVE="$here/drive.py"
  # shellcheck source=waits.sh
  . "$WAITS"
  wait_for "Xvfb to name its display" test -s "$work/display" || { cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  # The accessibility bus's socket is named after the display in the user's
  # runtime directory: keep it private to this session as well.
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  # The window's kept layout too: each scenario starts as a first run.
  export XDG_CONFIG_HOME="$work/config"
  wait_for "the X server to answer" xdpyinfo
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
  atspi=$!
  # The program asks the registry for its bus as it starts: up before it.
  "$DRIVE" wait-registry || { cat "$work/atspi.log"; exit 1; }
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TRAWLET="$bin"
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
E2E_DEADLINE=$(($(date +%s) + ${E2E_LIMIT:-100}))
export E2E_DEADLINE
unshare --net --mount --propagation private -- dbus-run-session -- bash "$0" --inside "$bin" "$scenario" "$work"
