#!/bin/sh
# How many bytes a second the terminal view writes while the screen changes all
# the time: glimra scans a large file in an 80x25 tmux pane, pipe-pane counts the
# bytes it writes, /usr/bin/time times the run. With "-" the file is read from
# standard input, and the keys come from the pane's terminal.
#   usage: display-throughput.sh GLIMRA [MEGABYTES] [-]   (default 200)
set -eu
glimra=$(realpath "${1:?usage: display-throughput.sh GLIMRA [MEGABYTES] [-]}")
megabytes=${2:-200}
stdin=${3:-}
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket=glimra-throughput-$$
tmux() { env -u TMUX tmux -u -f /dev/null -L "$socket" "$@"; }
cleanup() {
  socket_file=$(tmux display-message -p '#{socket_path}' 2>/dev/null || true)
  tmux kill-server 2>/dev/null || true
  [ -n "$socket_file" ] && rm -f "$socket_file"
  rm -rf "$work"
}
trap cleanup EXIT

# Binaries change the screen on every chunk: every image line differs.
find /usr/lib -type f -size +64k 2>/dev/null | sort | xargs cat 2>/dev/null |
  head -c $((megabytes * 1024 * 1024)) >"$work/big.bin" || true
size=$(wc -c <"$work/big.bin")

# Keys from /dev/null: the scan runs to its end and the program leaves at once.
# On standard input the keys are the pane's, and a key typed now and then ends
# the ending's wait (during the scan any other key is ignored).
if [ "$stdin" = - ]; then
  scan="'$glimra' - <big.bin"
else
  scan="'$glimra' big.bin </dev/null"
fi
cat >"$work/run.sh" <<EOF
while [ ! -e go ]; do sleep 0.02; done
TERM=tmux-256color /usr/bin/time -f %e -o seconds.txt $scan
: >done
exec sleep 600
EOF
tmux new-session -d -x 80 -y 25 -c "$work" "sh run.sh"
tmux pipe-pane -o "wc -c >'$work/bytes.txt'"
: >"$work/go"
while [ ! -e "$work/done" ]; do
  sleep 0.1
  [ "$stdin" = - ] && tmux send-keys x
done
tmux pipe-pane  # closes the pipe: wc prints its count
while [ ! -s "$work/bytes.txt" ]; do sleep 0.05; done

# The same scan with nothing drawn, for comparison.
plain=$( (cd "$work" && /usr/bin/time -f %e "$glimra" big.bin </dev/null >/dev/null) 2>&1)

bytes=$(cat "$work/bytes.txt")
seconds=$(cat "$work/seconds.txt")
echo "file: $size bytes"
echo "run in the pane: $seconds s; written to the terminal: $bytes bytes"
echo "display: $(awk "BEGIN { printf \"%.0f\", $bytes / $seconds }") bytes/s"
echo "same scan, output not a terminal: $plain s"
