#!/usr/bin/env bash
# Builds the Debian packages as a distribution would (scripts/build-package.sh:
# dpkg-buildpackage for the .deb, dpkg-source for the .dsc) and checks them:
# the .deb's files and their modes, the control fields, both programs'
# hardening, the desktop entry and AppStream data, what the maintainer
# scripts do (run with every system command replaced by one that notes its
# call), lintian on the .deb and the .dsc, and, as root, a real install,
# removal and purge in a throwaway copy of this machine's root.
#
#   check-package.sh SOURCE_DIR WORK_DIR
#
# WORK_DIR/out keeps the package's build directory between runs, so that a
# run compiles only what changed since the last.
set -euo pipefail
source_dir=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in dpkg-buildpackage dh dpkg-source rsync chmcmd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (make deps installs it)"
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work"
find "$work" -mindepth 1 -maxdepth 1 ! -name out -exec rm -rf {} +
"$source_dir/scripts/build-package.sh" "$work/out" >/dev/null
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
deb=$work/out/trawlet_${version}_$(dpkg --print-architecture).deb
dsc=$work/out/trawlet_$version.dsc
objects=$work/out/trawlet-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# One version everywhere: the changelog's, the build's and the AppStream
# release's.
project_version=$(sed -n 's/^project(Trawlet VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$version" = "$project_version" ] || fail "debian/changelog says $version, CMakeLists.txt $project_version"
grep -q "<release version=\"$version\"" "$source_dir/data/org.trawlet.Trawlet.metainfo.xml" ||
  fail "the metainfo has no release $version"

# Control fields: dependencies computed from the libraries, plus the
# maintainer scripts' own tools.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libchm1 libnl-genl-3-200 libc6 adduser libcap2-bin; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = trawlet ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"

# Every file where a desktop looks for it, with its mode and owner.
listing=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}')
expect_file() {  # mode owner path
  grep -qxF -- "$1 $2 ./$3" <<<"$listing" || fail "no $3 as $1 $2 in: $(grep -F -- "$3" <<<"$listing" || echo nothing)"
}
expect_file -rwxr-xr-x root/root usr/bin/trawlet
# The helper 0755 as shipped: the post-installation script's override makes
# it root:trawlet 0750.
expect_file -rwxr-xr-x root/root usr/libexec/trawlet/trawlet-capture
expect_file -rw-r--r-- root/root usr/share/trawlet/Trawlet.chm
expect_file -rw-r--r-- root/root usr/share/applications/org.trawlet.Trawlet.desktop
expect_file -rw-r--r-- root/root usr/share/metainfo/org.trawlet.Trawlet.metainfo.xml
expect_file -rw-r--r-- root/root usr/share/icons/hicolor/scalable/apps/trawlet.svg
for size in 16 22 24 32 48 64 128 256; do
  expect_file -rw-r--r-- root/root "usr/share/icons/hicolor/${size}x${size}/apps/trawlet.png"
done
expect_file -rw-r--r-- root/root usr/share/man/man1/trawlet.1.gz
expect_file -rw-r--r-- root/root usr/share/doc/trawlet/copyright
expect_file -rw-r--r-- root/root usr/share/doc/trawlet/changelog.gz
if grep -v '^d' <<<"$listing" | grep -v ' root/root ' >/dev/null; then fail "a file not owned by root"; fi
if grep '^d' <<<"$listing" | grep -v '^drwxr-xr-x ' >/dev/null; then fail "a directory not 0755"; fi

root=$work/root
dpkg -x "$deb" "$root"
file -b "$root/usr/bin/trawlet" | grep -q "not stripped" && fail "trawlet is not stripped"
"$root/usr/bin/trawlet" --version | grep -qx "trawlet [0-9.]*" || fail "the installed program's --version"

