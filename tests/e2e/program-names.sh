# The Program column names a program by what it calls itself: a Python
# process that names itself sends UDP over loopback, and its rows read
# "name (PID)" over the accessibility bus; a socket of another user's
# process reads as that user. A DNS reply seen on the wire names its
# address: the tooltip of that address says the name, and with View > Names
# the Source and Destination columns show it (and a port its service name)
# until Names is unchecked again. Naming asks no DNS server: the one packet
# to or from port 53 while Trawlet runs is the reply the scenario sent.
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

# One reply, as a resolver would send it (there is none: a socket on port 53
# sends it): e2e.example is 127.9.8.7. Then a datagram to that address.
/usr/bin/python3 - <<'PY'
import socket, struct
name = b''.join(bytes([len(label)]) + label for label in (b'e2e', b'example')) + b'\0'
reply = (struct.pack('!HHHHHH', 0x2323, 0x8180, 1, 1, 0, 0) + name + struct.pack('!HH', 1, 1)
         + struct.pack('!HHHIH', 0xC00C, 1, 1, 60, 4) + socket.inet_aton('127.9.8.7'))
asker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
asker.bind(('127.0.0.1', 40995))
resolver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
resolver.bind(('127.0.0.53', 53))
resolver.sendto(reply, ('127.0.0.1', 40995))
asker.recv(512)
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'to a named peer', ('127.9.8.7', 40993))
PY
/usr/bin/python3 - <<'PY'
import os, socket, sys
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive
import pyatspi

pid = int(os.environ['TRAWLET_PID'])
app = drive.application(pid)
screen = drive.Screen()
packets = drive.find_list(app, 'Packets')
columns = ['#', 'Source IP', 'Source Port', 'Destination IP', 'Destination Port']


def row_where(**cells):
    def attempt():
        found = [r for r in drive.rows_of(packets, columns) if all(r[k.replace('_', ' ')] == v for k, v in cells.items())]
        return bool(found), found[-1] if found else f'no row with {cells}'
    return drive.wait_for(f'a row with {cells}', attempt, pause=0.2)


dns = row_where(Source_IP='127.0.0.53', Source_Port='53')
named = row_where(Destination_IP='127.9.8.7', Destination_Port='40993')
table = packets.queryTable()


def tip_of_named():
    """The tooltip of the row's Destination IP cell."""
    row = [r['#'] for r in drive.rows_of(packets, ['#'])].index(named['#'])
    cell = table.getAccessibleAt(row, drive.headings(packets).index('Destination IP'))
    return drive.tool_tip(screen, screen.window(pid), app, cell)


def shown(number):
    return next(r for r in drive.rows_of(packets, columns) if r['#'] == number)


# Names off at the start, on, off again: the columns follow, and the
# tooltip says the name whatever they show.
service = socket.getservbyport(53, 'udp')
for names_on in (False, True, False):
    if names_on != (drive.find(app, 'menu item', 'Names').getState().contains(pyatspi.STATE_CHECKED)):
        drive.find(app, 'menu item', 'Names').queryAction().doAction(0)
    wanted = {'Destination IP': 'e2e.example' if names_on else '127.9.8.7',
              'Source Port': service if names_on else '53'}
    drive.wait_for(f'with Names {"on" if names_on else "off"}, {wanted}',
                   lambda: ((shown(named['#'])['Destination IP'], shown(dns['#'])['Source Port'])
                            == (wanted['Destination IP'], wanted['Source Port']),
                            f"{shown(named['#'])}, {shown(dns['#'])}"), pause=0.2)
    tip = tip_of_named()
    if tip != 'e2e.example (127.9.8.7)':
        sys.exit(f'with Names {"on" if names_on else "off"}, the tooltip of 127.9.8.7 reads {tip!r}')
    print(f'with Names {"on" if names_on else "off"}: {wanted}, the tooltip {tip!r}')
PY

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
kill -INT "$dump"
wait "$dump" || true
seen=$(tcpdump -n -r dns.pcap 2>/dev/null)
if [ "$(echo "$seen" | wc -l)" -ne 1 ] || ! echo "$seen" | grep -q '127.0.0.53.53 > 127.0.0.1.40995: .* A 127.9.8.7'; then
  echo "packets to or from port 53 while Trawlet ran, not only the reply sent:"
  echo "$seen"
  exit 1
fi
echo "the talkers' rows named them; a DNS reply named its address; no DNS packet of Trawlet's"
