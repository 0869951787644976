# The keys and what a screen reader finds, through the real window: F6 and
# Shift+F6 from pane to pane, Tab in the order of the layout, Ctrl+Tab,
# Ctrl+PgDn, Ctrl+Shift+Tab and Ctrl+PgUp turning the Packet Info pages
# while the focus stays in another pane, each value read with its field name
# ("Version: 4"), only the page on show in the tree, the page strip under one
# name, and Ctrl+Q ending the program as File > Exit does.
set -euo pipefail
. "$WAITS"

start_trawlet
$DRIVE wait-window

/usr/bin/python3 - <<'PY'
import socket, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 40406))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(3):
    out.sendto(b'key %d' % i, ('127.0.0.1', 40406))
    time.sleep(0.05)
PY
$DRIVE expect 3 count 'table cell' 40406

failures=0
# check WHAT WANTED COMMAND...: the command's output must be WANTED (each
# key has been taken in before a question: drive.py key waits for that).
check() {
  local what=$1 wanted=$2 got
  shift 2
  got=$("$@")
  if [ "$got" = "$wanted" ]; then echo "ok   $what"; else echo "FAIL $what: got [$got], wanted [$wanted]"; failures=$((failures + 1)); fi
}
# lines WANTED...: the value lines a screen reader reads must include each WANTED.
has_fields() {
  local read
  read=$($DRIVE fields)
  for line in "$@"; do
    if grep -qxF -- "$line" <<<"$read"; then echo "ok   reads \"$line\""; else echo "FAIL no \"$line\" in: $read"; failures=$((failures + 1)); fi
  done
}

$DRIVE key   # the window takes the keyboard: the focus starts on the first pane
check 'first focus' 'tree | Networks' $DRIVE focused
for want in 'tree | IP Filters' 'tree | Port Filters' 'check box | Enable Packet Logging' 'tree | Packets' \
            'page tab list | Packet pages' 'tree | WiFi' 'tree | Networks'; do
  $DRIVE key F6
  check "F6 to $want" "$want" $DRIVE focused
done
$DRIVE key shift+F6
check 'Shift+F6 wraps back' 'tree | WiFi' $DRIVE focused
$DRIVE key shift+F6 shift+F6
check 'Shift+F6 twice more' 'tree | Packets' $DRIVE focused

# The first packet, chosen with the keys: its fields on the IP page.
$DRIVE key Home
check 'page at start' 'IP Header' $DRIVE selected 'page tab'
has_fields 'Version: 4' 'IHL: 5' 'Protocol: 17' 'Source: 127.0.0.1' 'Dest: 127.0.0.1'
check 'TCP/UDP fields left out of the tree' 0 $DRIVE count label 'Dest Port:'

turn() {  # turn KEY PAGE: press KEY in the packet list; PAGE is on show, the focus stayed
  $DRIVE key "$1"
  check "$1 shows $2" "$2" $DRIVE selected 'page tab'
  check "$1 leaves the focus" 'tree | Packets' $DRIVE focused
  check "$1 keeps the strip's name" 1 $DRIVE count 'page tab list' 'Packet pages'
}
turn ctrl+Tab 'TCP/UDP Header'
has_fields 'Dest Port: 40406' 'Length: 13'
check 'IP fields left out of the tree' 0 $DRIVE count label 'Version:'
turn ctrl+Next Data
turn ctrl+Tab 'IP Header'
turn ctrl+Prior Data
turn ctrl+shift+Tab 'TCP/UDP Header'
turn ctrl+Prior 'IP Header'

for want in 'page tab list | Packet pages' 'tree | WiFi' 'tree | Networks' 'tree | IP Filters' \
            'tree | Port Filters' 'check box | Enable Packet Logging' 'check box | Enable Wifi Logging' \
            'tree | Packets'; do
  $DRIVE key Tab
  check "Tab to $want" "$want" $DRIVE focused
done

$DRIVE key ctrl+q
end_of "$pid" "Trawlet to end by Ctrl+Q" || exit 1
check 'Ctrl+Q ends Trawlet' 0 echo "$status"
[ "$failures" -eq 0 ] || { echo "$failures checks failed"; cat trawlet.out; exit 1; }
echo "keys and names as expected"
