# A row stands for its packet under a flood: at 8,000 and then 25,000
# datagrams a second through the real listener and window, 500 clicks and
# 500 key presses (E2E_ACTIONS of each; Up, Down, Home, End) each show in
# Packet Info exactly the packet of the row they select, read through the
# accessibility bus; Copy puts exactly the highlighted row on the
# clipboard; a selected row that leaves the list leaves no row highlighted,
# and Copy then copies nothing.
#
# Each datagram carries its sequence number three ways: its source address
# and source port (in the row) and its IP ID (in Packet Info). After each
# click or key the list is paused (Ctrl+E) in the same breath, so that what
# the list and Packet Info show can be read at leisure, then resumed.
set -euo pipefail
. "$WAITS"

start_trawlet
$DRIVE wait-window

/usr/bin/python3 - <<'PY'
import os, random, socket, struct, subprocess, sys, time
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive
import pyatspi

PERIOD = 40000  # sequence numbers are told apart modulo this


def key_of(source_ip, source_port=None, ip_id=None):
    """The sequence number modulo PERIOD from what a row or Packet Info shows."""
    if source_port is not None:
        return int(source_port) - 20000
    return int(ip_id) - 1


FLOOD = r'''
import socket, struct, sys, time
rate = int(sys.argv[1])
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(("127.0.0.1", 40500))
out = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
s = 0
start = time.monotonic()
while True:
    due = int((time.monotonic() - start) * rate)
    while s < due:
        s += 1
        k = s % 40000
        src = bytes([127, 1, k >> 8, k & 255])
        data = b"seq %08d" % s
        udp = struct.pack("!HHHH", 20000 + k, 40500, 8 + len(data), 0) + data
        ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 1 + k, 0x4000, 64, 17, 0, src,
                         bytes([127, 0, 0, 1]))
        out.sendto(ip + udp, ("127.0.0.1", 0))
    time.sleep(0.002)
'''

pid = int(os.environ['TRAWLET_PID'])
screen = drive.Screen()
window = screen.window(pid)
app = drive.application(pid)
packets = drive.find(app, 'tree', 'Packets')
table = packets.queryTable()
# Packet Info's IP page: the values, by the labels that name them.
values = {}
for acc, _ in drive.accessibles(app, cells=False):
    try:
        for relation in acc.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                values[relation.getTarget(0).name] = acc
    except Exception:
        pass
if 'Source:' not in values or 'ID:' not in values:
    sys.exit(f'no Source: and ID: on the IP page, only {sorted(values)}')
pause = drive.find(app, 'menu item', 'Pause List')
x, y, width, height = packets.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
screen.focus(window)

failures = []


def fail(what):
    failures.append(what)
    print('FAIL ' + what)


def highlighted(columns):
    """The cells of the highlighted row, or None; the list is paused."""
    rows = table.getSelectedRows()
    if not rows:
        return None
    return [table.getAccessibleAt(rows[0], c).name for c in columns]


def shown():
    return values['Source:'].name, values['ID:'].name


def one_rate(rate, clicks, keys):
    flood = subprocess.Popen([sys.executable, '-c', FLOOD, str(rate)])
    counts = dict(clicks=0, keys=0, left=0, copies=0, nothing_copied=0)
    try:
        drive.wait_for('a full list under the flood', lambda: (table.nRows >= 1000, f'{table.nRows} rows'))
        actions = ['click', 'key'] * clicks
        names = ['Up', 'Down', 'End', 'Up', 'Home', 'Down']
        for i, action in enumerate(actions[:clicks + keys]):
            copy = i % 4 == 3
            if action == 'click':
                # A row near the end, where a followed list shows its rows,
                # above the horizontal scroll bar the Program column brings.
                at = (x + width // 3, y + height - 24 - random.randrange(max(1, height - 56)))
                screen.click(window, *at, wait=False)
                what = f'click at y={at[1] - y}'
                keys_now = []
            else:
                keys_now = [names[i // 2 % len(names)]]
                what = keys_now[0]
            # Pause in the same breath: the list and Packet Info stand still.
            screen.keys(window, keys_now + (['ctrl+c'] if copy else []) + ['ctrl+e'], each=False)
            if not pause.getState().contains(pyatspi.STATE_CHECKED):
                fail(f'{rate}/s {what}: Ctrl+E did not pause the list')
                break
            row = highlighted(range(9) if copy else (0, 1, 2, 3))
            source, ip_id = shown()
            if row is None:
                # The row left the list: Packet Info still shows its packet,
                # older than every row listed.
                counts['left'] += 1
                top = [table.getAccessibleAt(0, c).name for c in (2, 3)]
                age = (key_of(*top) - key_of(source, ip_id=ip_id)) % PERIOD
                if not 0 < age < PERIOD // 2:
                    fail(f'{rate}/s {what}: no row highlighted, Packet Info shows {source} ID {ip_id}, '
                         f'not older than the top row {top}')
                if copy:
                    before = drive.clipboard(screen)
                    screen.keys(window, ['ctrl+c'])
                    if drive.clipboard(screen) != before:
                        fail(f'{rate}/s {what}: Copy with no row highlighted copied something')
                    counts['nothing_copied'] += 1
            else:
                number, _, row_source, row_port = row[:4]
                if row_source != source or key_of(row_source, row_port) != key_of(source, ip_id=ip_id):
                    fail(f'{rate}/s {what}: row #{number} {row_source}:{row_port}, '
                         f'Packet Info {source} ID {ip_id}')
                else:
                    counts['clicks' if action == 'click' else 'keys'] += 1
                if copy:
                    counts['copies'] += 1
                    pasted = drive.clipboard(screen) or ''
                    lines = pasted.split('\n')
                    if len(lines) != 3 or lines[1] != '\t'.join(row):
                        fail(f'{rate}/s {what}: copied {lines[1:2]}, highlighted {row}')
            # Resumed; the next click or key comes after it.
            screen.keys(window, ['ctrl+e'], each=False, wait=False)
    finally:
        flood.kill()
        flood.wait()
    print(f'{rate}/s: {counts["clicks"]} clicks and {counts["keys"]} keys showed their row\'s packet, '
          f'{counts["left"]} selected rows left the list before the pause and left none highlighted; '
          f'{counts["copies"]} copies of the highlighted row, {counts["nothing_copied"]} of none')


try:
    for rate in (8000, 25000):
        one_rate(rate, int(os.environ.get('E2E_ACTIONS', 500)), int(os.environ.get('E2E_ACTIONS', 500)))
except drive.RanOut as e:
    fail(str(e))
if failures:
    sys.exit(f'{len(failures)} failures')
PY

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || { cat trawlet.out; exit 1; }
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
echo "every click and key showed its row's packet under floods"
