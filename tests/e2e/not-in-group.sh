# Trawlet installed as a package puts it: the program in bin/, the capture
# helper in libexec/trawlet/, root-owned, mode 0750, executable by the
# trawlet group alone. A user who is not in that group (lena, an account of
# this scenario's own: passwd and group are replaced in its mount namespace
# only) starts it: one box, before the window, names every address and says
# why in the system's words, with the fix for lena herself; once it is
# closed, the window shows and the empty packet list says the same.
set -euo pipefail

ip addr add 192.0.2.10/32 dev lo
chmod 755 .
inst=$PWD/inst home=$PWD/home
mkdir -p "$inst/bin" "$inst/libexec/trawlet" "$home"
cp "$TRAWLET" "$inst/bin/trawlet"
cp "$(dirname "$TRAWLET")/trawlet-capture" "$inst/libexec/trawlet/trawlet-capture"
cp "$DRIVE" "$WAITS" "$inst/"
chmod a+rx "$inst/bin/trawlet" "$inst/drive.py"
chmod a+r "$inst/waits.sh"

cp /etc/passwd passwd
cp /etc/group group
echo "lena:x:4242:4242:Lena:$home:/bin/sh" >>passwd
echo "lena:x:4242:" >>group
echo "trawlet:x:4243:" >>group
chmod 644 passwd group
mount --bind passwd /etc/passwd
mount --bind group /etc/group
chown root:trawlet "$inst/libexec/trawlet/trawlet-capture"
chmod 0750 "$inst/libexec/trawlet/trawlet-capture"
chown lena:lena "$home"

cat >"$home/as-user.sh" <<'USER'
set -euo pipefail
. "$WAITS"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
$DRIVE wait-registry
"$INST/bin/trawlet" >trawlet.out 2>&1 &
pid=$!
export TRAWLET_PID=$pid

$DRIVE expect Error windows
fix='Fix: sudo adduser lena trawlet, then log out and log in again.'
$DRIVE shows "Failed to listen on: 127.0.0.1, 192.0.2.10"
$DRIVE shows "Permission denied"
$DRIVE shows "$fix"
$DRIVE press 'push button' OK
# Every address in that one box: the window comes next, with no box over it.
$DRIVE wait-window
$DRIVE expect Trawlet windows
$DRIVE expect "No capture: Permission denied. $fix" description tree Packets
echo "one box with lena's own fix, and the empty list says why"

$DRIVE close-window
end_of $pid "Trawlet to end after the close request"
[ "$status" -eq 0 ] || { echo "Trawlet failed:"; cat trawlet.out; exit 1; }
grep -qF "$fix" trawlet.out || { echo "stderr lacks the fix:"; cat trawlet.out; exit 1; }
USER

cd "$home"
setpriv --reuid=lena --regid=lena --init-groups \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" DISPLAY="$DISPLAY" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 INST="$inst" DRIVE="$inst/drive.py" WAITS="$inst/waits.sh" \
  E2E_DEADLINE="$E2E_DEADLINE" \
  dbus-run-session -- bash "$home/as-user.sh"
