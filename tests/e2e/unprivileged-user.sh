# Trawlet installed as capture tools are: the helper with its capabilities,
# root-owned, mode 0750, executable by one group; the window with an old
# setcap left on it. An ordinary user of that group (nobody:nogroup here)
# starts it: the window holds no capability yet captures through the
# helper, and a plugin planted through QT_PLUGIN_PATH runs without any.
# lo gets a second address: each packet is still listed once. Everything
# the user runs is copied beside the installed programs, as an install
# would put it: the build and source trees may be closed to other users (a
# home directory of mode 0700).
set -euo pipefail

ip addr add 192.0.2.10/32 dev lo
chmod 755 .
inst=$PWD/inst home=$PWD/home
mkdir -p "$inst" "$home"
cp "$TRAWLET" "$inst/trawlet"
cp "$(dirname "$TRAWLET")/trawlet-capture" "$inst/trawlet-capture"
cp -r "$(dirname "$TRAWLET")/test-plugins" "$inst/test-plugins"
cp "$DRIVE" "$WAITS" "$inst/"
chmod -R a+rX "$inst/test-plugins" "$inst/drive.py" "$inst/waits.sh"
chown root:nogroup "$inst/trawlet-capture"
chmod 0750 "$inst/trawlet-capture"
setcap cap_net_raw,cap_net_admin+ep "$inst/trawlet-capture"
setcap cap_net_raw,cap_net_admin+ep "$inst/trawlet"
chown nobody:nogroup "$home"

# Everything the user runs, in a session bus and accessibility bus of the
# user's own, so that the driver sees the user's window.
cat >"$home/as-user.sh" <<'USER'
set -euo pipefail
. "$WAITS"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
$DRIVE wait-registry
caps() { grep -E "^$2:" "/proc/$1/status" | awk '{print $2}'; }
# helper_ready PID: the window's capture helper holds cap_net_admin alone
# (cap_net_raw goes once its packet socket is open).
helper_ready() {
  helper=$(pgrep -P "$1" -x trawlet-capture) || { echo "no capture helper"; return 1; }
  held=$(caps "$helper" CapEff)
  echo "helper $helper holds $held"
  [ "$held" = 0000000000001000 ]
}

run_once() {  # $1: what to call this run in messages; the rest: extra environment
  local label=$1; shift
  rm -f PacketLog.txt probe.txt
  env "$@" "$INST/trawlet" >"trawlet-$label.out" 2>&1 &
  local pid=$!
  export TRAWLET_PID=$pid
  $DRIVE wait-window
  for key in CapPrm CapEff CapAmb; do
    [ "$(caps $pid $key)" = 0000000000000000 ] || { echo "$label: the window holds $key $(caps $pid $key)"; exit 1; }
  done
  wait_for "$label: the capture helper with its packet socket open" helper_ready $pid
  $DRIVE click 'check box' 'Enable Packet Logging'
  $DRIVE checked 'check box' 'Enable Packet Logging'
  /usr/bin/python3 -c '
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(("127.0.0.1", 40411))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(3):
    out.sendto(b"unprivileged %d" % i, ("127.0.0.1", 40411)); time.sleep(0.05)
'
  # Taken in (listed) before the close request.
  $DRIVE expect 3 count 'table cell' 40411
  $DRIVE close-window
  end_of $pid "$label: Trawlet to end after the close request"
  [ "$status" -eq 0 ] || { echo "$label: Trawlet failed:"; cat "trawlet-$label.out"; exit 1; }
  local entries
  entries=$(grep -c -- '---------- Packet ----------' PacketLog.txt || true)
  [ "$entries" = 3 ] || { echo "$label: PacketLog.txt holds $entries entries, not 3"; exit 1; }
  echo "$label: no capability in the window, 3 datagrams captured and logged once each"
}

run_once plain
run_once planted-plugin QT_PLUGIN_PATH="$PLUGINS" QT_STYLE_OVERRIDE=trawletprobe TRAWLET_PROBE_OUT="$PWD/probe.txt"
[ "$(cat probe.txt 2>/dev/null)" = "plugin ran: packet socket refused: EPERM" ] ||
  { echo "the planted plugin: $(cat probe.txt 2>/dev/null || echo 'did not run')"; exit 1; }
echo "the planted plugin ran and was refused its packet socket"
USER

cd "$home"
setpriv --reuid=nobody --regid=nogroup --init-groups \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" DISPLAY="$DISPLAY" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 INST="$inst" DRIVE="$inst/drive.py" WAITS="$inst/waits.sh" \
  PLUGINS="$inst/test-plugins" E2E_DEADLINE="$E2E_DEADLINE" \
  dbus-run-session -- bash "$home/as-user.sh"
