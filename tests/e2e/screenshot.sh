# Not a test: a picture of the window with some traffic, for people to look
# at. Writes $SCREENSHOT (default screenshot.png in the work directory).
set -euo pipefail
. "$WAITS"
start_trawlet
$DRIVE wait-window
/usr/bin/python3 - <<'PY'
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 53535))
srv = socket.socket(); srv.bind(('127.0.0.1', 8080)); srv.listen()
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(20):
    out.sendto(b'query %d\n' % i, ('127.0.0.1', 53535))
    c = socket.create_connection(('127.0.0.1', 8080)); a, _ = srv.accept()
    c.sendall(b'GET / HTTP/1.0\r\n\r\n'); a.sendall(b'HTTP/1.0 200 OK\r\n\r\nhello'); c.close(); a.close()
    time.sleep(0.02)
PY
$DRIVE expect 20 count 'table cell' 53535
$DRIVE click tree Packets || true
$DRIVE click 'page tab' 'Data' || true
$DRIVE click 'radio button' 'Hex' || true
$DRIVE sync
import -window root "${SCREENSHOT:-$PWD/screenshot.png}"
$DRIVE close-window
wait "$pid" || true
