#!/usr/bin/env bash
# Builds the Debian packages of this source tree as a distribution would:
# the binary package with `dpkg-buildpackage -us -uc -b` and the source
# package (.dsc and .tar.xz) with `dpkg-source -b`, each from a copy of the
# tree (what .gitignore ignores left out) under OUT_DIR, where they land:
#
#   OUT_DIR/trawlet_VERSION_ARCH.deb        the package
#   OUT_DIR/trawlet-dbgsym_VERSION_ARCH.deb its debug symbols
#   OUT_DIR/trawlet_VERSION.dsc, .tar.xz    the source package
#
# The binary build's directory is kept in its copy between runs, so a second
# run compiles only what changed. No test is built.
#
#   build-package.sh [OUT_DIR]     (default: build/package)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
out=${1:-$source_dir/build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)

# Copies the source tree to $1: tracked or not, but without what .gitignore
# names (builds, runs, the build directory of a package built in place) and
# without OUT_DIR itself when it lies inside the tree. Times are kept, so the
# build directory sees unchanged files as unchanged.
copy_tree() {
  local excludes=(--exclude=/.git --filter=':- .gitignore')
  case "$out/" in
    "$source_dir"/*) excludes+=("--exclude=/${out#"$source_dir"/}/") ;;
  esac
  mkdir -p "$1"
  rsync -a --delete "${excludes[@]}" "$source_dir/" "$1/"
}

log=$out/build.log
: >"$log"
rm -f "$out"/trawlet_*.deb "$out"/trawlet-dbgsym_*.deb "$out"/trawlet_*.changes "$out"/trawlet_*.buildinfo \
  "$out"/trawlet_*.dsc "$out"/trawlet_*.tar.xz
run() {
  echo "+ $*" >>"$log"
  "$@" >>"$log" 2>&1 || { tail -n 60 "$log" >&2; echo "build-package.sh: $1 failed; the whole log is $log" >&2; exit 1; }
}

# The binary package: dpkg-buildpackage writes it beside the tree. What the
# last build left in debian/ goes, its stamps among them: they would have dh
# skip the steps they name.
copy_tree "$out/trawlet-$version"
(cd "$out/trawlet-$version/debian" && rm -rf .debhelper trawlet tmp files ./*.substvars ./*.debhelper.log debhelper-build-stamp)
(cd "$out/trawlet-$version" &&
  DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}" run dpkg-buildpackage -us -uc -b --no-pre-clean)

# The source package, from a copy that no build has touched.
rm -rf "$out/source"
copy_tree "$out/source/trawlet-$version"
(cd "$out/source" && run dpkg-source -b "trawlet-$version" && mv trawlet_"$version".* "$out"/)
rm -rf "$out/source"

ls "$out"/trawlet_*.deb "$out"/trawlet_*.dsc
