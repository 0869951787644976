# The Program column names a program by what it calls itself: a Python
# process that names itself sends UDP over loopback, and its rows read
# "name (PID)" over the accessibility bus; a socket of another user's
# process reads as that user. Naming them asks no DNS server: nothing goes
# to port 53 while Trawlet runs.
set -euo pipefail
. "$WAITS"

tcpdump -i any -n -U -w dns.pcap 'port 53' >tcpdump.out 2>&1 &
dump=$!
talker= stranger=
trap 'kill $dump $talker $stranger 2>/dev/null || true' EXIT
wait_for "tcpdump to listen" grep -q 'listening on' tcpdump.out

start_trawlet
$DRIVE wait-window

# talk FROM TO: a process named e2e-talker that sends a datagram from port
# FROM to port TO ten times a second, its pid first on standard output.
talk() {
  /usr/bin/python3 - "$@" <<'PY'
import ctypes, os, socket, sys, time
ctypes.CDLL(None, use_errno=True).prctl(15, b'e2e-talker', 0, 0, 0)  # PR_SET_NAME
print(os.getpid(), flush=True)
sys.stdout.close()
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
out.bind(('127.0.0.1', int(sys.argv[1])))
while True:
    out.sendto(b'who is talking', ('127.0.0.1', int(sys.argv[2])))
    time.sleep(0.1)
PY
}
# The window holds no capabilities, so (as for any user) a process of its
# own user is one without them; the other user's is nobody's.
setpriv --bounding-set=-all --inh-caps=-all bash -c "$(declare -f talk); talk 40998 40999" >talker.pid &
talker=$!
setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c "$(declare -f talk); talk 40996 40997" >stranger.pid &
stranger=$!
wait_for "the talkers' pids" test -s talker.pid -a -s stranger.pid
for cell in "e2e-talker ($(cat talker.pid))" "[nobody]"; do
  if ! $DRIVE exists 'table cell' "$cell"; then
    $DRIVE dump | grep 'table cell' | tail -20
    exit 1
  fi
done
kill "$(cat talker.pid)" "$(cat stranger.pid)"

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
kill -INT "$dump"
wait "$dump" || true
queries=$(tcpdump -n -r dns.pcap 2>/dev/null | wc -l)
[ "$queries" -eq 0 ] || { echo "$queries packets to or from port 53 while Trawlet ran:"; tcpdump -n -r dns.pcap; exit 1; }
echo "the talkers' rows named them; no DNS packet"
