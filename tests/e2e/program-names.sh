# The Program column names a program by what it calls itself: a Python
# process that names itself sends UDP over loopback, and its rows read
# "name (PID)" over the accessibility bus. Naming it asks no DNS server:
# nothing goes to port 53 while Trawlet runs.
set -euo pipefail
. "$WAITS"

tcpdump -i any -n -U -w dns.pcap 'port 53' >tcpdump.out 2>&1 &
dump=$!
wait_for "tcpdump to listen" grep -q 'listening on' tcpdump.out

start_trawlet
$DRIVE wait-window

/usr/bin/python3 - >talker.pid <<'PY' &
import ctypes, os, socket, sys, time
ctypes.CDLL(None, use_errno=True).prctl(15, b'e2e-talker', 0, 0, 0)  # PR_SET_NAME
print(os.getpid(), flush=True)
sys.stdout.close()
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
out.bind(('127.0.0.1', 40998))
while True:
    out.sendto(b'who is talking', ('127.0.0.1', 40999))
    time.sleep(0.1)
PY
talker=$!
wait_for "the talker's pid" test -s talker.pid
$DRIVE exists 'table cell' "e2e-talker ($(cat talker.pid))"
kill "$talker"

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
kill -INT "$dump"
wait "$dump" || true
queries=$(tcpdump -n -r dns.pcap 2>/dev/null | wc -l)
[ "$queries" -eq 0 ] || { echo "$queries packets to or from port 53 while Trawlet ran:"; tcpdump -n -r dns.pcap; exit 1; }
echo "the talker's rows named it; no DNS packet"
