# An interface that comes after the start is captured as it comes: a veth
# pair to a peer of its own, made once the window is up, and a UDP
# datagram to that peer shows as a row without a restart.
set -euo pipefail
. "$WAITS"

start_trawlet
$DRIVE wait-window

veth_to_namespace trawlet-late trawlet-peer 10.78.0.1 10.78.0.2

# Sent again until it shows: the interface is captured some time after it
# comes, and a datagram before that is not listed.
sent_and_listed() {
  /usr/bin/python3 -c "import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'late', ('10.78.0.2', 40020))"
  [ "$($DRIVE count 'table cell' '10.78.0.2')" -gt 0 ]
}
seen=1
wait_for "a row for the interface made after the start" sent_and_listed || seen=0
kill "$far" 2>/dev/null || true
[ "$seen" -eq 1 ] || { cat trawlet.out; kill -9 "$pid"; exit 1; }

# Two interfaces, one packet socket in the namespace (the helper's), and
# none among the window's descriptors.
packet=$(awk 'NR > 1 { print $NF }' /proc/net/packet)
[ "$(echo "$packet" | wc -l)" -eq 1 ] || { echo "packet sockets: $packet"; exit 1; }
for fd in /proc/$pid/fd/*; do
  if [ "$(readlink "$fd")" = "socket:[$packet]" ]; then echo "the window holds the packet socket"; exit 1; fi
done

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
echo "the interface made after the start was captured"
