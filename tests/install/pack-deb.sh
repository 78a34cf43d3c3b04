# The package checks' common part, sourced: fail, the tools a check needs, and the
# package packed from the build tree.

fail() {
  echo "$*"
  exit 1
}

# need TOOL:PACKAGE...: skips the check (status 77) when a tool is missing.
need() {
  for need in "$@"; do
    tool=${need%%:*}
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: needs $tool (package ${need#*:}) to pack and check the package"
      exit 77
    fi
  done
}

# packDeb CPACK BUILD OUT: packs the build tree with cpack -G DEB into OUT, emptied
# first; deb is then the one package made.
packDeb() {
  rm -rf "$3"
  mkdir -p "$3"
  if ! (cd "$2" && "$1" -G DEB -B "$3") >"$3/cpack.log" 2>&1; then
    cat "$3/cpack.log"
    fail "cpack failed"
  fi
  set -- "$3"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package, found: $*"
  deb=$1
}