# Both programs hardened as dpkg-buildflags asks. Two flags cannot always
# show in a program, so where they cannot, every compile command must carry
# them instead: CET is marked in a program only when every object linked is,
# and Debian 12's C start files (Scrt1.o) are not; fortify shows only through
# a libc call whose size it can check, and the helper makes none (its memcpy
# and memmove come from libstdc++, into buffers of sizes known at run time).
if command -v hardening-check >/dev/null; then
  compiled=$(grep '"command":' "$objects/compile_commands.json")
  without() { grep -qv -- " $1 " <<<"$compiled"; }
  cet=()
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$objects/CMakeCache.txt")
  if ! readelf -n "$("$cxx" -print-file-name=Scrt1.o)" | grep -q 'IBT, SHSTK'; then
    cet=(--nocfprotection)
    if grep -qx 'TRAWLET_HAVE_CF_PROTECTION:INTERNAL=1' "$objects/CMakeCache.txt" && without -fcf-protection; then
      fail "a compile command without -fcf-protection"
    fi
  fi
  if without -D_FORTIFY_SOURCE=2; then fail "a compile command without -D_FORTIFY_SOURCE=2"; fi
  hardening-check "${cet[@]}" "$root/usr/bin/trawlet" || fail "hardening-check on trawlet"
  hardening-check "${cet[@]}" --nofortify "$root/usr/libexec/trawlet/trawlet-capture" ||
    fail "hardening-check on trawlet-capture"
else
  echo "hardening-check is not installed (devscripts; make deps installs it): programs' hardening not checked"
fi
for size in 16 256; do
  file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/trawlet.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size}px icon is not ${size}x${size}"
done
zcat "$root/usr/share/man/man1/trawlet.1.gz" | grep -q '^\.TH TRAWLET 1' || fail "man page"
grep -q '^License: Expat' "$root/usr/share/doc/trawlet/copyright" || fail "copyright"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.trawlet.Trawlet.desktop" || fail "desktop-file-validate"
else
  fail "desktop-file-validate is not installed"
fi
# Both AppStream validators; neither fetches the URLs (the tests run offline).
metainfo=$root/usr/share/metainfo/org.trawlet.Trawlet.metainfo.xml
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
else
  fail "appstreamcli is not installed"
fi
if command -v appstream-util >/dev/null; then
  appstream-util validate --nonet "$metainfo" || fail "appstream-util validate"
else
  fail "appstream-util is not installed"
fi
# The window names its menu entry, and the entry the window's X11 class.
grep -qx 'StartupWMClass=Trawlet' "$root/usr/share/applications/org.trawlet.Trawlet.desktop" ||
  fail "the desktop entry's StartupWMClass"

# The maintainer scripts, run against stand-ins that note every command:
# getent knows a trawlet group when STUB_GID gives its id, dpkg-statoverride
# an override of the helper when STUB_OVERRIDE is yes. Each case runs under
# a DPKG_ROOT whose etc/ sets the system group ids: none (Debian's
# defaults, 100-999), login.defs' own, or adduser.conf's over login.defs'
# (written with the spaces and quotes adduser allows).
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
  [ "$(stat -c %a "$work/control/$script")" = 755 ] || fail "$script is not 0755"
done
helper=/usr/libexec/trawlet/trawlet-capture
stubs=$work/stubs
mkdir -p "$stubs"
for command in getent addgroup groupadd delgroup groupdel dpkg-statoverride setcap; do
  cat >"$stubs/$command" <<STUB
#!/bin/sh
echo "$command \$*" >>"$work/calls"
case "$command \$1" in
  "getent group") [ -n "\$STUB_GID" ] || exit 2; echo "trawlet:x:\$STUB_GID:" ;;
  "dpkg-statoverride --list") [ "\$STUB_OVERRIDE" = yes ] || exit 1; echo "root trawlet 0750 $helper" ;;
esac
exit 0
STUB
  chmod +x "$stubs/$command"
done
roots=$work/roots
mkdir -p "$roots"/{defaults,login.defs,adduser.conf}/etc
printf '#SYS_GID_MIN 100\nSYS_GID_MIN\t\t201\nSYS_GID_MAX 299\n' >"$roots/login.defs/etc/login.defs"
cp "$roots/login.defs/etc/login.defs" "$roots/adduser.conf/etc/"
printf '# FIRST_SYSTEM_GID=100\nFIRST_SYSTEM_GID = "300"\nLAST_SYSTEM_GID=399\n' >"$roots/adduser.conf/etc/adduser.conf"

