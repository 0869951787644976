#!/usr/bin/env bash
# Installs whatever Trawlet needs to build and test that this machine lacks.
# Debian 12. Runs apt-get as root, through sudo otherwise. Quiet and quick
# when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev            # sanitizer and fuzzer builds
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libnl-3-dev libnl-genl-3-dev        # nl80211 over generic netlink
  iproute2 libcap2-bin                # test namespaces, setcap
  qt6-base-dev libgl-dev              # the window
  fonts-liberation                    # free fonts with the metrics the panes ask for
  fp-utils                            # chmcmd, the help file compiler
  xvfb xauth x11-utils xdotool dbus at-spi2-core python3-pyatspi python3-xlib  # end-to-end tests
  e2fsprogs util-linux                # mkfs.ext4, losetup, fsfreeze: a log file system that stops answering
)
# `install-deps.sh bench`: the peers bench/capture_rate_window.py measures against.
[ "${1:-}" = bench ] && packages+=(tcpdump tshark)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# wireshark-common asks whether to make dumpcap setuid: no, root runs it here.
echo 'wireshark-common wireshark-common/install-setuid boolean false' | "${as_root[@]}" debconf-set-selections
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
