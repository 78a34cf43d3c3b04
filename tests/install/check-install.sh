#!/bin/sh
# Installs the build into a DESTDIR with a prefix of its own, then checks that exactly the
# program, its manual page, the copyright file, the changelog and the shell completions land
# there, as they should, and that the installed program runs.
set -u
cmake=$1
build=$2
dest=$3
source=$4
version=$5
fail() {
  echo "$*"
  exit 1
}
# A directory of this run's own beside the given one, so that two runs on one build
# tree (two test commands at once) never empty or fill each other's.
dest=$(mktemp -d "$dest.XXXXXX") || fail "cannot make a directory beside $dest"
trap 'rm -rf "$dest"' EXIT
if ! DESTDIR="$dest/root" "$cmake" --install "$build" --prefix /usr >"$dest/install.log" 2>&1; then
  cat "$dest/install.log"
  fail "cmake --install failed"
fi
root=$dest/root/usr
installed=$(cd "$dest/root" && find . ! -type d | sort | tr '\n' ' ')
expected="./usr/bin/glimra ./usr/share/bash-completion/completions/glimra \
./usr/share/doc/glimra/changelog.gz ./usr/share/doc/glimra/copyright \
./usr/share/fish/vendor_completions.d/glimra.fish ./usr/share/man/man1/glimra.1.gz \
./usr/share/zsh/vendor-completions/_glimra "
[ "$installed" = "$expected" ] || fail "installed files: $installed"
[ -x "$root/bin/glimra" ] || fail "usr/bin/glimra is not executable"
gzip -dc "$root/share/man/man1/glimra.1.gz" >"$dest/glimra.1" || fail "the manual page is no gzip file"
cmp "$source/doc/glimra.1" "$dest/glimra.1" || fail "the installed manual page differs"
gzip -dc "$root/share/doc/glimra/changelog.gz" >"$dest/changelog" || fail "the changelog is no gzip file"
cmp "$source/doc/changelog" "$dest/changelog" || fail "the installed changelog differs"
# The newest entry is this version's: a release that forgot its entry fails here.
first=$(head -n 1 "$dest/changelog")
case "$first" in
"glimra ($version) "*) ;;
*) fail "the changelog's newest entry is not for $version: $first" ;;
esac
# The copyright file carries the licence's terms, each line indented, paragraphs by " .".
copyright=$root/share/doc/glimra/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not machine-readable: $(head -n 1 "$copyright")"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$dest/terms"
sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '/./,$!d' >"$dest/licence-terms"
cmp "$dest/licence-terms" "$dest/terms" || fail "the copyright file's terms differ from LICENSE"
grep -q "^Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")$" "$copyright" ||
  fail "the copyright file names other holders than LICENSE"
# No name, output not a terminal: the help screen as plain text.
"$root/bin/glimra" </dev/null >"$dest/out" 2>"$dest/err"
status=$?
[ "$status" -eq 0 ] || fail "the installed glimra exited with $status; stderr: $(cat "$dest/err")"
grep -qF "Format:  GLIMRA [filename] [/25] [/M] [/W]" "$dest/out" ||
  fail "no help text from the installed glimra: $(cat "$dest/out")"
