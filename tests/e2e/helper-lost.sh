# The capture helper is lost twice: stopped before its first answer, then
# killed while capture runs. Each time the window goes on (it shows within
# the deadline the first time), says what happened, and captures again
# once a new helper answers. The helper here is a script beside a copy of
# the program that stops itself the first time, then runs the real one.
set -euo pipefail
. "$WAITS"

mkdir bin
cp "$TRAWLET" bin/trawlet
cat >bin/trawlet-capture <<SH
#!/bin/sh
if [ ! -e $PWD/stopped ]; then echo \$\$ >$PWD/stopped; kill -STOP \$\$; fi
exec $(dirname "$TRAWLET")/trawlet-capture
SH
chmod 755 bin/trawlet-capture

notice() {  # waits for a line of the accessible tree holding $1
  $DRIVE shows "$1" || { cat trawlet.out; return 1; }
}
sent_and_listed() {  # sends UDP to loopback port $1; true once a row shows it
  /usr/bin/python3 -c "import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'x', ('127.0.0.1', $1))"
  [ "$($DRIVE count 'table cell' "$1")" -gt 0 ]
}
rows_for() {  # sends UDP to loopback port $1 until a row shows it
  wait_for "a row for port $1" sent_and_listed "$1" || { cat trawlet.out; return 1; }
}

started=$(date +%s)
start_trawlet bin/trawlet
$DRIVE wait-window
shown=$(( $(date +%s) - started ))
# The deadline is 3 s; the rest is a busy machine's start.
[ "$shown" -le 15 ] || { echo "the window took $shown s to show"; exit 1; }
notice "did not answer within 3 s"
stopped=$(cat stopped)
if kill -0 "$stopped" 2>/dev/null; then echo "the stopped helper was left behind"; exit 1; fi
rows_for 40021

helper=$(pgrep -P "$pid" -f trawlet-capture)
kill -9 "$helper"
notice "ended (ended by signal 9"
rows_for 40022
[ "$(pgrep -P "$pid" -f trawlet-capture)" != "$helper" ] || { echo "no new helper"; exit 1; }

$DRIVE close-window
end_of "$pid" "Trawlet to end after the close request" || exit 1
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
grep -q "did not answer within 3 s" trawlet.out || { echo "stderr does not say it"; cat trawlet.out; exit 1; }
echo "capture came back after each loss of its helper"
