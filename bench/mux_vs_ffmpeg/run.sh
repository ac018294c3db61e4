#!/usr/bin/env bash
# plexmux against ffmpeg's muxer on the same inputs: 60 s of 1080i MPEG-2 at 18 Mbit/s with 384 kbit/s
# AC-3 into a 20 Mbit/s constant-rate transport stream, and against `cat` of the inputs into a file
# (the floor of reading and writing the bytes). Reports CPU time (user + sys, from each child's rusage,
# microsecond resolution) and peak memory: medians of alternating rounds, on all cores and pinned to
# one CPU (PIN="taskset -c 4" or PIN=4; default 4), with the load average. Every command, cat too, is
# measured on its own, with no shell or taskset process around it (see measure.py).
# Usage: bench/mux_vs_ffmpeg/run.sh [seconds of material, default 60]
#   BUILD=dir (default build) or PLEXMUX=binary picks the plexmux measured; ROUNDS (default 7);
#   BENCH_DIR holds the material and outputs (default /tmp/plexwright-bench); INPUT_CACHE (below).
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
# The inputs are measured cached the way reading them from disk leaves them: their pages are dropped
# and read back in order. A file just written (as ffmpeg leaves the material) sits in the page cache
# in small pieces that make every later read of it slower, for all three commands alike (reading
# this video took 17 ms of CPU so against 5 ms once read back from disk). INPUT_CACHE=as-written
# keeps whatever state they are in.
if [ "${INPUT_CACHE:-from-disk}" = from-disk ]; then
  python3 - "$video" "$audio" <<'PY'
import os, sys
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)  # dirty pages cannot be dropped
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    while os.read(fd, 1 << 20):
        pass
    os.close(fd)
PY
else
  cat "$video" "$audio" > /dev/null  # into the page cache
fi

pin=${PIN:-4}
pin=${pin##* }  # "taskset -c 4" -> 4
plexmux=${PLEXMUX:-${BUILD:-build}/tools/plexmux/plexmux}
printf 'material: %s s of 1080i MPEG-2 18 Mbit/s + AC-3 384 kbit/s, transport %s bit/s, plexmux %s\n' \
  "$secs" "$rate" "$plexmux"
exec python3 bench/mux_vs_ffmpeg/measure.py --work "$work" --video "$video" --audio "$audio" --rate "$rate" \
  --plexmux "$plexmux" --rounds "${ROUNDS:-7}" --pin "$pin"
