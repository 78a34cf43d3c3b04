#!/usr/bin/env bash
# Measures glimra's scan against the bare read loop and the standard dump tools
# on a 1 GiB file of mixed binaries, in a real 80x25 terminal (tmux).
#
# The commands run in rounds, one of each per round, and every ratio is the
# median of the ratios within a round: on a shared machine whose speed drifts
# over minutes, only commands timed side by side compare.
#
# Every run works in a directory of its own, made afresh (mktemp -d) in /dev/shm
# where it has room, so that /W and the bare loop write to memory and not to a
# disk whose writeback would time both alike, else in $TMPDIR or /tmp; it is
# removed at the end, so runs side by side never share a file.
#
# Environment: GLIMRA_BENCH_DIR (a directory that keeps the 1 GiB data file from
# run to run: made there once, then reused; without it every run makes its own),
# GLIMRA_BENCH_BUILD (default build-bench), GLIMRA_BENCH_RUNS (default 3),
# GLIMRA_BENCH_MICRO=0 to skip the per-chunk micro-benchmarks, GLIMRA_BENCH_TOOLS=0
# to skip the strings, xxd and hexdump rows, GLIMRA_BENCH_SPARSE=1 to time a scan of
# a 100 GiB sparse file with --read-size=1M at the end (where the scratch
# directory's file system keeps it sparse), GLIMRA_BENCH_CPU (the processor every
# timed command is held to, with taskset; by default, or with "none", they are
# not held and may move; the terminal itself is never held there, so that it does
# not take the scan's time).
#
# To pin: pick a processor that no other run uses, for example the last one,
#   GLIMRA_BENCH_CPU=$(($(nproc) - 1)) bench/run.sh
# and give each run that goes on at the same time a processor of its own.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLIMRA_BENCH_BUILD:-$root/build-bench}
scratch=${TMPDIR:-/tmp}
if [[ -d /dev/shm ]] && (($(df -k --output=avail /dev/shm 2>/dev/null | tail -1) > 3 * 1024 * 1024)); then
  scratch=/dev/shm
fi
runs=${GLIMRA_BENCH_RUNS:-3}
size=$((1 << 30))
head_size=$((256 << 20))
data=MIXED.BIN  # upper case: the program upper-cases its command line

for tool in tmux strings xxd hexdump awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DGLIMRA_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target glimra glimra_bare_loop glimra_chunk_bench glimra_words >/dev/null
glimra=$build/glimra
bare=$build/glimra_bare_loop
cpu=${GLIMRA_BENCH_CPU:-none}
pin=()
if [[ $cpu != none ]]; then
  command -v taskset >/dev/null || { echo "run.sh: GLIMRA_BENCH_CPU needs taskset" >&2; exit 1; }
  pin=(taskset -c "$cpu")
fi

# This run's own files: the scripts, timings and outputs, and the data unless it is kept.
work=$(mktemp -d "$scratch/glimra-bench.XXXXXX")
tmux_socket=glimrabench-$$  # a server of its own: other runs may be timing at once
cleanup() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
keep=${GLIMRA_BENCH_DIR:-$work}
mkdir -p "$keep"
if [[ ! -f $keep/$data || $(stat -c %s "$keep/$data") -ne $size ]]; then
  echo "making $keep/$data (1 GiB of the system's binaries)" >&2
  part=$(mktemp "$keep/$data.part.XXXXXX")  # two runs may make it at once
  find /usr/lib /usr/bin /usr/libexec /usr/sbin -type f -size +1k 2>/dev/null | LC_ALL=C sort |
    xargs -d '\n' cat 2>/dev/null | head -c "$size" >"$part" || true
  [[ $(stat -c %s "$part") -eq $size ]] || { rm -f "$part"; echo "run.sh: not enough binaries" >&2; exit 1; }
  mv "$part" "$keep/$data"
fi
cd "$work"
# A kept file is scanned through a link here, so that /W writes its records here.
[[ $keep == "$work" ]] || ln -s "$keep/$data" "$data"
cat "$data" >/dev/null  # into the page cache

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Wall seconds of one run of a command.
seconds_of() {
  local start end
  start=$(now)
  "${pin[@]}" "$@"
  end=$(now)
  calc "$end - $start"
}

# glimra in a fresh 80x25 tmux terminal with its arguments, under /usr/bin/time -v.
# The scan ends when the pane shows the completion bar; a key then ends the wait.
# Prints the wall seconds; leaves the peak resident set in $work/peak-kb.
printf 'set -g status off\nset -g remain-on-exit off\n' >"$work/tmux.conf"

