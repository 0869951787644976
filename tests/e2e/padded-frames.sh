# Frames as a wired card delivers them, sent into a veth pair: short frames
# padded to 60 bytes (with a trailer that is not zeros), TCP segments with
# timestamp options, a datagram with IP options. PacketLog.txt must hold the
# payload and only the payload of each, with the ports from the right place.
set -euo pipefail
. "$WAITS"

ip link add trawlet0 type veth peer name trawlet1
ip addr add 10.77.0.1/24 dev trawlet0
ip link set trawlet0 up
ip link set trawlet1 up

start_trawlet
$DRIVE wait-window
$DRIVE click 'check box' 'Enable Packet Logging'
$DRIVE checked 'check box' 'Enable Packet Logging'

/usr/bin/python3 - <<'PY'
import socket, struct, time

def mac(name):
    probe = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    probe.bind((name, 0))
    return probe.getsockname()[4]

def datagram(protocol, transport, options=b''):
    total = 20 + len(options) + len(transport)
    header = struct.pack('!BBHHHBBH4s4s', 0x40 | (5 + len(options) // 4), 0, total, 1, 0x4000, 64, protocol, 0,
                         socket.inet_aton('10.77.0.2'), socket.inet_aton('10.77.0.1'))
    return header + options + transport

def udp(port, data):
    return struct.pack('!HHHH', 5353, port, 8 + len(data), 0) + data

def tcp(port, data, options=b''):
    offset = (20 + len(options)) // 4
    return struct.pack('!HHIIBBHHH', 40000, port, 1, 1, offset << 4, 0x18, 512, 0, 0) + options + data

timestamps = bytes([1, 1, 8, 10, 0, 1, 0xe2, 0x40, 0, 0, 0x30, 0x39])
router_alert = bytes([0x94, 4, 0, 0])
frames = [
    datagram(17, udp(40001, b'hi')),
    datagram(6, tcp(40002, b'')),
    datagram(6, tcp(40003, b'hello', timestamps)),
    datagram(17, udp(40004, b'query'), router_alert),
]
out = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
out.bind(('trawlet1', 0))
for d in frames:
    frame = mac('trawlet0') + mac('trawlet1') + b'\x08\x00' + d
    out.send(frame + b'\xee' * max(0, 60 - len(frame)))
    time.sleep(0.05)
PY
# The four taken in before the close request: the last one is listed.
$DRIVE exists 'table cell' 40004
$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }

/usr/bin/python3 - <<'PY'
import re, sys
log = open('PacketLog.txt', 'rb').read()
entries = [e for e in log.split(b'---------- Packet ----------\r\n')[1:] if b'\tSrc IP:\t\t\t10.77.0.2\r\n' in e]
seen = {}
for e in entries:
    port = int(re.search(rb'\tDst Port:\t\t(\d+)\r\n', e).group(1))
    data = re.search(rb'\t--- DATA ---\r\n(.*)\r\n-{37}\r\n\r\n\r\n$', e, re.S)
    seen[port] = data.group(1) if data else None
expected = {40001: b'hi', 40002: b'', 40003: b'hello', 40004: b'query'}
if seen != expected:
    sys.exit('payloads in PacketLog.txt: %r, expected %r' % (seen, expected))
print('each frame logged with its payload and only its payload')
PY
