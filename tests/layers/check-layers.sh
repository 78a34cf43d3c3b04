#!/usr/bin/env bash
# Checks the includes under src/: a layer includes only its own headers and those
# of the layers below it, only src/platform includes operating-system or terminal
# headers, the signal dispositions (platform/process/Signals.h) stay private to it, and no
# module (a header and its source file) reaches itself again through the modules
# it includes. Inside the platform the same holds for its parts, bottom up:
# charset <- process <- files <- terminal.
set -euo pipefail
src=${1:?usage: check-layers.sh SRC_DIR}
cd "$src"

rank() {
  case $1 in
    platform) echo 0 ;; support) echo 1 ;; control) echo 2 ;; scan) echo 3 ;; program) echo 4 ;;
    *) echo 9 ;;
  esac
}
layerOf() {  # a path below src/ -> its layer
  case $1 in
    */*) echo "${1%%/*}" ;;
    *) echo program ;;
  esac
}

partRank() {
  case $1 in
    charset) echo 0 ;; process) echo 1 ;; files) echo 2 ;; terminal) echo 3 ;; *) echo 9 ;;
  esac
}
partOf() {  # a path below src/platform/ -> its part
  local rest=${1#platform/}
  case $rest in
    */*) echo "${rest%%/*}" ;;
    *) echo none ;;
  esac
}

failed=0
pairs=$(mktemp)
trap 'rm -f "$pairs"' EXIT
osHeaders='unistd\.h|fcntl\.h|signal\.h|termios\.h|poll\.h|dirent\.h|curses\.h|term\.h|langinfo\.h|sys/|pthread\.h|csignal'
while IFS= read -r file; do
  from=$(layerOf "$file")
  while IFS= read -r included; do
    [[ -n $included ]] || continue
    to=$(layerOf "$included")
    if (($(rank "$to") > $(rank "$from"))); then
      echo "$file includes $included: a layer above its own"
      failed=1
    fi
    if [[ $from == platform && $to == platform ]]; then
      fromPart=$(partOf "$file")
      toPart=$(partOf "$included")
      if (($(partRank "$fromPart") == 9)); then
        echo "$file lies in no part of the platform"
        failed=1
      elif (($(partRank "$toPart") > $(partRank "$fromPart"))); then
        echo "$file includes $included: a part of the platform above its own"
        failed=1
      fi
    fi
    [[ ${file%.*} == "${included%.*}" ]] || echo "${file%.*} ${included%.*}" >>"$pairs"
  done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
  if [[ $from != platform ]] && grep -q '^#include "platform/process/Signals.h"' "$file"; then
    echo "$file includes platform/process/Signals.h, which is private to the platform"
    failed=1
  fi
  if [[ $from != platform ]] && grep -Eq "^#include <($osHeaders)" "$file"; then
    echo "$file includes an operating-system or terminal header:"
    grep -E "^#include <($osHeaders)" "$file"
    failed=1
  fi
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

if ! tsort "$pairs" >/dev/null 2>"$pairs.err"; then
  echo "the includes form a loop:"
  cat "$pairs.err"
  failed=1
fi
rm -f "$pairs.err"
exit $failed
