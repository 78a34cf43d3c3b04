#!/bin/sh
# Installs the build into a DESTDIR with a prefix of its own, then checks that exactly the
# program and its manual page land there and that the installed program runs.
set -u
cmake=$1
build=$2
dest=$3
page=$4
fail() {
  echo "$*"
  exit 1
}
rm -rf "$dest"
mkdir -p "$dest"
if ! DESTDIR="$dest/root" "$cmake" --install "$build" --prefix /usr >"$dest/install.log" 2>&1; then
  cat "$dest/install.log"
  fail "cmake --install failed"
fi
installed=$(cd "$dest/root" && find . ! -type d | sort | tr '\n' ' ')
[ "$installed" = "./usr/bin/glimra ./usr/share/man/man1/glimra.1 " ] ||
  fail "installed files: $installed"
[ -x "$dest/root/usr/bin/glimra" ] || fail "usr/bin/glimra is not executable"
cmp "$page" "$dest/root/usr/share/man/man1/glimra.1" || fail "the installed manual page differs"
# No name, output not a terminal: the help screen as plain text.
"$dest/root/usr/bin/glimra" </dev/null >"$dest/out" 2>"$dest/err"
status=$?
[ "$status" -eq 0 ] || fail "the installed glimra exited with $status; stderr: $(cat "$dest/err")"
grep -qF "Format:  GLIMRA [filename] [/25] [/M] [/W]" "$dest/out" ||
  fail "no help text from the installed glimra: $(cat "$dest/out")"
