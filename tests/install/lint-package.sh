#!/bin/sh
# Packs the build tree with cpack -G DEB and runs lintian on the package: any error or
# warning fails; informational and pedantic notes are shown and let pass.
set -u
cpack=$1
build=$2
out=$3
. "$(dirname "$0")/pack-deb.sh"
need lintian:lintian dpkg-deb:dpkg-dev dpkg-shlibdeps:dpkg-dev file:file
packDeb "$cpack" "$build" "$out"
# As root lintian warns on standard error that it runs as root; that line is no finding.
lintian --pedantic --display-info --display-experimental "$deb" >"$out/lintian.log" 2>&1
status=$?
grep -v '^running with root privileges is not recommended!$' "$out/lintian.log" >"$out/findings"
cat "$out/findings"
[ "$status" -eq 0 ] || fail "lintian exited with $status"
! grep -q '^[EW]: ' "$out/findings" || fail "lintian reports errors or warnings"
