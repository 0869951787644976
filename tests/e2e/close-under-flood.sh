# Packets flood in over loopback; the user closes the window. The program
# must show the packets, then end cleanly within a few seconds.
set -euo pipefail

"$TRAWLET" >trawlet.out 2>&1 &
pid=$!
$DRIVE wait-window Trawlet

# A bounded UDP flood to loopback, with the port held open so that no ICMP
# replies double the traffic.
/usr/bin/python3 - <<'PY' &
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 40404))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
end = time.time() + 4
sent = 0
while time.time() < end and sent < 400000:
    out.sendto(b'x' * 64, ('127.0.0.1', 40404)); sent += 1
PY
flood=$!

# Rows arrive: a UDP row is on screen.
sleep 1
$DRIVE exists 'table cell' 'UDP' || { echo "no UDP row appeared"; cat trawlet.out; exit 1; }

$DRIVE close-window Trawlet
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "Trawlet did not end within 10 s of the close request"
  kill -9 "$pid"
  exit 1
fi
status=0
wait "$pid" || status=$?
wait "$flood" || true
cat trawlet.out
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; exit 1; }
echo "closed cleanly under a flood"
