#!/usr/bin/env bash
# Installs the package with dpkg, removes it and purges it, in a copy of this
# machine's root that no change outlives: an overlay over / whose changes go
# to a tmpfs, in a mount namespace of its own, entered with chroot. Checks
# what each step leaves: installed, the helper is root:trawlet 0750 with its
# capabilities under an override; removed, no file of the package and no
# override is left; purged, the package is gone from dpkg's database, the
# system group trawlet stays and nothing else of the package is left
# anywhere (only dpkg's own records, the group files and the caches the
# system's triggers rebuild have changed). Root only.
#
#   install-remove-purge.sh DEB WORK_DIR
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec unshare --mount --propagation private "$0" --inside "$@"
fi
deb=$(realpath "$2") work=$3
helper=/usr/libexec/trawlet/trawlet-capture

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work"
mount -t tmpfs trawlet-package "$work"
mkdir "$work"/{upper,scratch,root}
mount -t overlay trawlet-package -o "lowerdir=/,upperdir=$work/upper,workdir=$work/scratch" "$work/root"
root=$work/root
mount --rbind /dev "$root/dev"
mount --rbind /proc "$root/proc"
# /run is a tmpfs on a running system, as here.
mount -t tmpfs trawlet-package-run "$root/run"
# The package is read from a bind mount, which changes nothing in the copy.
mount --bind "$(dirname "$deb")" "$root/mnt"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

if in_root dpkg-query -W trawlet >/dev/null 2>&1; then
  fail "trawlet is installed on this machine already: its install, removal and purge are not checked"
  exit 1
fi
had_group=$(in_root getent group trawlet || true)

in_root dpkg -i "/mnt/$(basename "$deb")" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i"; }
files=$(in_root dpkg -L trawlet | while read -r path; do [ -d "$root$path" ] || echo "$path"; done)
[ -n "$files" ] || fail "dpkg -L lists no file"
entry=$(in_root getent group trawlet) || fail "no group trawlet after the install"
gid=$(cut -d: -f3 <<<"$entry")
{ [ -n "$had_group" ] || [ "$gid" -lt 1000 ]; } || fail "trawlet is no system group: $entry"
mode=$(in_root stat -c '%U:%G %a' "$helper")
[ "$mode" = "root:trawlet 750" ] || fail "the helper is $mode, not root:trawlet 750"
caps=$(in_root getcap "$helper")
grep -q 'cap_net_admin,cap_net_raw[+=]ep' <<<"$caps" || fail "the helper's capabilities: ${caps:-none}"
in_root dpkg-statoverride --list "$helper" >/dev/null || fail "no override of the helper after the install"
in_root trawlet --version | grep -qx "trawlet [0-9.]*" || fail "the installed program's --version"

in_root dpkg -r trawlet >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r"; }
while read -r path; do
  [ ! -e "$root$path" ] || fail "$path is left after the removal"
done <<<"$files"
! in_root dpkg-statoverride --list "$helper" >/dev/null || fail "the helper's override is left after the removal"

in_root dpkg -P trawlet >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg -P"; }
status=$(in_root dpkg-query -W -f='${db:Status-Status}' trawlet 2>/dev/null || echo not-installed)
[ "$status" = not-installed ] || fail "after the purge dpkg knows trawlet as $status"
in_root getent group trawlet >/dev/null || fail "the group trawlet went with the purge"

# Every file the three steps wrote: dpkg's records and log, the group files,
# the caches that triggers rebuild (man pages, icons, menu entries, MIME).
left=$(cd "$work/upper" && find . ! -type d | sed 's|^\./|/|' | grep -Ev \
  -e '^/var/(lib/dpkg|log|cache)/' \
  -e '^/etc/(group|gshadow|passwd|shadow|subgid|subuid)-?$' -e '^/etc/\.pwd\.lock$' \
  -e '^/usr/share/(icons/hicolor/icon-theme\.cache|applications/mimeinfo\.cache)$' -e '^/usr/share/mime/' ||
  true)
[ -z "$left" ] || fail "left after the purge: $(tr '\n' ' ' <<<"$left")"

[ "$failures" -eq 0 ] && echo "installed, removed and purged: the group stays, nothing else is left"
[ "$failures" -eq 0 ]
