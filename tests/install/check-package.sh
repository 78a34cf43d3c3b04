#!/bin/sh
# Packs the build tree with cpack -G DEB and checks the package's files and control fields.
set -u
cpack=$1
build=$2
out=$3
version=$4
. "$(dirname "$0")/pack-deb.sh"
# file: cpack finds the binaries to strip and to declare with it.
need dpkg-deb:dpkg-dev dpkg-shlibdeps:dpkg-dev file:file
packDeb "$cpack" "$build" "$out"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
[ "$files" = "./usr/bin/glimra ./usr/share/bash-completion/completions/glimra \
./usr/share/doc/glimra/changelog.gz ./usr/share/doc/glimra/copyright \
./usr/share/fish/vendor_completions.d/glimra.fish ./usr/share/man/man1/glimra.1.gz \
./usr/share/zsh/vendor-completions/_glimra " ] || fail "package files: $files"
dpkg-deb -x "$deb" "$out/root" || fail "dpkg-deb -x failed"
case $(file -b "$out/root/usr/bin/glimra") in
*", stripped"*) ;;
*) fail "the packaged program is not stripped: $(file -b "$out/root/usr/bin/glimra")" ;;
esac
dpkg-deb -I "$deb" >"$out/info" || fail "dpkg-deb -I failed"
for field in "Package: glimra" "Version: $version" "Section: utils" "Maintainer: " \
  "Description: "; do
  grep -q "^ $field" "$out/info" || fail "no '$field' in: $(cat "$out/info")"
done
# The long description as it stands: no line is wider than 80 columns.
long=$(dpkg-deb -f "$deb" Description | awk 'NR > 1 && length($0) > 80')
[ -z "$long" ] || fail "description lines wider than 80 columns: $long"
# The dependencies come from the libraries the program is linked with, and the
# search library it opens when a run needs it.
depends=$(sed -n 's/^ Depends: //p' "$out/info")
for library in libc6 libncursesw6; do
  case ", $depends" in
  *", $library "* | *", $library," | *", $library") ;;
  *) fail "Depends lacks $library: $depends" ;;
  esac
done
case "$depends" in
*"libhyperscan5 | libvectorscan5"*) ;;
*) fail "Depends lacks the search library: $depends" ;;
esac
