# View > Programs counts what was sent: a program named e2e-counter sends
# UDP datagrams of a known size over loopback (to e2e-echo) and over a veth
# pair into another namespace (to an echo there), each answered with a
# datagram of another size, and holds a TCP connection to e2e-echo that
# carries a request and its answer. Read over the accessibility bus, the
# Programs window's rows for e2e-counter and e2e-echo hold exactly those
# packets and bytes in and out (IP datagrams, headers and all; TCP as
# tcpdump saw it on loopback) and their number of peers; the packet list
# names e2e-counter on its veth rows both ways. Once e2e-counter has ended,
# a datagram from the far end to its port reads "?".
set -euo pipefail
. "$WAITS"

far= echo= far_echo= counter= dump=
trap 'kill $far $echo $far_echo $counter $dump 2>/dev/null || true' EXIT

# The far end of the veth pair: a namespace of its own.
veth_to_namespace tw-counts tw-far 10.23.0.1 10.23.0.2

# named.py NAME CODE ARGUMENT...: a process that names itself, then runs
# CODE with the arguments.
cat >named.py <<'PY'
import ctypes, sys
ctypes.CDLL(None).prctl(15, sys.argv[1].encode(), 0, 0, 0)  # PR_SET_NAME
code = sys.argv[2]
sys.argv = sys.argv[1:2] + sys.argv[3:]
exec(code)
PY
# Answers each UDP datagram to ADDRESS:40310 with 40 bytes and each TCP
# request there with 300; "ready" once both listen.
ECHO='
import socket, sys, threading
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind((sys.argv[1], 40310))
tcp = socket.socket()
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind((sys.argv[1], 40310))
tcp.listen()
def serve():
    while True:
        c, _ = tcp.accept()
        while c.recv(4096):
            c.sendall(b"a" * 300)
threading.Thread(target=serve, daemon=True).start()
print("ready", flush=True)
while True:
    _, peer = udp.recvfrom(4096)
    udp.sendto(b"e" * 40, peer)
'
# The window holds no capabilities, so (as for any user) the processes of
# its own user are those without them.
asuser=(setpriv --bounding-set=-all --inh-caps=-all)
"${asuser[@]}" /usr/bin/python3 named.py e2e-echo "$ECHO" 127.0.0.1 >echo.out &
echo=$!
nsenter --net=/proc/$far/ns/net /usr/bin/python3 -c "$ECHO" 10.23.0.2 >far-echo.out &
far_echo=$!
wait_for "the echoes to listen" grep -qs ready echo.out far-echo.out

tcpdump -i lo -n -U -w tcp.pcap 'tcp port 40310' >tcpdump.out 2>&1 &
dump=$!
wait_for "tcpdump to listen" grep -q 'listening on' tcpdump.out

start_trawlet
$DRIVE wait-window

# 25 datagrams of 100 bytes from 127.0.0.1:40311 and 15 from 10.23.0.1:40312,
# each waiting for its answer; a TCP request of 500 bytes and its answer of
# 300 read whole. "sent" once all came back; then waits to be ended, its
# sockets open (the window counts a program's traffic while its sockets
# are there).
COUNTER='
import signal, socket, sys
kept = []
for address, port, peer, count in (("127.0.0.1", 40311, "127.0.0.1", 25), ("10.23.0.1", 40312, "10.23.0.2", 15)):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    kept.append(s)
    s.bind((address, port))
    s.settimeout(30)
    for _ in range(count):
        s.sendto(b"c" * 100, (peer, 40310))
        s.recvfrom(4096)
t = socket.create_connection(("127.0.0.1", 40310), timeout=30, source_address=("127.0.0.1", 40313))
t.sendall(b"r" * 500)
got = 0
while got < 300:
    got += len(t.recv(4096))
print("sent", flush=True)
signal.pause()
'
"${asuser[@]}" /usr/bin/python3 named.py e2e-counter "$COUNTER" >counter.out &
counter=$!
wait_for "e2e-counter to have its answers" grep -qs sent counter.out

$DRIVE key alt+v p
/usr/bin/python3 - "$counter" "$echo" <<'PY'
import os, struct, sys
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive

counter, echo = sys.argv[1:3]
app = drive.application(int(os.environ['TRAWLET_PID']))


