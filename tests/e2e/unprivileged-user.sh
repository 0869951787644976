# Trawlet installed as capture tools are: the helper with its capabilities,
# root-owned, mode 0750, executable by one group; the window with an old
# setcap left on it. An ordinary user of that group (nobody:nogroup here)
# starts it: the window holds no capability yet captures through the
# helper, and a plugin planted through QT_PLUGIN_PATH runs without any.
# lo gets a second address: each packet is still listed once.
set -euo pipefail

ip addr add 192.0.2.10/32 dev lo
chmod 755 .
inst=$PWD/inst home=$PWD/home
mkdir -p "$inst" "$home"
cp "$TRAWLET" "$inst/trawlet"
cp "$(dirname "$TRAWLET")/trawlet-capture" "$inst/trawlet-capture"
chown root:nogroup "$inst/trawlet-capture"
chmod 0750 "$inst/trawlet-capture"
setcap cap_net_raw,cap_net_admin+ep "$inst/trawlet-capture"
setcap cap_net_raw,cap_net_admin+ep "$inst/trawlet"
chown nobody:nogroup "$home"
plugins=$(dirname "$TRAWLET")/test-plugins

# Everything the user runs, in a session bus and accessibility bus of the
# user's own, so that the driver sees the user's window.
cat >"$home/as-user.sh" <<'USER'
set -euo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
sleep 0.5
caps() { grep -E "^$2:" "/proc/$1/status" | awk '{print $2}'; }

run_once() {  # $1: what to call this run in messages; the rest: extra environment
  local label=$1; shift
  rm -f PacketLog.txt probe.txt
  env "$@" "$INST/trawlet" >"trawlet-$label.out" 2>&1 &
  local pid=$!
  $DRIVE wait-window Trawlet
  for key in CapPrm CapEff CapAmb; do
    [ "$(caps $pid $key)" = 0000000000000000 ] || { echo "$label: the window holds $key $(caps $pid $key)"; exit 1; }
  done
  local helper="" held=""
  for _ in $(seq 50); do
    helper=$(pgrep -P $pid -x trawlet-capture) && held=$(caps $helper CapEff)
    # cap_net_admin alone: cap_net_raw goes once the packet sockets are open.
    [ "$held" = 0000000000001000 ] && break
    sleep 0.1
  done
  [ -n "$helper" ] || { echo "$label: no capture helper"; exit 1; }
  [ "$held" = 0000000000001000 ] || { echo "$label: helper holds $held"; exit 1; }
  $DRIVE click 'check box' 'Enable Packet Logging'
  $DRIVE checked 'check box' 'Enable Packet Logging'
  /usr/bin/python3 -c '
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(("127.0.0.1", 40411))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(3):
    out.sendto(b"unprivileged %d" % i, ("127.0.0.1", 40411)); time.sleep(0.05)
'
  sleep 0.5
  $DRIVE close-window Trawlet
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "$label: Trawlet did not end"; kill -9 $pid; exit 1; fi
  wait $pid || { echo "$label: Trawlet failed:"; cat "trawlet-$label.out"; exit 1; }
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
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 INST="$inst" DRIVE="$DRIVE" PLUGINS="$plugins" \
  dbus-run-session -- bash "$home/as-user.sh"
