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

# packDeb CPACK BUILD OUT: packs the build tree with cpack -G DEB into a directory of
# this run's own beside OUT (so that two runs on one build tree never empty each
# other's), removed at the end; out is then that directory and deb the one package made.
packDeb() {
  out=$(mktemp -d "$3.XXXXXX") || fail "cannot make a directory beside $3"
  trap 'rm -rf "$out"' EXIT
  if ! (cd "$2" && "$1" -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    fail "cpack failed"
  fi
  set -- "$out"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package, found: $*"
  deb=$1
}
