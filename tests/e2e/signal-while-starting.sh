# A logout (SIGTERM) while the start still waits for a capture helper that
# does not answer: the program ends in order, exit 0, and leaves no stopped
# helper behind. The helper is a script beside a copy of the program that
# stops itself.
set -euo pipefail
. "$WAITS"

mkdir bin
cp "$TRAWLET" bin/trawlet
cat >bin/trawlet-capture <<SH
#!/bin/sh
echo \$\$ >$PWD/stopped
kill -STOP \$\$
SH
chmod 755 bin/trawlet-capture

start_trawlet --default-signal=TERM bin/trawlet
wait_for "the helper to start" test -s stopped || { cat trawlet.out; exit 1; }
kill -TERM "$pid"
end_of "$pid" "Trawlet to end by SIGTERM" || { cat trawlet.out; exit 1; }
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; cat trawlet.out; exit 1; }
if kill -0 "$(cat stopped)" 2>/dev/null; then echo "the stopped helper was left behind"; exit 1; fi
echo "ended in order while the start waited for its helper"
