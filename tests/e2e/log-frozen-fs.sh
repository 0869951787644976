# The packet log's file system stops answering (frozen with fsfreeze: every
# write to it waits): rows keep arriving, and the close request still ends
# the program's work within 2 s; the entries the log writer never wrote are
# told on stderr. Once the file system answers again, the process is gone
# with status 0 and the log holds whole entries only.
set -euo pipefail
skip() { echo "SKIPPED: $*"; exit 77; }

if [ "${1:-}" != --own-mounts ]; then
  for tool in mkfs.ext4 fsfreeze losetup; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
  exec unshare --mount --propagation private bash "$0" --own-mounts
fi
. "$WAITS"

truncate -s 16M fs.img
mkfs.ext4 -q fs.img
mkdir logs
mount -o loop fs.img logs || skip "cannot mount a loop device here"
trap 'fsfreeze --unfreeze logs 2>/dev/null || true; umount -l logs 2>/dev/null || true' EXIT
cd logs

# A leak check at exit would wait for the writer stuck in the kernel (a
# sanitizer build's own exit work, not the program's).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
"$TRAWLET" >../trawlet.out 2>&1 &
pid=$!
export TRAWLET_PID=$pid
$DRIVE wait-window
$DRIVE click 'check box' 'Enable Packet Logging'
$DRIVE checked 'check box' 'Enable Packet Logging'

send() {  # send SOURCE_PORT COUNT
/usr/bin/python3 - "$1" "$2" <<'PY'
import socket, sys, time
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); sink.bind(('127.0.0.1', 40410))
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); out.bind(('127.0.0.1', int(sys.argv[1])))
for i in range(int(sys.argv[2])):
    out.sendto(b'entry\n', ('127.0.0.1', 40410)); time.sleep(0.01)
PY
}
entries() { /usr/bin/python3 -c "import sys; print(open(sys.argv[1], 'rb').read().count(b'---------- Packet ----------\r\n'))" "$1"; }
has_entries() {  # has_entries N: PacketLog.txt holds N entries or more
  local n
  n=$(entries PacketLog.txt 2>/dev/null || echo 0)
  echo "$n entries"
  [ "$n" -ge "$1" ]
}

send 41003 5
wait_for "the log's first 5 entries" has_entries 5
[ "$(entries PacketLog.txt)" -eq 5 ] || { echo "the log holds $(entries PacketLog.txt) entries, not 5"; exit 1; }

fsfreeze --freeze .
send 41004 5
$DRIVE exists 'table cell' '41004' || { echo "rows stopped arriving"; cat ../trawlet.out; exit 1; }

$DRIVE close-window
start=$(date +%s%N)
# The writer thread stays in the kernel until the thaw, so the process is
# not reaped before; its main thread has ended once it shows as a zombie.
main_ended() {
  local state
  state=$(awk '/^State:/ {print $2}' /proc/$pid/status 2>/dev/null || echo gone)
  echo "state $state"
  [ "$state" = Z ] || [ "$state" = gone ]
}
ended=yes
wait_for "Trawlet's main thread to end after the close request" main_ended || ended=no
took=$((($(date +%s%N) - start) / 1000000))
fsfreeze --unfreeze .
status=0
wait "$pid" || status=$?
cat ../trawlet.out
echo "its main thread ended $took ms after the close request"
[ "$ended" = yes ] && [ "$took" -le 2000 ] || { echo "Trawlet did not end within 2 s of the close request"; exit 1; }
[ "$status" -eq 0 ] || { echo "Trawlet exited with $status"; exit 1; }
grep -q '^trawlet: PacketLog.txt: [0-9]* entr.* not written before the end: the file system does not answer$' ../trawlet.out ||
  { echo "no stderr line about the entries never written"; exit 1; }

/usr/bin/python3 - <<'PY'
import re, sys
log = open('PacketLog.txt', 'rb').read()
whole = re.compile(rb'---------- Packet ----------\r\n.*?\r\n-------------------------------------\r\n\r\n\r\n', re.S)
if whole.sub(b'', log) != b'':
    sys.exit('PacketLog.txt holds a torn entry')
print('the log holds %d whole entries' % len(whole.findall(log)))
PY
echo "a log on a file system that stopped answering held neither rows nor the end"
