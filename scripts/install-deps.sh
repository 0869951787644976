#!/usr/bin/env bash
# Installs whatever Trawlet needs that this machine lacks. Debian 12. Runs
# apt-get as root, through sudo otherwise; with neither, prints the command
# for root and exits 3. Quiet and quick when everything is already there.
#
#   install-deps.sh run      what `make run` needs: build the program, run it
#   install-deps.sh package  that, and what building the Debian package needs
#                            (`make package`): its build tools, the help compiler
#   install-deps.sh test     that, and the tests and the package's checkers
#                            (the default)
set -euo pipefail
need=${1:-test}

run_packages=(
  build-essential cmake ninja-build pkg-config
  libnl-3-dev libnl-genl-3-dev        # nl80211 over generic netlink
  libcap2-bin                         # setcap for the capture helper
  qt6-base-dev libgl-dev              # the window
  qt6-wayland                         # a native window on a Wayland desktop
  qt6-charts-dev libqt6opengl6-dev    # the traffic graph, the Wi-Fi charts (CMake's Charts package needs OpenGL's)
  libchm-dev                          # the help window reads Trawlet.chm
  fonts-liberation                    # free fonts with the metrics the panes ask for
)
package_packages=(
  fp-utils                            # chmcmd, the help file compiler
  dpkg-dev debhelper                  # dpkg-buildpackage, dh
  rsync                               # the copy of the tree the package is built from
)
test_packages=(
  clang libclang-rt-14-dev            # sanitizer and fuzzer builds
  clang-format clang-tidy             # the layout and lint checks (make format-check, make tidy)
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2                            # test namespaces
  xvfb xauth x11-utils xdotool dbus at-spi2-core python3-pyatspi python3-xlib  # end-to-end tests
  e2fsprogs util-linux                # mkfs.ext4, losetup, fsfreeze: a log file system that stops answering
  file lintian desktop-file-utils     # checking the package
  appstream appstream-util            # both AppStream validators
  devscripts                          # hardening-check on the packaged programs
  qt6-svg-dev                         # data/icons written again (target icon_files)
  tshark                              # reads back the saved pcapng files; dumpcap writes files to open
  tcpdump                             # writes pcap files to open, beside a live capture
  stress-ng                           # scripts/test-busy.sh: the suite beside two CPU-bound processes
  fonts-dejavu-core fonts-liberation2 # the panes laid out in both, tested for text that fits
  curl python3                        # programs with known names in the programs' namespace test
  gdb                                 # where a program that does not end is stuck (tests/e2e/waits.sh)
)
case "$need" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  # the peers bench/capture_rate_window.py measures against are test packages
  # too (wireshark: its optional --wireshark peer, the GUI)
  bench) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}" wireshark) ;;
  *) echo "usage: $0 [run|package|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
  echo "Trawlet needs these Debian packages; run as root (there is no sudo here):" >&2
  echo "    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 3
fi
echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# wireshark-common asks whether to make dumpcap setuid: no, root runs it here.
echo 'wireshark-common wireshark-common/install-setuid boolean false' | "${as_root[@]}" debconf-set-selections
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
