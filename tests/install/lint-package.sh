#!/bin/sh
# Packs the build tree with cpack -G DEB and runs lintian on the package: any error or
# warning fails; informational and pedantic notes are shown and let pass.
set -u
cpack=$1
build=$2
out=$3
fail() {
  echo "$*"
  exit 1
}
for need in "lintian:lintian" "dpkg-deb:dpkg-dev" "dpkg-shlibdeps:dpkg-dev" "file:file"; do
  tool=${need%%:*}
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: needs $tool (package ${need#*:}) to pack and check the package"
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && "$cpack" -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  fail "cpack failed"
fi
set -- "$out"/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package, found: $*"
# As root lintian warns on standard error that it runs as root; that line is no finding.
lintian --pedantic --display-info --display-experimental "$1" >"$out/lintian.log" 2>&1
status=$?
grep -v '^running with root privileges is not recommended!$' "$out/lintian.log" >"$out/findings"
cat "$out/findings"
[ "$status" -eq 0 ] || fail "lintian exited with $status"
! grep -q '^[EW]: ' "$out/findings" || fail "lintian reports errors or warnings"
