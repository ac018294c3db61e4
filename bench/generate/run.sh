#!/usr/bin/env bash
# Generate Transport against ffmpeg on the same Targa files: 300 frames of 1080i 29.97 Hz (run-length
# 24-bit Targa, 1920x1080) into a transport stream. Both encode MPEG-2 at 30 Mbit/s constant rate,
# VBV 597 units, GOP 15 with anchors 3 apart, interlaced top field first, 4 encoder threads; ffmpeg
# writes its stream into a transport stream too. Reports wall time, CPU time (user + sys) and peak
# memory, medians of alternating rounds.
# Usage: bench/generate/run.sh [frames, default 300]   (needs a built tree in build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
frames=${1:-300}
work=${BENCH_DIR:-/tmp/plexwright-bench/generate}
mkdir -p "$work/frames"
cli=$PWD/build/tools/plexwright-cli/plexwright-cli
export PLEXWRIGHT_ROOT=$work
cp resources/Pixenc.ini "$work/Pixenc.ini"
if [ ! -s "$work/frames/frame$(printf %05d "$frames").tga" ]; then
  echo "making $frames Targa frames..."
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001" \
    -frames:v "$frames" -pix_fmt bgr24 "$work/frames/frame%05d.tga"
fi
cat "$work"/frames/*.tga > /dev/null  # into the page cache

measure() {  # prints "wall cpu peak_kib" of the command
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt" || {
    cat "$work/stderr.txt"
    exit 1
  }
  awk '{printf "%.2f %.2f %d\n", $1, $2 + $3, $4}' "$work/time.txt"
}

rounds=${ROUNDS:-3}
ours_wall=() ours_cpu=() ff_wall=() ff_cpu=()
for ((k = 0; k < rounds; k++)); do
  read -r w c m < <(measure "$cli" generate -o "$work/ours.mpg" "$work/frames/frame00001.tga" \
    frames="$frames" format=4 bitrate=30000000)
  ours_wall+=("$w"); ours_cpu+=("$c"); ours_mem=$m
  read -r w c m < <(measure ffmpeg -hide_banner -loglevel error -y -framerate 30000/1001 \
    -i "$work/frames/frame%05d.tga" -pix_fmt yuv420p -c:v mpeg2video -threads 4 \
    -b:v 30M -minrate 30M -maxrate 30M -bufsize 9781248 -g 15 -bf 2 -flags +ildct+ilme -top 1 \
    -f mpegts "$work/ffmpeg.ts")
  ff_wall+=("$w"); ff_cpu+=("$c"); ff_mem=$m
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf 'material: %s Targa frames 1920x1080 (run-length 24-bit), 1080i 29.97 Hz at 30 Mbit/s, median of %s rounds\n' \
  "$frames" "$rounds"
printf 'plexwright-cli generate: %6.2f s wall, %6.2f s CPU, peak %6.1f MiB, output %s bytes\n' \
  "$(median "${ours_wall[@]}")" "$(median "${ours_cpu[@]}")" "$(echo "$ours_mem/1024" | bc -l)" "$(stat -c %s "$work/ours.mpg")"
printf 'ffmpeg -c:v mpeg2video:  %6.2f s wall, %6.2f s CPU, peak %6.1f MiB, output %s bytes\n' \
  "$(median "${ff_wall[@]}")" "$(median "${ff_cpu[@]}")" "$(echo "$ff_mem/1024" | bc -l)" "$(stat -c %s "$work/ffmpeg.ts")"
printf 'wall ratio ours/ffmpeg: %.3f\n' "$(echo "$(median "${ours_wall[@]}")/$(median "${ff_wall[@]}")" | bc -l)"