give="dpkg-statoverride --list HELPER;dpkg-statoverride --update --add root trawlet 0750 HELPER;setcap cap_net_raw,cap_net_admin+ep HELPER"
refuse="is not a system group"
cases=(
  # etc/ | trawlet's gid | override | script and arguments | calls, ';' between | stderr holds
  "defaults|-|no|postinst configure|getent group trawlet;addgroup --quiet --system trawlet;$give|"
  "defaults|120|no|postinst configure|getent group trawlet;$give|"
  # Upgraded over an administrator's own override, at the range's top.
  "defaults|999|yes|postinst configure 2.0|getent group trawlet;dpkg-statoverride --list HELPER;setcap cap_net_raw,cap_net_admin+ep HELPER|"
  # A group that is not a system group gets neither the helper nor capabilities.
  "defaults|1001|no|postinst configure|getent group trawlet|(gid 1001) $refuse (100-999)"
  "defaults|1000|yes|postinst configure 2.0|getent group trawlet|(gid 1000) $refuse (100-999)"
  "defaults|99|no|postinst configure|getent group trawlet|(gid 99) $refuse (100-999)"
  "login.defs|250|no|postinst configure|getent group trawlet;$give|"
  "login.defs|120|no|postinst configure|getent group trawlet|(gid 120) $refuse (201-299)"
  "adduser.conf|350|no|postinst configure|getent group trawlet;$give|"
  "adduser.conf|250|no|postinst configure|getent group trawlet|(gid 250) $refuse (300-399)"
  # Removal takes the override back and leaves the group.
  "defaults|120|yes|postrm remove|dpkg-statoverride --list HELPER;dpkg-statoverride --remove HELPER|"
  "defaults|120|yes|postrm purge|dpkg-statoverride --list HELPER;dpkg-statoverride --remove HELPER|"
  "defaults|120|no|postrm purge|dpkg-statoverride --list HELPER|"
  "defaults|120|yes|postrm upgrade 2.1||"
)
for c in "${cases[@]}"; do
  IFS='|' read -r etc gid override args expected holds <<<"$c"
  read -ra argv <<<"$args"
  expected=${expected//HELPER/$helper}
  expected=${expected//;/$'\n'}
  label="$args (etc/ $etc, gid $gid, override $override)"
  : >"$work/calls"
  env -i PATH="$stubs" DPKG_ROOT="$roots/$etc" STUB_GID="${gid#-}" STUB_OVERRIDE="$override" \
    /bin/sh "$work/control/${argv[0]}" "${argv[@]:1}" 2>"$work/stderr" || fail "$label exited $?"
  if [ "$(cat "$work/calls")" != "$expected" ]; then
    fail "$label: ran"
    sed 's/^/    /' "$work/calls"
    echo "  instead of"
    sed 's/^/    /' <<<"$expected"
  fi
  if [ -z "$holds" ]; then
    [ ! -s "$work/stderr" ] || fail "$label wrote: $(cat "$work/stderr")"
  else
    grep -qF -- "$holds" "$work/stderr" || fail "$label wrote no \"$holds\" but: $(cat "$work/stderr")"
  fi
done

if command -v lintian >/dev/null; then
  # Neither an error nor a warning, on the binary or the source package. Root
  # may run lintian only when it says so.
  lintian --allow-root --fail-on error,warning "$deb" "$dsc" | tee "$work/lintian.log" || fail "lintian found errors or warnings"
else
  fail "lintian is not installed"
fi

if [ "$(id -u)" -eq 0 ]; then
  "$here/install-remove-purge.sh" "$deb" "$work/installed" || fail "install, removal and purge"
else
  echo "not root: the install, removal and purge are not checked"
fi

[ "$failures" -eq 0 ] && echo "package checked" || exit 1
