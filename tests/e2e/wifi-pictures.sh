# View > Wi-Fi Signal over recorded scans: the window runs over a Wi-Fi
# driver that answers every scan with the nine recorded networks
# (trawlet-scan-replay, beside the program). Read over the accessibility bus
# as a screen reader would: the network we are associated with is marked
# "connected" in the WiFi list; the Signal tab draws a line for every
# network, and only for the chosen one once a row is chosen; the Channels
# tab draws every network in its band with its channel's width. With SHOTS
# set, both tabs are saved there as PNGs (SHOT_SUFFIX names them).
set -euo pipefail
. "$WAITS"

# DARK=1: as on a dark desktop (a dark style, see darkstyle/).
start_trawlet ${DARK:+QT_STYLE_OVERRIDE=trawletdark "QT_PLUGIN_PATH=$(dirname "$TRAWLET")/test-plugins-dark"} \
  "$(dirname "$TRAWLET")/trawlet-scan-replay"
$DRIVE wait-window
$DRIVE exists 'table cell' '14:22:DB:00:D7:25' || { cat trawlet.out; exit 1; }
$DRIVE menu 'Wi-Fi Signal'
$DRIVE exists chart 'Signal over time' || { cat trawlet.out; exit 1; }

/usr/bin/python3 - <<'PY'
import os, subprocess, sys
sys.path.insert(0, os.path.dirname(os.environ['DRIVE']))
import drive

pid = int(os.environ['TRAWLET_PID'])
app = drive.application(pid)
# The recordings' networks: name as listed, MAC, RSSI, band, channel, width.
NETWORKS = [
    ('dd-wrt', '00:25:9C:0A:0B:0C', -35, '2.4 GHz', 6, 20),
    ('CableWiFi', '00:0D:67:23:B8:46', -66, '2.4 GHz', 1, 20),
    ('COLEMANCDA', '18:A6:F7:99:81:90', -44, '2.4 GHz', 2, 20),
    ('Alsey Coleman Miller\u2019s iPhone', '7A:E2:8F:7C:0B:B2', -28, '2.4 GHz', 6, 20),
    ("Rowan's Desk", '14:22:DB:00:B6:65', -43, '5 GHz', 36, 80),
    ('(hidden)', '14:22:DB:00:06:A7', -33, '5 GHz', 36, 80),
    ("Hook 'em Horns", '14:22:DB:00:DA:05', -19, '5 GHz', 36, 80),
    ("Hook 'em Horns", '14:22:DB:00:D7:25', -28, '5 GHz', 36, 80),
    ('Test-WIFI', 'D6:B2:6A:A8:BC:B1', -30, '2.4 GHz', 1, 20),
]


def shown(chart):
    def attempt():
        got = {name: (text, value) for name, text, value in drive.series(app, chart)}
        return bool(got), got
    return drive.wait_for(f'series in {chart}', attempt, pause=0.2)


def expect(chart, wanted):
    def attempt():
        got = {name: text for name, text, _ in drive.series(app, chart)}
        return got == wanted, got
    drive.wait_for(f'{chart} to read {wanted}', attempt, pause=0.2)


# Connected: pyroute2-1's network, and only it.
for name, mac, *_ in NETWORKS:
    cell = drive.find(app, 'table cell', mac)
    if (cell.description == 'connected') != (mac == '14:22:DB:00:B6:65'):
        sys.exit(f'{mac} reads {cell.description!r}')
print('14:22:DB:00:B6:65 reads "connected", no other row does')

expect('Signal over time', {f'{n} ({m})': f'{r} dBm' for n, m, r, *_ in NETWORKS})
print('Signal: a line for each of the nine networks')
if os.environ.get('SHOTS'):
    subprocess.run([os.environ['DRIVE'], 'shot', 'Trawlet Wi-Fi Signal',
                    os.path.join(os.environ['SHOTS'], f"wifi-signal{os.environ.get('SHOT_SUFFIX', '')}.png")],
                   check=True)

subprocess.run([os.environ['DRIVE'], 'click', 'page tab', 'Channels'], check=True)
for band in ('2.4 GHz', '5 GHz'):
    expect(f'Channels at {band}', {f'{n} ({m})': f'channel {c}, {w} MHz, {r} dBm'
                                   for n, m, r, b, c, w in NETWORKS if b == band})
    print(f'Channels at {band}: each network of the band with its width')
if os.environ.get('SHOTS'):
    subprocess.run([os.environ['DRIVE'], 'shot', 'Trawlet Wi-Fi Signal',
                    os.path.join(os.environ['SHOTS'], f"channel-map{os.environ.get('SHOT_SUFFIX', '')}.png")],
                   check=True)
subprocess.run([os.environ['DRIVE'], 'click', 'page tab', 'Signal'], check=True)

# A row chosen in the WiFi list (the window closed, as it covers the list
# on a screen without a window manager): its line alone once it is back.
screen = drive.Screen()
screen.send(screen.window(pid, 'Trawlet Wi-Fi Signal'), screen.delete)
subprocess.run([os.environ['DRIVE'], 'click', 'table cell', 'dd-wrt'], check=True)
subprocess.run([os.environ['DRIVE'], 'menu', 'Wi-Fi Signal'], check=True)
expect('Signal over time', {'dd-wrt (00:25:9C:0A:0B:0C)': '-35 dBm'})
print('Signal: the chosen row alone')
PY

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || { cat trawlet.out; exit 1; }
[ "$status" -eq 0 ] || { cat trawlet.out; echo "Trawlet exited with $status"; exit 1; }
echo "the signal and channel windows show each recorded network"
