# A logout (SIGTERM) while the start still waits for a capture helper that
# does not answer: the program ends in order, exit 0, and leaves no stopped
# helper behind. The helper is a script beside a copy of the program that
# stops itself.
set -euo pipefail

mkdir bin
cp "$TRAWLET" bin/trawlet
cat >bin/trawlet-capture <<SH
#!/bin/sh
echo \$\$ >$PWD/stopped
kill -STOP \$\$
SH
chmod 755 bin/trawlet-capture

env --default-signal=TERM bin/trawlet >trawlet.out 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s stopped ] && break; sleep 0.05; done
[ -s stopped ] || { echo "the helper was never started"; cat trawlet.out; exit 1; }
kill -TERM "$pid"
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "Trawlet did not end"; kill -9 "$pid"; exit 1; fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
if kill -0 "$(cat stopped)" 2>/dev/null; then echo "the stopped helper was left behind"; exit 1; fi
echo "ended in order while the start waited for its helper"
