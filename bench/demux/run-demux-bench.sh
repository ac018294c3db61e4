#!/usr/bin/env bash
# Times mp2demux extracting the video of a ~1 GB transport stream from the page cache against
#   ffmpeg -i in.ts -map 0:v -c copy -f mpeg2video out.m2v
# and prints both times and their ratio (target: mp2demux at least 3x faster).
# Usage: run-demux-bench.sh [build dir] [work dir]
# The 1 GB stream is made in the work dir and deleted at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-estools}"
work="${2:-${TMPDIR:-/tmp}/plexwright-demux-bench}"
tool="$build/tools/mp2demux/mp2demux"
[[ -x "$tool" ]] || { echo "mp2demux not built in $build" >&2; exit 1; }
mkdir -p "$work"
trap 'rm -f "$work/base.ts" "$work/big.ts" "$work/ours.m2v" "$work/ffmpeg.m2v"' EXIT

fixtures="$root/tests/fixtures"
# Video (PID 0x21) and AC-3 (PID 0x22), about 2 Mbit/s; looped by ffmpeg into one continuous stream.
ffmpeg -hide_banner -loglevel error -y -fflags +genpts -i "$fixtures/video_480i.m2v" -i "$fixtures/audio_48k.ac3" \
  -map 0 -map 1 -c copy -mpegts_start_pid 0x21 -f mpegts "$work/base.ts"
base_size=$(stat -c %s "$work/base.ts")
loops=$(( (1024 * 1024 * 1024) / base_size ))
ffmpeg -hide_banner -loglevel error -y -stream_loop "$loops" -i "$work/base.ts" -map 0 -c copy \
  -mpegts_start_pid 0x21 -f mpegts "$work/big.ts"
size=$(stat -c %s "$work/big.ts")
cat "$work/big.ts" > /dev/null  # into the page cache

calc() { awk "BEGIN { print $1 }"; }
seconds() { local start end; start=$(date +%s.%N); "$@" > /dev/null; end=$(date +%s.%N); calc "$end - $start"; }
min() { echo "$1 $2" | awk '{ print ($1 < $2 || $2 == "") ? $1 : $2 }'; }
# Three alternating rounds; each run starts with no dirty pages left by the one before, and the
# best time of each tool counts.
ours="" theirs=""
for round in 1 2 3; do
  rm -f "$work/ours.m2v" "$work/ffmpeg.m2v"; sync
  t=$(seconds "$tool" "$work/big.ts" "$work/ours.m2v" 0x21); ours=$(min "$t" "$ours")
  echo "round $round: mp2demux $t s" >&2
  [[ $round -lt 3 ]] && rm -f "$work/ours.m2v"
  sync
  t=$(seconds ffmpeg -hide_banner -loglevel error -y -i "$work/big.ts" -map 0:v -c copy -f mpeg2video "$work/ffmpeg.m2v")
  theirs=$(min "$t" "$theirs")
  echo "round $round: ffmpeg   $t s" >&2
done
same=$(cmp -s "$work/ours.m2v" "$work/ffmpeg.m2v" && echo "identical" || echo "DIFFERENT")

printf 'input: %d bytes (%.2f GiB)\n' "$size" "$(calc "$size / 1073741824")"
printf 'mp2demux: %.3f s (%.0f MB/s)\n' "$ours" "$(calc "$size / $ours / 1000000")"
printf 'ffmpeg:   %.3f s (%.0f MB/s)\n' "$theirs" "$(calc "$size / $theirs / 1000000")"
printf 'ratio:    %.2fx (target 3x); outputs %s\n' "$(calc "$theirs / $ours")" "$same"
