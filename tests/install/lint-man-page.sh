#!/bin/sh
# Fails when groff or mandoc, whichever are present, have anything to say about the manual page.
page=$1
ran=0
failed=0
check() {
  out=$("$@" 2>&1)
  status=$?
  ran=1
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    echo "$* (status $status):"
    printf '%s\n' "$out"
    failed=1
  fi
}
if command -v groff >/dev/null 2>&1; then
  check groff -man -ww -z "$page"
  # What man shows on a terminal: other line breaks, so other warnings.
  check groff -man -ww -z -Tutf8 "$page"
fi
if command -v mandoc >/dev/null 2>&1; then
  check mandoc -Tlint "$page"
fi
if [ "$ran" -eq 0 ]; then
  echo "skipped: needs groff or mandoc"
  exit 77
fi
exit "$failed"
