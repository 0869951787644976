# Packets flood in over loopback; the user closes the window. The program
# must show the packets, then end cleanly.
set -euo pipefail
. "$WAITS"

start_trawlet
$DRIVE wait-window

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
$DRIVE exists 'table cell' 'UDP' || { cat trawlet.out; exit 1; }

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || { cat trawlet.out; exit 1; }
wait "$flood" || true
cat trawlet.out
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; exit 1; }
echo "closed cleanly under a flood"
