#!/usr/bin/env bash
# pixenc against ffmpeg's own use of the same encoder: 300 frames of 1080i 29.97 Hz, 30 Mbit/s
# constant rate, VBV 597 units, GOP 15 with anchors 3 apart, 4 encoder threads. pixenc takes Targa-layout
# frames through ConvertTgaBufferToYuv and MPGStreamAddFrame; ffmpeg reads the same pictures as bgr24
# rows and converts them with swscale. Reports wall time, CPU time (user + sys) and peak memory.
# Usage: bench/pixenc/run.sh [frames, default 300]   (needs a built tree in build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
frames=${1:-300}
work=${BENCH_DIR:-/tmp/plexwright-bench/pixenc}
mkdir -p "$work"
bench=build/bench/pixenc/pixenc_bench
export PLEXWRIGHT_ROOT=$work
cp resources/Pixenc.ini "$work/Pixenc.ini"  # 1920x1080 interlaced, 16:9
sed -i '19s/^[0-9]*/30000000/; 18s/^[0-9]/4/' "$work/Pixenc.ini"
raw=$work/cycle.bgr
[ -s "$raw" ] || "$bench" /dev/null 0 --raw "$raw"
cat "$raw" > /dev/null  # into the page cache

rounds=${ROUNDS:-3}
for ((k = 0; k < rounds; k++)); do
  "$bench" "$work/pixenc.m2v" "$frames"
  /usr/bin/time -f "ffmpeg: %e s wall, %U user + %S sys s CPU, peak %M KiB" \
    ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 30000/1001 \
    -stream_loop -1 -i "$raw" -frames:v "$frames" -pix_fmt yuv420p -c:v mpeg2video -threads 4 \
    -b:v 30M -minrate 30M -maxrate 30M -bufsize 9781248 -g 15 -bf 2 -flags +ildct+ilme -top 1 \
    -sc_threshold 1000000000 -non_linear_quant 1 -qmax 28 -seq_disp_ext 1 -video_format 2 \
    -color_primaries 1 -color_trc 1 -colorspace 1 -profile:v 4 -level:v 4 -f mpeg2video "$work/ffmpeg.m2v"
done
ls -l "$work/pixenc.m2v" "$work/ffmpeg.m2v" | awk '{print $5, $9}'
