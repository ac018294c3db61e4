#!/usr/bin/env bash
# Builds plexwright-cli and runs Generate Transport on the built-in sample: a 3 s 1920x1080 Targa
# sequence (synthesized here) and the shipped AC-3 audio, into out/sample.mpg with its run log
# out/samplePW.log and the summary out/sample-summary.txt, then shows what was written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target plexwright-cli >/dev/null
mkdir -p out/sample-frames
# 90 frames of a moving test picture as run-length Targa files (ffmpeg stores them top-down and says so
# in the header).
if [ ! -f out/sample-frames/frame00090.tga ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 90 -pix_fmt bgr24 \
    out/sample-frames/frame%05d.tga
fi
# 1080i at 30 frames per second (format 5), 15 Mbit/s; --terminate gives the multiplexer the video's
# length less one second, counted from the stream's start, so the video's start delay (the decoder
# buffer filling, up to about 0.65 s) is lost as well; the cut falls cleanly before an anchor picture.
build/tools/plexwright-cli/plexwright-cli generate -o out/sample.mpg --terminate \
  out/sample-frames/frame00001.tga frames=90 format=5 bitrate=15000000 \
  tests/fixtures/audio_48k.ac3 2> >(tee out/sample-summary.txt >&2)
status=$?
echo "stream: out/sample.mpg  log: out/samplePW.log  summary: out/sample-summary.txt"
if command -v ffprobe >/dev/null; then
  ffprobe -v error -show_entries stream=index,codec_name,id,width,height,field_order,r_frame_rate \
    -of compact out/sample.mpg | sort -u
fi
exit $status
