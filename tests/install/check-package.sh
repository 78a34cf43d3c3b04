#!/bin/sh
# Packs the build tree with cpack -G DEB and checks the package's files and control fields.
set -u
cpack=$1
build=$2
out=$3
version=$4
fail() {
  echo "$*"
  exit 1
}
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: needs $tool (dpkg-dev) to pack and to declare the library dependencies"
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
deb=$1
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
[ "$files" = "./usr/bin/glimra ./usr/share/man/man1/glimra.1 " ] || fail "package files: $files"
dpkg-deb -I "$deb" >"$out/info" || fail "dpkg-deb -I failed"
for field in "Package: glimra" "Version: $version" "Section: utils" "Maintainer: " \
  "Description: "; do
  grep -q "^ $field" "$out/info" || fail "no '$field' in: $(cat "$out/info")"
done
# The dependencies come from the libraries the program is linked with.
depends=$(sed -n 's/^ Depends: //p' "$out/info")
for library in libc6 libncursesw6; do
  case ", $depends" in
  *", $library "* | *", $library," | *", $library") ;;
  *) fail "Depends lacks $library: $depends" ;;
  esac
done
