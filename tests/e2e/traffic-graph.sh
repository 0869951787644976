# View > Traffic Graph under a known flood: 2,000 UDP datagrams a second to
# loopback for 5 s, then none. Read over the accessibility bus as a screen
# reader would, the graph's "UDP in" series rises to the flood's rate (its
# bytes series to 92 bytes a datagram) and falls back to 0; nothing is
# counted as TCP or as outgoing. With SHOT set, the window is saved there as
# a PNG at the flood's height.
set -euo pipefail
. "$WAITS"

# DARK=1: as on a dark desktop (a dark style, see darkstyle/).
start_trawlet ${DARK:+QT_STYLE_OVERRIDE=trawletdark "QT_PLUGIN_PATH=$(dirname "$TRAWLET")/test-plugins-dark"}
$DRIVE wait-window
$DRIVE key ctrl+g

/usr/bin/python3 - <<'PY'
import os, socket, subprocess, sys, threading, time
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive

RATE, SECONDS, PAYLOAD = 2000, 5, 64
pid = int(os.environ['TRAWLET_PID'])
app = drive.application(pid)


charts = {name: drive.find_chart(app, name) for name in ('Packets per second', 'Bytes per second')}


def values(chart):
    return {name: value for name, _, value in drive.chart_series(charts[chart])}


def flood():
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 40611))
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sent, start = 0, time.monotonic()
    while sent < RATE * SECONDS:
        due = min(RATE * SECONDS, int((time.monotonic() - start) * RATE))
        while sent < due:
            out.sendto(b'x' * PAYLOAD, ('127.0.0.1', 40611)); sent += 1
        time.sleep(0.002)


before = values('Packets per second')
if set(before) != {'TCP in packets/s', 'UDP in packets/s', 'TCP out packets/s', 'UDP out packets/s'}:
    sys.exit(f'the packets chart reads {before}')
sender = threading.Thread(target=flood)
sender.start()
readings, peak_bytes, shot = [], 0, False
end = drive.deadline()
while time.time() < end:
    packets = values('Packets per second')
    readings.append(packets['UDP in packets/s'])
    if packets['TCP in packets/s'] or packets['TCP out packets/s'] or packets['UDP out packets/s']:
        sys.exit(f'traffic counted where there was none: {packets}')
    if readings[-1] >= RATE * 0.9:
        peak_bytes = max(peak_bytes, values('Bytes per second')['UDP in bytes/s'])
        if os.environ.get('SHOT') and not shot:
            subprocess.run([os.environ['DRIVE'], 'shot', 'Trawlet Traffic Graph', os.environ['SHOT']], check=True)
            shot = True
    if not sender.is_alive() and max(readings) > 0 and readings[-1] == 0:
        break
    time.sleep(0.2)
sender.join()
peak = max(readings)
print(f'UDP in packets/s as read: {readings[0]:g} .. peak {peak:g} .. {readings[-1]:g} ({len(readings)} readings)')
if not RATE * 0.85 <= peak <= RATE * 1.15:
    sys.exit(f'the peak {peak} is not the flood rate {RATE}')
if readings[-1] != 0 or readings.index(peak) > len(readings) - 2:
    sys.exit(f'the graph did not fall back to 0 after the flood: {readings}')
if not RATE * 0.85 * 92 <= peak_bytes <= RATE * 1.15 * 92:
    sys.exit(f'bytes per second at the peak: {peak_bytes}, not 92 a datagram')
print(f'peak bytes/s {peak_bytes:g} ({peak_bytes / 92:g} datagrams of 92 bytes)')
PY

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || { cat trawlet.out; exit 1; }
[ "$status" -eq 0 ] || { cat trawlet.out; echo "Trawlet exited with $status"; exit 1; }
echo "the traffic graph rose to the flood's rate and fell back"
