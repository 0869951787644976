# A named pipe that nobody reads sits where PacketLog.txt goes and the user
# ticks packet logging: rows keep arriving (the log's open never waits),
# nothing is written through the pipe, stderr says once why the log is not
# written, and the window closes within 2 s of the close request.
set -euo pipefail
. "$WAITS"

mkfifo PacketLog.txt
start_trawlet
$DRIVE wait-window
$DRIVE click 'check box' 'Enable Packet Logging'
$DRIVE checked 'check box' 'Enable Packet Logging'

send() {  # send SOURCE_PORT COUNT
/usr/bin/python3 - "$1" "$2" <<'PY'
import socket, sys
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 40408))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); out.bind(('127.0.0.1', int(sys.argv[1])))
for i in range(int(sys.argv[2])):
    out.sendto(b'x' * 32, ('127.0.0.1', 40408))
PY
}

send 41001 300
$DRIVE exists 'table cell' '41001' || { echo "no row arrived"; cat trawlet.out; exit 1; }
# Later packets still reach the list: nothing hangs on the log.
send 41002 20
$DRIVE exists 'table cell' '41002' || { echo "rows stopped arriving"; cat trawlet.out; exit 1; }

$DRIVE close-window
start=$(date +%s%N)
end_of "$pid" "Trawlet to end after the close request" || { cat trawlet.out; exit 1; }
took=$((($(date +%s%N) - start) / 1000000))
echo "ended $took ms after the close request"
[ "$took" -le 2000 ] || { echo "Trawlet did not end within 2 s"; exit 1; }
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }

[ -p PacketLog.txt ] || { echo "PacketLog.txt is no longer the pipe"; exit 1; }
lines=$(grep -c '^trawlet: cannot write PacketLog.txt: No such device or address;' trawlet.out || true)
[ "$lines" -eq 1 ] || { echo "expected one stderr line about the log, got:"; cat trawlet.out; exit 1; }
echo "rows kept arriving past a FIFO log; closed in time"
