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
  libchm-dev                          # the help window reads Trawlet.chm
  fonts-liberation                    # free fonts with the metrics the panes ask for
  fp-utils                            # chmcmd, the help file compiler
  xvfb xauth x11-utils xdotool dbus at-spi2-core python3-pyatspi python3-xlib  # end-to-end tests
  qt6-svg-dev                         # data/icons written again (target icon_files)
  dpkg-dev file lintian desktop-file-utils appstream  # building and checking the package
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
