#!/usr/bin/env bash
# Measures glimra's scan against the bare read loop and the standard dump tools
# on a 1 GiB file of mixed binaries, in a real 80x25 terminal (tmux).
#
# Environment: GLIMRA_BENCH_DIR (the cached data, default /tmp/glimra-bench),
# GLIMRA_BENCH_BUILD (default build-bench), GLIMRA_BENCH_RUNS (default 3),
# GLIMRA_BENCH_MICRO=0 to skip the per-chunk micro-benchmarks, GLIMRA_BENCH_TOOLS=0
# to skip the strings, xxd and hexdump rows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLIMRA_BENCH_BUILD:-$root/build-bench}
work=${GLIMRA_BENCH_DIR:-/tmp/glimra-bench}
runs=${GLIMRA_BENCH_RUNS:-3}
size=$((1 << 30))
head_size=$((256 << 20))
data=MIXED.BIN  # upper case: the program upper-cases its command line

for tool in tmux strings xxd hexdump awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DGLIMRA_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target glimra glimra_bare_loop glimra_chunk_bench >/dev/null
glimra=$build/glimra
bare=$build/glimra_bare_loop

mkdir -p "$work"
cd "$work"
if [[ ! -f $data || $(stat -c %s "$data") -ne $size ]]; then
  echo "making $work/$data (1 GiB of the system's binaries, once)" >&2
  find /usr/lib /usr/bin /usr/libexec /usr/sbin -type f -size +1k 2>/dev/null | LC_ALL=C sort |
    xargs -d '\n' cat 2>/dev/null | head -c "$size" >"$data.part" || true
  [[ $(stat -c %s "$data.part") -eq $size ]] || { echo "run.sh: not enough binaries" >&2; exit 1; }
  mv "$data.part" "$data"
fi
cat "$data" >/dev/null  # into the page cache

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Wall seconds of one run of a command.
seconds_of() {
  local start end
  start=$(now)
  "$@"
  end=$(now)
  calc "$end - $start"
}

# The median wall seconds of $runs runs.
timed() {
  local all=()
  for ((i = 0; i < runs; i++)); do all+=("$(seconds_of "$@")"); done
  median "${all[@]}"
}

# glimra in a fresh 80x25 tmux terminal with its arguments, under /usr/bin/time -v.
# The scan ends when the pane shows the completion bar; a key then ends the wait.
# Prints the wall seconds; leaves the peak resident set in $work/peak-kb.
tmux_socket=glimrabench
printf 'set -g status off\nset -g remain-on-exit off\n' >"$work/tmux.conf"
cleanup() { tmux -L "$tmux_socket" kill-server 2>/dev/null || true; }
trap cleanup EXIT

glimra_in_tmux() {
  rm -f "$work/started" "$work/exited" "$work/time-v"
  cat >"$work/in-tmux.sh" <<EOF
cd '$work'
date +%s.%N >'$work/started'
/usr/bin/time -v -o '$work/time-v' '$glimra' $*
date +%s.%N >'$work/exited'
EOF
  tmux -L "$tmux_socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s scan \
    "env LANG=C.UTF-8 sh '$work/in-tmux.sh'"
  local end=""
  while [[ ! -f $work/exited ]]; do
    if [[ -z $end ]] && tmux -L "$tmux_socket" capture-pane -p -t scan 2>/dev/null |
      grep -q ' Reached end of: '; then
      end=$(now)
      tmux -L "$tmux_socket" send-keys -t scan Enter
    fi
    sleep 0.02
  done
  # No terminal view drawn: the program ended on its own once the scan was done.
  [[ -n $end ]] || end=$(cat "$work/exited")
  awk '/Maximum resident set size/ {print $NF}' "$work/time-v" >"$work/peak-kb"
  calc "$end - $(cat "$work/started")"
}

glimra_tmux_runs() {
  local all=() peaks=()
  for ((i = 0; i < runs; i++)); do
    all+=("$(glimra_in_tmux "$@")")
    peaks+=("$(cat "$work/peak-kb")")
  done
  median "${peaks[@]}" >"$work/peak-kb"
  median "${all[@]}"
}

# Throughput in MB/s (10^6 bytes) of bytes in seconds.
mbps() { calc "$1 / $2 / 1000000"; }

rows=()
row() {  # name, bytes, seconds, the bare loop's seconds for those bytes
  local speed ratio
  speed=$(mbps "$2" "$3")
  ratio=$(calc "$4 / $3")
  rows+=("$(printf '%-44s %9.1f MB/s %7.3f' "$1" "$speed" "$ratio")")
  echo "${rows[-1]}" >&2
}

echo "timing, median of $runs runs each" >&2
t_bare=$(timed "$bare" "$data")
row "bare read loop (read 80 bytes at a time)" "$size" "$t_bare" "$t_bare"
t_glimra=$(glimra_tmux_runs "$data")
peak_scan=$(cat "$work/peak-kb")
row "glimra in tmux 80x25" "$size" "$t_glimra" "$t_bare"
t_plain=$(timed sh -c "'$glimra' $data </dev/null >/dev/null")
row "glimra, output not a terminal (no drawing)" "$size" "$t_plain" "$t_bare"
tools=${GLIMRA_BENCH_TOOLS:-1}
if [[ $tools != 0 ]]; then
  t_strings=$(timed sh -c "strings -a $data >/dev/null")
  row "strings -a >/dev/null" "$size" "$t_strings" "$t_bare"
  t_bare_head=$(calc "$t_bare * $head_size / $size")
  t_xxd=$(timed sh -c "xxd -l $head_size $data >/dev/null")
  row "xxd, first 256 MiB" "$head_size" "$t_xxd" "$t_bare_head"
  t_hexdump=$(timed sh -c "hexdump -C -n $head_size $data >/dev/null")
  row "hexdump -C, first 256 MiB" "$head_size" "$t_hexdump" "$t_bare_head"
fi

rm -f MIXED.GL
t_glimra_w=$(glimra_tmux_runs "$data" /W)
peak_write=$(cat "$work/peak-kb")
records=$(($(stat -c %s MIXED.GL) / 82))
t_bare_w=$(timed "$bare" "$data" bare.out "$records")
row "bare read+write loop ($records records)" "$size" "$t_bare_w" "$t_bare_w"
row "glimra /W in tmux 80x25" "$size" "$t_glimra_w" "$t_bare_w"
if [[ $tools != 0 ]]; then
  t_strings_w=$(timed sh -c "strings -a $data >strings.out")
  row "strings -a >file" "$size" "$t_strings_w" "$t_bare_w"
fi
rm -f bare.out strings.out

echo
echo "1 GiB of mixed binaries, page-cached; median of $runs runs"
printf '%-44s %14s %7s\n' "" "throughput" "x bare"
printf '%s\n' "${rows[@]}"
echo "(the xxd and hexdump rows against the bare loop's time for 256 MiB; the /W rows"
echo " and strings >file against the bare read+write loop)"
printf 'glimra peak resident set: scan %s KiB, /W %s KiB (target under 8192)\n' \
  "$peak_scan" "$peak_write"

if [[ ${GLIMRA_BENCH_MICRO:-1} != 0 ]]; then
  echo
  echo "per-chunk micro-benchmarks (median of 3 repetitions)"
  "$build/glimra_chunk_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    2>/dev/null | sed -n '/^per chunk/,$p'
fi