glimra_in_tmux() {
  rm -f "$work/started" "$work/exited" "$work/exited.part" "$work/time-v"
  cat >"$work/in-tmux.sh" <<EOF
cd '$work'
date +%s.%N >'$work/started'
${pin[*]} /usr/bin/time -v -o '$work/time-v' '$glimra' $*
date +%s.%N >'$work/exited.part'
mv '$work/exited.part' '$work/exited'  # whole when it appears: the wait below reads it at once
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

# Throughput in MB/s (10^6 bytes) of bytes in seconds.
mbps() { calc "$1 / $2 / 1000000"; }

tools=${GLIMRA_BENCH_TOOLS:-1}
has_rg=0
command -v rg >/dev/null && has_rg=1  # ripgrep, when there, beside the list
find64='-----BEGIN RSA PRIVATE KEY-----MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH'  # 64 bytes
# The pattern files of the runs with many patterns.
strings -n 7 "$data" | grep -E '^[a-z]{7,12}$' | LC_ALL=C sort -u | head -1000 >words.txt || true
cat >exprs.txt <<'EOF'
re:[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,6}
re:https?://[A-Za-z0-9./?=&%_-]+
re:[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}
re:[A-Za-z_][A-Za-z0-9_]{2,20}=[A-Za-z0-9/._-]{1,40}
EOF
# Pattern files of made-up words, the same every run, and four expressions.
for n in 8 10 1000 100000; do "$build/bench/glimra_words" "$n" >"$work/words$n"; done
expressions="-e '[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}' -e 'https?://[A-Za-z0-9./?=&%_-]+'"
expressions="$expressions -e '(?:\\d{1,3}\\.){3}\\d{1,3}' -e '[A-Za-z_][A-Za-z0-9_]{2,}=[^\\s\\x00]+'"
# Per round: name=seconds lines in $work/rounds/N; the floors first.
rm -rf "$work/rounds"
mkdir -p "$work/rounds"
echo "timing, $runs rounds of every command" >&2
peaks_scan=()
peaks_write=()
peaks_find=()
peaks_big=()
peaks_list=()
for ((r = 0; r < runs; r++)); do
  f=$work/rounds/$r
  echo "bare=$(seconds_of "$bare" "$data")" >>"$f"
  echo "tmux=$(glimra_in_tmux "$data")" >>"$f"
  peaks_scan+=("$(cat "$work/peak-kb")")
  echo "plain=$(seconds_of sh -c "'$glimra' $data </dev/null >/dev/null")" >>"$f"
  # Paced from the start, then "*" after the first chunk: full speed with the pace
  # taken and given up on the way.
  echo "unpaced=$(seconds_of sh -c "printf '*' | '$glimra' $data --pace=1000000 >/dev/null")" >>"$f"
  # With patterns: one and two of 8 bytes, one of 64. No key can come, so the
  # matches there are do not stop the scan; the list goes to /dev/null.
  echo "find8=$(glimra_in_tmux "$data" --find=password "</dev/null")" >>"$f"
  peaks_find+=("$(cat "$work/peak-kb")")
  echo "find8x2=$(seconds_of sh -c "'$glimra' $data --find=password -f Segfault </dev/null >/dev/null 2>&1")" >>"$f"
  echo "find64=$(seconds_of sh -c "'$glimra' $data '--find=$find64' </dev/null >/dev/null 2>&1")" >>"$f"
  # Many patterns through the search library: words, expressions, wide text; the
  # 100,000 words without the compile (which -n 0 times alone).
  for n in 8 1000; do
    echo "words$n=$(seconds_of sh -c "'$glimra' $data -F $work/words$n </dev/null >/dev/null 2>&1")" >>"$f"
  done
  echo "words100000=$(seconds_of sh -c "'$glimra' $data -F $work/words100000 </dev/null >/dev/null 2>&1")" >>"$f"
  echo "compile100000=$(seconds_of sh -c "'$glimra' $data -n 0 -F $work/words100000 </dev/null >/dev/null 2>&1")" >>"$f"
  echo "expressions=$(seconds_of sh -c "'$glimra' $data $expressions </dev/null >/dev/null 2>&1")" >>"$f"
  echo "wide10=$(seconds_of sh -c "'$glimra' $data --wide -F $work/words10 </dev/null >/dev/null 2>&1")" >>"$f"
  # A megabyte a read, cut into the same chunks: against the same commands by default.
  echo "plain1m=$(seconds_of sh -c "'$glimra' $data --read-size=1M </dev/null >/dev/null")" >>"$f"
  echo "tmux1m=$(glimra_in_tmux "$data" --read-size=1M)" >>"$f"
  peaks_big+=("$(cat "$work/peak-kb")")
  echo "find8x21m=$(seconds_of sh -c "'$glimra' $data --read-size=1M --find=password -f Segfault </dev/null >/dev/null 2>&1")" >>"$f"
  # The list alone, as a script takes it (status 1 for no match is no failure here).
  echo "list=$(seconds_of sh -c "'$glimra' $data --list --find=password </dev/null >/dev/null || true")" >>"$f"
  echo "list1m=$(seconds_of sh -c "'$glimra' $data --read-size=1M --list --find=password </dev/null >/dev/null || true")" >>"$f"
  if [[ $has_rg != 0 ]]; then
    echo "rg=$(seconds_of sh -c "rg -a -b -o -F password $data >/dev/null || true")" >>"$f"
  fi
  # With one read a chunk, as the bare loop reads ("lib" in either case stands
  # about 100,000 times in the file), and the list's peak with a context.
  echo "listctx80=$(seconds_of sh -c "'$glimra' --list --context=64 -i --find=lib $data >/dev/null")" >>"$f"
  peaks_list+=("$(/usr/bin/time -f %M "${pin[@]}" "$glimra" --list --context=64 -i --find=lib "$data" 2>&1 >/dev/null)")
  # Many patterns: 1000 words of the data itself, and four expressions; one read a
  # chunk against a megabyte a read.
  for set in words exprs; do
    echo "$set=$(seconds_of sh -c "'$glimra' $data --list -F $set.txt </dev/null >/dev/null || true")" >>"$f"
    echo "${set}1m=$(seconds_of sh -c "'$glimra' $data --read-size=1M --list -F $set.txt </dev/null >/dev/null || true")" >>"$f"
  done
  if [[ $tools != 0 ]]; then
    echo "strings=$(seconds_of sh -c "strings -a $data >/dev/null")" >>"$f"
    echo "xxd=$(seconds_of sh -c "xxd -l $head_size $data >/dev/null")" >>"$f"
    echo "hexdump=$(seconds_of sh -c "hexdump -C -n $head_size $data >/dev/null")" >>"$f"
  fi
  rm -f MIXED.GL bare.out strings.out
  echo "write=$(glimra_in_tmux "$data" /W)" >>"$f"
  peaks_write+=("$(cat "$work/peak-kb")")
  records=$(($(stat -c %s MIXED.GL) / 82))
  rm -f MIXED.GL
  echo "barew=$(seconds_of "$bare" "$data" bare.out "$records")" >>"$f"
  rm -f bare.out
  if [[ $tools != 0 ]]; then
    echo "stringsw=$(seconds_of sh -c "strings -a $data >strings.out")" >>"$f"
    rm -f strings.out
  fi
  echo "round $((r + 1)): $(tr '\n' ' ' <"$f")" >&2
done

value() { sed -n "s/^$2=//p" "$work/rounds/$1"; }
# The median over the rounds of a command's seconds, and of floor / command.
median_seconds() {
  local all=()
  for ((r = 0; r < runs; r++)); do all+=("$(value "$r" "$1")"); done
  median "${all[@]}"
}
round_ratios() {  # command, floor, share of the floor's bytes (1 or head/size)
  for ((r = 0; r < runs; r++)); do
    calc "$(value "$r" "$2") * $3 / $(value "$r" "$1")"
    echo
  done
}
median_ratio() { median $(round_ratios "$@"); }
# The lowest and the highest of the rounds' ratios.
ratio_spread() { round_ratios "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f-%.3f", lo, hi}'; }

rows=()
row() {  # name, bytes, command, floor, share
  local speed ratio spread
  speed=$(mbps "$2" "$(median_seconds "$3")")
  ratio=$(median_ratio "$3" "$4" "$5")
  spread=$(ratio_spread "$3" "$4" "$5")
  rows+=("$(printf '%-44s %9.1f MB/s %7.3f  %s' "$1" "$speed" "$ratio" "$spread")")
}
head_share=$(calc "$head_size / $size")
row "bare read loop (read 80 bytes at a time)" "$size" bare bare 1
row "glimra in tmux 80x25" "$size" tmux bare 1
row "glimra, output not a terminal (no drawing)" "$size" plain bare 1
row "glimra --pace=1000000, then * (full speed)" "$size" unpaced bare 1
row "glimra --find=password in tmux 80x25" "$size" find8 bare 1
row "glimra, 2 patterns of 8 bytes, no drawing" "$size" find8x2 bare 1
row "glimra, a pattern of 64 bytes, no drawing" "$size" find64 bare 1
row "glimra -F 8 words, no drawing" "$size" words8 bare 1
row "glimra -F 1,000 words, no drawing" "$size" words1000 bare 1
row "glimra -F 100,000 words (compile too)" "$size" words100000 bare 1
row "glimra, 4 expressions, no drawing" "$size" expressions bare 1
row "glimra --wide -F 10 words, no drawing" "$size" wide10 bare 1
row "glimra --list --find=password" "$size" list bare 1
row "the same, --context=64 -i --find=lib" "$size" listctx80 bare 1
if [[ $tools != 0 ]]; then
  row "strings -a >/dev/null" "$size" strings bare 1
  row "xxd, first 256 MiB" "$head_size" xxd bare "$head_share"
  row "hexdump -C, first 256 MiB" "$head_size" hexdump bare "$head_share"
fi
row "bare read+write loop ($records records)" "$size" barew barew 1
row "glimra /W in tmux 80x25" "$size" write barew 1
if [[ $tools != 0 ]]; then
  row "strings -a >file" "$size" stringsw barew 1
fi
big_rows=("${rows[@]}")
rows=()
row "glimra --read-size=1M, no drawing" "$size" plain1m plain 1
row "glimra --read-size=1M in tmux 80x25" "$size" tmux1m tmux 1
row "glimra --read-size=1M, the 2 patterns" "$size" find8x21m find8x2 1
row "glimra --read-size=1M --list --find=password" "$size" list1m list 1
if [[ $has_rg != 0 ]]; then
  row "  the same, x rg -a -b -o -F password" "$size" list1m rg 1
fi
row "glimra --read-size=1M --list, 1000 words" "$size" words1m words 1
row "glimra --read-size=1M --list, 4 expressions" "$size" exprs1m exprs 1
read_rows=("${rows[@]}")
rows=("${big_rows[@]}")
peak_scan=$(median "${peaks_scan[@]}")
peak_write=$(median "${peaks_write[@]}")

echo
echo "1 GiB of mixed binaries in $keep, page-cached; $runs rounds, medians${pin:+; timed on cpu $cpu}"
printf '%-44s %14s %7s  %s\n' "" "throughput" "x bare" "rounds' range"
printf '%s\n' "${rows[@]}"
echo "(x bare: the median of the rounds' ratios to the bare loop timed in the same round;"
echo " xxd and hexdump against the bare loop's time for 256 MiB; the /W rows and"
echo " strings >file against the bare read+write loop)"
printf 'glimra peak resident set: scan %s KiB, /W %s KiB (target at most 4928: 4.5 MiB and the 320 KiB history), --find %s KiB (the same)\n' \
  "$peak_scan" "$peak_write" "$(median "${peaks_find[@]}")"
printf 'glimra --list --context=64 -i --find=lib peak resident set: %s KiB (at most 4608, 4.5 MiB)\n' \
  "$(median "${peaks_list[@]}")"
echo
printf '%-44s %14s %7s  %s\n' "" "throughput" "x dflt" "rounds' range"
printf '%s\n' "${read_rows[@]}"
echo "(x dflt: the median of the rounds' ratios of the same command without --read-size,"
echo " timed in the same round, to the command with it (one read a chunk, the lists too);"
echo " x rg: of rg's time to glimra's)"
printf 'glimra --read-size=1M peak resident set in tmux: %s KiB (at most %s: the scan'"'"'s above and the 1024 KiB block)\n' \
  "$(median "${peaks_big[@]}")" "$((peak_scan + 1024))"

printf 'the 100,000 words compiled alone (-n 0): %.2f s (target at most 2)\n' \
  "$(median_seconds compile100000)"

if [[ ${GLIMRA_BENCH_SPARSE:-0} != 0 ]]; then
  truncate -s 100G SPARSE.BIN
  if (($(du -k SPARSE.BIN | cut -f1) > 1024)); then
    echo "the scratch directory's file system does not keep SPARSE.BIN sparse: skipped" >&2
  else
    sparse=$(seconds_of sh -c "'$glimra' SPARSE.BIN --read-size=1M </dev/null >/dev/null")
    by_default=$(calc "$(median_seconds plain) * 100")
    echo
    printf 'a 100 GiB sparse file, --read-size=1M, no drawing: %.1f s (target at most 40; the default at its speed above: %.0f s)\n' \
      "$sparse" "$by_default"
  fi
  rm -f SPARSE.BIN
fi

if [[ ${GLIMRA_BENCH_MICRO:-1} != 0 ]]; then
  echo
  echo "per-chunk micro-benchmarks (median of 3 repetitions)"
  "$build/glimra_chunk_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    2>/dev/null | sed -n '/^per chunk/,$p'
fi
