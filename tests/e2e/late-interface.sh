# An interface that comes after the start is captured as it comes: a veth
# pair to a peer of its own, made once the window is up, and a UDP
# datagram to that peer shows as a row without a restart.
set -euo pipefail

"$TRAWLET" >trawlet.out 2>&1 &
pid=$!
$DRIVE wait-window Trawlet

unshare --net sleep 120 &
peer=$!
ours=$(readlink /proc/self/ns/net)
for _ in $(seq 100); do
  [ "$(readlink /proc/$peer/ns/net 2>/dev/null)" != "$ours" ] && break
  sleep 0.05
done
ip link add trawlet-late type veth peer name trawlet-peer netns "$peer"
ip addr add 10.78.0.1/24 dev trawlet-late
ip link set trawlet-late up
nsenter --net=/proc/$peer/ns/net sh -c 'ip link set lo up && ip addr add 10.78.0.2/24 dev trawlet-peer && ip link set trawlet-peer up'

seen=0
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'late', ('10.78.0.2', 40020))"
  if $DRIVE exists 'table cell' '10.78.0.2'; then seen=1; break; fi
  sleep 0.2
done
kill "$peer" 2>/dev/null || true
[ "$seen" -eq 1 ] || { echo "no row for the interface made after the start"; cat trawlet.out; kill -9 "$pid"; exit 1; }

# Two interfaces, one packet socket in the namespace (the helper's), and
# none among the window's descriptors.
packet=$(awk 'NR > 1 { print $NF }' /proc/net/packet)
[ "$(echo "$packet" | wc -l)" -eq 1 ] || { echo "packet sockets: $packet"; exit 1; }
for fd in /proc/$pid/fd/*; do
  if [ "$(readlink "$fd")" = "socket:[$packet]" ]; then echo "the window holds the packet socket"; exit 1; fi
done

$DRIVE close-window Trawlet
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "Trawlet did not end"; kill -9 "$pid"; exit 1; fi
wait "$pid"
echo "the interface made after the start was captured"
