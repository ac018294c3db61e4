#!/usr/bin/env bash
# The stream checker against ffprobe -show_packets on the same file: 60 s of 1080i MPEG-2 at
# 20 Mbit/s with 384 kbit/s AC-3, multiplexed by plexmux at a constant rate. Reports the wall and CPU
# time (user + sys, millisecond resolution from wait4) and the peak memory of both (medians of ROUNDS
# alternating rounds, 5 by default; TASKSET=CPUS pins both to those CPUs); the target is
# at most a third of ffprobe's time. With LONG=1 it also checks a stream of about 2 GB made from the
# same material and reports the checker's peak memory and the size of its HTML report.
# Usage: bench/tscheck/run.sh   (needs a built tree in build/; material is kept in BENCH_DIR)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=${BENCH_DIR:-/tmp/plexwright-bench}
mkdir -p "$work"
video=$work/v1080i_20M_60s.m2v
audio=$work/a384_60s.ac3
if [ ! -s "$video" ]; then
  echo "making 60 s of 1080i MPEG-2 at 20 Mbit/s (this takes a while)..."
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001" -t 60 \
    -c:v mpeg2video -pix_fmt yuv420p -flags +ilme+ildct -top 1 -bf 2 -g 15 -b:v 20M -minrate 20M -maxrate 20M \
    -bufsize 9781248 -f mpeg2video "$video"
fi
if [ ! -s "$audio" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 60 -ac 2 \
    -c:a ac3 -b:a 384k -f ac3 "$audio"
fi
stream=$work/check_1080i_20M.ts
[ -s "$stream" ] || build/tools/plexmux/plexmux -q -o "$stream" TransportRate=21500000 --video "$video" \
  --audio "$audio" AC3BufferRule=1
cat "$stream" > /dev/null  # into the page cache

measure() {  # prints "wall_seconds cpu_seconds peak_kib" of one run of the command
  python3 bench/tscheck/measure.py 1 x -- "$@" | awk '{print $2, $3, $6}'
}

# Ours and ffprobe alternate, ROUNDS rounds; medians, with the machine's load beside them.
rounds=${ROUNDS:-5}
cli=build/tools/plexwright-cli/plexwright-cli
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
figures=$(python3 bench/tscheck/measure.py "$rounds" \
  tscheck -- ${TASKSET:+taskset -c "$TASKSET"} "$cli" check --report "$work/check.html" "$stream" --- \
  ffprobe -- ${TASKSET:+taskset -c "$TASKSET"} ffprobe -v error -show_packets "$stream")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
read -r _ ow oc owmin owmax om < <(grep '^tscheck ' <<< "$figures")
read -r _ fw fc fwmin fwmax fm < <(grep '^ffprobe ' <<< "$figures")
size=$(stat -c %s "$stream")
printf 'stream: %s (%d MB), %d rounds, load average %s before, %s after%s\n' "$stream" $((size / 1000000)) \
  "$rounds" "$load_before" "$load_after" "${TASKSET:+, taskset -c $TASKSET}"
printf 'tscheck (check + HTML report): wall %s s (%s to %s), cpu %s s, peak %s KiB\n' "$ow" "$owmin" "$owmax" "$oc" "$om"
printf 'ffprobe -show_packets:         wall %s s (%s to %s), cpu %s s, peak %s KiB\n' "$fw" "$fwmin" "$fwmax" "$fc" "$fm"
awk -v a="$ow" -v b="$fw" 'BEGIN {printf "time ratio tscheck/ffprobe: %.3f (target <= 0.333)\n", a / b}'

if [ "${LONG:-0}" = 1 ]; then
  long=$work/check_long.ts
  if [ ! -s "$long" ]; then
    for i in $(seq 13); do cat "$video"; done > "$work/v_long.m2v"
    for i in $(seq 13); do cat "$audio"; done > "$work/a_long.ac3"
    build/tools/plexmux/plexmux -q -o "$long" TransportRate=21500000 --video "$work/v_long.m2v" \
      --audio "$work/a_long.ac3" AC3BufferRule=1
    rm -f "$work/v_long.m2v" "$work/a_long.ac3"
  fi
  read -r w c m < <(measure "$cli" check --report "$work/long.html" --json "$work/long.json" "$long")
  printf 'long stream: %d MB, wall %s s, peak %s KiB, report %d KB, JSON %d KB\n' $(($(stat -c %s "$long") / 1000000)) \
    "$w" "$m" $(($(stat -c %s "$work/long.html") / 1000)) $(($(stat -c %s "$work/long.json") / 1000))
  read -r w c m < <(measure "$cli" check "$stream")
  printf 'the 60 s stream for comparison: peak %s KiB\n' "$m"
fi