def tcp_sent():
    """What each end of the TCP connection sent as tcpdump saw it on
    loopback (a pcap file): e2e-counter's (port 40313) and e2e-echo's
    packets and IP bytes."""
    data = open('tcp.pcap', 'rb').read()
    sent = {'counter': [0, 0], 'echo': [0, 0]}
    if len(data) < 24:
        return sent
    order = '<' if data[:4] == b'\xd4\xc3\xb2\xa1' else '>'
    link = struct.unpack(order + 'I', data[20:24])[0]
    ip = {1: 14, 113: 16, 276: 20}[link]  # Ethernet, Linux cooked v1, v2
    at = 24
    while at + 16 <= len(data):
        captured = struct.unpack(order + 'I', data[at + 8:at + 12])[0]
        frame = data[at + 16:at + 16 + captured]
        if len(frame) < captured:
            break  # being written
        at += 16 + captured
        length = struct.unpack('!H', frame[ip + 2:ip + 4])[0]
        source_port = struct.unpack('!H', frame[ip + (frame[ip] & 15) * 4:][:2])[0]
        side = sent['counter' if source_port == 40313 else 'echo']
        side[0] += 1
        side[1] += length
    return sent


def expected():
    tcp = tcp_sent()
    udp_out, udp_in = (25 + 15, (25 + 15) * (20 + 8 + 100)), (25 + 15, (25 + 15) * (20 + 8 + 40))
    echo_out, echo_in = (25, 25 * (20 + 8 + 40)), (25, 25 * (20 + 8 + 100))
    return {
        ('e2e-counter', counter): {
            'Packets Out': udp_out[0] + tcp['counter'][0], 'Bytes Out': udp_out[1] + tcp['counter'][1],
            'Packets In': udp_in[0] + tcp['echo'][0], 'Bytes In': udp_in[1] + tcp['echo'][1], 'Peers': 2},
        ('e2e-echo', echo): {
            'Packets Out': echo_out[0] + tcp['echo'][0], 'Bytes Out': echo_out[1] + tcp['echo'][1],
            'Packets In': echo_in[0] + tcp['counter'][0], 'Bytes In': echo_in[1] + tcp['counter'][1], 'Peers': 1},
    }


programs = drive.find_list(app, 'Programs')
columns = ['Program', 'PID', 'Packets In', 'Packets Out', 'Bytes In', 'Bytes Out', 'Peers']


def attempt():
    wanted = expected()
    shown = {(row['Program'], row['PID']): {k: int(v) for k, v in row.items() if k not in ('Program', 'PID')}
             for row in drive.rows_of(programs, columns)}
    return all(shown.get(program) == counts for program, counts in wanted.items()), f'{shown}, wanted {wanted}'


# The window counts once a second, and a late ACK may still come.
print('read:', drive.wait_for('the Programs window to count what was sent', attempt, pause=0.2))
PY

# Both ways over the veth pair, e2e-counter's rows name it.
/usr/bin/python3 - "$counter" <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive

named = f'e2e-counter ({sys.argv[1]})'
app = drive.application(int(os.environ['TRAWLET_PID']))
packets = drive.find_list(app, 'Packets')
columns = ['Source IP', 'Source Port', 'Destination IP', 'Destination Port', 'Program']


def attempt():
    rows = drive.rows_of(packets, columns)
    out = [r for r in rows if (r['Source IP'], r['Source Port']) == ('10.23.0.1', '40312')]
    back = [r for r in rows if (r['Destination IP'], r['Destination Port']) == ('10.23.0.1', '40312')]
    programs = {r['Program'] for r in out + back}
    return len(out) == len(back) == 15 and programs == {named}, f'{len(out)} out, {len(back)} back: {programs}'


drive.wait_for(f'the veth rows to read {named!r}', attempt, pause=0.2)
PY

# The socket goes with its program; a datagram to its port afterwards is
# no program's. Sent again until it reads "?": the window learns that the
# socket is gone within some seconds, and rows before then keep the name.
kill "$counter"
end_of "$counter" "e2e-counter to end" || exit 1
kill "$far_echo"
end_of "$far_echo" "the far echo to end" || exit 1
late_reads_unknown() {
  nsenter --net=/proc/$far/ns/net /usr/bin/python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("10.23.0.2", 40310))
s.sendto(b"late", ("10.23.0.1", 40312))'
  /usr/bin/python3 - <<'PY'
import os, sys
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive

app = drive.application(int(os.environ['TRAWLET_PID']))
packets = drive.find_list(app, 'Packets')
columns = ['Source IP', 'Destination Port', 'Size', 'Program']


def settled():
    late = [r for r in drive.rows_of(packets, columns)
            if (r['Source IP'], r['Destination Port'], r['Size']) == ('10.23.0.2', '40312', '4')]
    return bool(late) and late[-1]['Program'] != '\u2026', late[-1]['Program'] if late else 'no row yet'


program = drive.wait_for('the late row to settle', settled, pause=0.2)
print(f'the late datagram reads {program!r}')
sys.exit(program != '?')
PY
}
wait_for "a datagram to the port of a program that ended to read ?" late_reads_unknown || exit 1

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
echo "the Programs window counted what was sent; a gone socket's datagram read ?"
