#!/usr/bin/env bash
# plexmux against ffmpeg's muxer on the same inputs: 60 s of 1080i MPEG-2 at 18 Mbit/s with 384 kbit/s
# AC-3 into a 20 Mbit/s constant-rate transport stream, and against `cat` of the inputs into a file
# (the floor of reading and writing the bytes). Reports CPU time (user + sys) and peak memory, medians
# of alternating rounds; PIN="taskset -c 4" runs every command pinned.
# Usage: bench/mux_vs_ffmpeg/run.sh [seconds of material, default 60]   (needs a built tree in build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-60}
work=${BENCH_DIR:-/tmp/plexwright-bench}
mkdir -p "$work"
video=$work/v1080i_${secs}s.m2v
audio=$work/a384_${secs}s.ac3
if [ ! -s "$video" ]; then
  echo "making $secs s of 1080i MPEG-2 (this takes a while)..."
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001" -t "$secs" \
    -c:v mpeg2video -pix_fmt yuv420p -flags +ilme+ildct -top 1 -bf 2 -g 15 -b:v 18M -minrate 18M -maxrate 18M \
    -bufsize 9781248 -f mpeg2video "$video"
fi
if [ ! -s "$audio" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$secs" -ac 2 \
    -c:a ac3 -b:a 384k -f ac3 "$audio"
fi
rate=20000000
cat "$video" "$audio" > /dev/null  # into the page cache

measure() {  # prints "cpu_seconds peak_kib" of the command
  # shellcheck disable=SC2086
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" ${PIN:-} "$@" > /dev/null 2> "$work/stderr.txt" || { cat "$work/stderr.txt"; exit 1; }
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time.txt"
}

rounds=${ROUNDS:-5}
ours_list=() ff_list=() cat_list=()
for ((k = 0; k < rounds; k++)); do  # alternating rounds; the medians are reported
  read -r c m < <(measure build/tools/plexmux/plexmux -q -o "$work/ours.ts" TransportRate=$rate \
    --video "$video" --audio "$audio")
  ours_list+=("$c"); ours_mem=$m
  read -r c m < <(measure ffmpeg -hide_banner -loglevel error -y -fflags +genpts -f mpegvideo -i "$video" \
    -f ac3 -i "$audio" -map 0 -map 1 -c copy -f mpegts -muxrate $rate "$work/ffmpeg.ts")
  ff_list+=("$c"); ff_mem=$m
  read -r c m < <(measure sh -c 'cat "$1" "$2" > "$3"' cat "$video" "$audio" "$work/cat.out")
  cat_list+=("$c")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_cpu=$(median "${ours_list[@]}")
ff_cpu=$(median "${ff_list[@]}")
cat_cpu=$(median "${cat_list[@]}")

printf 'material: %s s of 1080i MPEG-2 18 Mbit/s + AC-3 384 kbit/s, transport %s bit/s, median of %s rounds\n' "$secs" "$rate" "$rounds"
printf 'plexmux: %6.2f s CPU, peak %6.1f MiB, output %s bytes\n' "$ours_cpu" "$(echo "$ours_mem/1024" | bc -l)" "$(stat -c %s "$work/ours.ts")"
printf 'ffmpeg:  %6.2f s CPU, peak %6.1f MiB, output %s bytes\n' "$ff_cpu" "$(echo "$ff_mem/1024" | bc -l)" "$(stat -c %s "$work/ffmpeg.ts")"
printf 'cat:     %6.2f s CPU\n' "$cat_cpu"
printf 'CPU ratio plexmux/ffmpeg: %.3f, plexmux/cat: %s\n' "$(echo "$ours_cpu/$ff_cpu" | bc -l)" \
  "$(awk -v a="$ours_cpu" -v b="$cat_cpu" 'BEGIN {print b > 0 ? sprintf("%.2f", a / b) : "(cat below the timer)"}')"
