# `trawlet FILE`, as the desktop's "Open With" runs it: a pcap file of
# Ethernet frames, as tcpdump writes loopback, is listed row by row with the
# times it gives, the title names the file, and File > Close goes back to
# live capture.
set -euo pipefail
. "$WAITS"

/usr/bin/python3 - <<'PY'
import socket, struct, time

def datagram(port, data):
    udp = struct.pack('!HHHH', 5353, port, 8 + len(data), 0) + data
    return struct.pack('!BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), 1, 0x4000, 64, 17, 0,
                       socket.inet_aton('127.0.0.1'), socket.inet_aton('127.0.0.1')) + udp

# Noon and a quarter past noon, local time, today.
noon = time.mktime(time.localtime()[:3] + (12, 0, 0, 0, 0, -1))
with open('capture.pcap', 'wb') as out:
    out.write(struct.pack('<IHHiIII', 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
    for seconds, port, data in [(noon, 40771, b'one'), (noon + 900.25, 40772, b'second')]:
        frame = b'\0' * 12 + b'\x08\x00' + datagram(port, data)
        out.write(struct.pack('<IIII', int(seconds), int(seconds % 1 * 1e6), len(frame), len(frame)) + frame)
PY

start_trawlet -- capture.pcap
$DRIVE wait-window
$DRIVE expect 'capture.pcap - Trawlet' title
$DRIVE exists 'table cell' 40771
$DRIVE exists 'table cell' '12:00:00.000'
$DRIVE exists 'table cell' 40772
$DRIVE exists 'table cell' '12:15:00.250'

$DRIVE menu Close
$DRIVE expect 'Trawlet' title
# Sent again until listed: capture may take a moment to be back.
live_listed() {
  /usr/bin/python3 -c "
import socket
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'live', ('127.0.0.1', 40773))"
  [ "$($DRIVE count 'table cell' 40773)" -gt 0 ]
}
wait_for "a datagram sent after File > Close to be listed" live_listed
[ "$($DRIVE count 'table cell' 40771)" -eq 0 ] || { echo "the file's rows stayed after File > Close"; exit 1; }

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
echo "the file listed with its times, and live capture back after File > Close"
