# The capture helper is lost twice: stopped before its first answer, then
# killed while capture runs. Each time the window goes on (it shows within
# the deadline the first time), says what happened, and captures again
# once a new helper answers. The helper here is a script beside a copy of
# the program that stops itself the first time, then runs the real one.
set -euo pipefail

mkdir bin
cp "$TRAWLET" bin/trawlet
cat >bin/trawlet-capture <<SH
#!/bin/sh
if [ ! -e $PWD/stopped ]; then echo \$\$ >$PWD/stopped; kill -STOP \$\$; fi
exec $(dirname "$TRAWLET")/trawlet-capture
SH
chmod 755 bin/trawlet-capture

notice() {  # waits for a line of the accessible tree holding $1
  for _ in $(seq 50); do
    $DRIVE dump >tree.txt && grep -qF -- "$1" tree.txt && return 0
    sleep 0.2
  done
  echo "no notice saying: $1"; tail -20 tree.txt; cat trawlet.out; return 1
}
rows_for() {  # sends UDP to loopback port $1 until a row shows it
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'x', ('127.0.0.1', $1))"
    $DRIVE exists 'table cell' "$1" && return 0
    sleep 0.2
  done
  echo "no row for port $1"; cat trawlet.out; return 1
}

started=$(date +%s)
bin/trawlet >trawlet.out 2>&1 &
pid=$!
$DRIVE wait-window Trawlet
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

$DRIVE close-window Trawlet
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "Trawlet did not end"; kill -9 "$pid"; exit 1; fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
grep -q "did not answer within 3 s" trawlet.out || { echo "stderr does not say it"; cat trawlet.out; exit 1; }
echo "capture came back after each loss of its helper"
