# A user ticks both log boxes, some UDP datagrams pass, the user closes the
# window: PacketLog.txt holds one entry per datagram in the exact form, and
# WiFi.txt (no Wi-Fi adapter here) the header, the rule line and one empty line.
set -euo pipefail
. "$WAITS"

start_trawlet
$DRIVE wait-window
$DRIVE click 'check box' 'Enable Packet Logging'
$DRIVE click 'check box' 'Enable Wifi Logging'
# The boxes report themselves ticked once the program has handled the clicks.
$DRIVE checked 'check box' 'Enable Packet Logging'
$DRIVE checked 'check box' 'Enable Wifi Logging'

/usr/bin/python3 - <<'PY'
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 40406))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(5):
    out.sendto(b'line %d\nend' % i, ('127.0.0.1', 40406))
    time.sleep(0.05)
PY
# The five taken in (listed) before the close request.
$DRIVE expect 5 count 'table cell' 40406
$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }

/usr/bin/python3 - <<'PY'
import re, sys
log = open('PacketLog.txt', 'rb').read()
entry = (rb'---------- Packet ----------\r\n\t--- TIME ---\r\n\tDate:\t\d{1,2}/\d{1,2}/\d{4}\r\n\tTime:\t\d{1,2}:\d{1,2}:\d{1,2}\r\n\r\n'
         rb'\t--- IP HEADER ---\r\n\tVersion:\t\t4\r\n\tIHL:\t\t\t5\r\n\tTOS Precedence:\t\tRoutine\r\n'
         rb'\tTOS Delay:\t\tNormal\r\n\tTOS Throughput:\t\tNormal\r\n\tTOS Relibility:\t\tNormal\r\n'
         rb'\tTotal Length:\t\t38\r\n\tID:\t\t\t\d+\r\n\tReserved\t\t0\r\n\tFlag DF:\t\tYes\r\n\tFlag MF:\t\tNo\r\n'
         rb'\tFragment Offset:\t0\r\n\tTTL:\t\t\t64\r\n\tProtocol:\t\t17\r\n\tChecksum:\t\t\d+\r\n'
         rb'\tSrc IP:\t\t\t127\.0\.0\.1\r\n\tDst IP:\t\t\t127\.0\.0\.1\r\n\r\n'
         rb'\t--- UDP HEADER ---\r\n\tSrc Port:\t\t\d+\r\n\tDst Port:\t\t40406\r\n\tLength:\t\t\t18\r\n\tChecksum:\t\t\d+\r\n\r\n'
         rb'\t--- DATA ---\r\nline (\d)\r\nend\r\n-------------------------------------\r\n\r\n\r\n')
entries = re.findall(entry, log)
if [int(n) for n in entries] != list(range(5)) or re.sub(entry, b'', log) != b'':
    sys.exit('PacketLog.txt does not hold exactly the five entries:\n' + log.decode('latin-1')[:3000])
wifi = open('WiFi.txt', 'rb').read()
header = b'#     | MAC               | SSID                             | Mode | WEP | First Seen | Last Seen'
expected = header + b'\r\n' + b'-' * 98 + b'\r\n\r\n'
if wifi != expected:
    sys.exit('WiFi.txt is not the empty table:\n%r' % wifi)
print('both logs as expected')
PY
