#!/usr/bin/env bash
# Generate Transport against ffmpeg on the same run-length Targa files, 300 frames each:
#   1920x1080 interlaced 29.97 Hz at 20 and 30 Mbit/s, 720x480 interlaced 29.97 Hz at 10 Mbit/s,
# on two materials: the test pattern, and textured moving material (fresh noise over moving
# gradients). On the textured 1080i rows libavcodec's rate control alone does not hold 20 or 30
# Mbit/s (ffmpeg says "rc buffer underflow" and writes its stream anyway); pixenc codes those pictures
# coarser and smooths them to stay in the buffer. A run the multiplexer refuses (a stream that
# underflows the decoder buffer) shows as failed.
# Both keep the same GOP: ffmpeg's scene-change detection is turned off (-sc_threshold 1000000000),
# as pixenc's is, since on the textured material it takes every anchor for a new scene and codes it
# as an I picture (480i: 101 I, no P pictures), a different and cheaper stream. FFMPEG_SCENE_CUT=1
# leaves ffmpeg's detection on, for comparison.
# Both encode MPEG-2 at a constant rate with the same VBV buffer (597 units HD, 112 SD), GOP 15 with
# anchors 3 apart, interlaced top field first, 4 encoder threads, into a transport stream. ffmpeg runs
# as a careful user would: the matrix the stream is tagged with, studio range, chroma per field
# (scale=...:interl=1), the colour tags set.
# Each row runs ours and ffmpeg alternating, ROUNDS rounds (default 5), with all cores and pinned to
# four cores (taskset, CORES="a,b,c,d", default the four least busy), and reports the medians of wall
# time and CPU time (user + sys) and the peak memory.
# Quality: Y, U and V PSNR and SSIM of both decoded outputs against exactly converted references of
# the source frames (bench/generate/reference_yuv), per field and per frame; decoding must print
# nothing.
# Usage: [MATERIALS="pattern textured"] [SIZES="1080i 480i"] bench/generate/run.sh [frames, default 300]
#   (needs build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
frames=${1:-300}
rounds=${ROUNDS:-5}
work=${BENCH_DIR:-/tmp/plexwright-bench/generate}
cli=$PWD/build/tools/plexwright-cli/plexwright-cli
reference=$PWD/build/bench/generate/reference_yuv
export PLEXWRIGHT_ROOT=$work/root
mkdir -p "$work/root"
cp resources/Pixenc.ini "$work/root/Pixenc.ini"

# The four least busy cores over one second, unless given.
if [ -z "${CORES:-}" ]; then
  busy() { awk '/^cpu[0-9]/ {print $2 + $3 + $4 + $7 + $8}' /proc/stat; }
  mapfile -t a < <(busy)
  sleep 1
  mapfile -t b < <(busy)
  CORES=$(for i in "${!a[@]}"; do echo "$((b[i] - a[i])) $i"; done | sort -n | head -4 | awk '{print $2}' |
    sort -n | paste -sd,)
fi

# material SIZE NAME: $work/NAME/f00001.tga ...
material() {
  local size=$1 name=$2 source
  [ -s "$work/$name/f$(printf %05d "$frames").tga" ] && return
  mkdir -p "$work/$name"
  case $name in
    pattern_*) source="testsrc2=size=$size:rate=30000/1001" ;;
    textured_*) source="gradients=size=$size:rate=30000/1001:speed=0.02,noise=alls=2:allf=t" ;;
  esac
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$source" -frames:v "$frames" -pix_fmt bgr24 \
    "$work/$name/f%05d.tga"
}

# references NAME W H MATRIX: per field and per frame.
references() {
  local name=$1 w=$2 h=$3 matrix=$4 mode
  for mode in field frame; do
    [ -s "$work/$name.ref_$mode.yuv" ] && continue
    ffmpeg -hide_banner -loglevel error -i "$work/$name/f%05d.tga" -f rawvideo -pix_fmt rgb24 - |
      "$reference" "$w" "$h" "$mode" "$matrix" > "$work/$name.ref_$mode.yuv"
  done
}

measure() {  # prints "wall cpu peak_kib" of the command, or "failed" and keeps its messages
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt"; then
    cp "$work/stderr.txt" "$work/failed.txt"
    echo failed
    return
  fi
  awk '{printf "%.2f %.2f %d\n", $1, $2 + $3, $4}' "$work/time.txt"
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# quality DECODED.yuv NAME W H: "Y U V SSIM" per field and per frame reference.
quality() {
  local decoded=$1 name=$2 w=$3 h=$4 mode out=""
  for mode in field frame; do
    local raw="-f rawvideo -pix_fmt yuv420p -s ${w}x$h"
    # shellcheck disable=SC2086
    local p s
    p=$(ffmpeg -hide_banner $raw -i "$decoded" $raw -i "$work/$name.ref_$mode.yuv" -lavfi psnr -f null - 2>&1 |
      grep -o 'y:[0-9.inf]* u:[0-9.inf]* v:[0-9.inf]*' | tail -1 | tr -d 'yuv:')
    s=$(ffmpeg -hide_banner $raw -i "$decoded" $raw -i "$work/$name.ref_$mode.yuv" -lavfi ssim -f null - 2>&1 |
      grep -o 'All:[0-9.]*' | tail -1 | cut -d: -f2)
    out="$out | $(printf '%s %s %s' $p) SSIM $s"
  done
  echo "$out"
}

# decode IN OUT.yuv: decodes to yuv420p; says whether the decoder printed anything.
decode() {
  local messages
  messages=$(ffmpeg -hide_banner -loglevel warning -y -i "$1" -f rawvideo -pix_fmt yuv420p "$2" 2>&1 || true)
  [ -z "$messages" ] && echo "silent" || echo "DECODER SAID: $(echo "$messages" | head -2 | tr '\n' ' ')"
}

scene_cut=(-sc_threshold 1000000000)
[ "${FFMPEG_SCENE_CUT:-0}" = 1 ] && scene_cut=()

# row NAME W H FORMAT RATE MATRIX SD?
row() {
  local name=$1 w=$2 h=$3 format=$4 rate=$5 matrix=$6 sd=$7
  local bufsize=9781248 aspect=16:9 tags=(-color_primaries bt709 -color_trc bt709 -colorspace bt709)
  if [ "$sd" = 1 ]; then
    bufsize=1835008 aspect=4:3 tags=(-color_primaries smpte170m -color_trc smpte170m -colorspace smpte170m)
  fi
  local ours=("$cli" generate -o "$work/ours.mpg" "$work/$name/f00001.tga" frames="$frames" format="$format"
    bitrate="$rate")
  local ff=(ffmpeg -hide_banner -loglevel error -y -framerate 30000/1001 -i "$work/$name/f%05d.tga"
    -vf "scale=out_color_matrix=bt$matrix:out_range=tv:interl=1" -pix_fmt yuv420p "${tags[@]}"
    -c:v mpeg2video -threads 4 -b:v "$rate" -minrate "$rate" -maxrate "$rate" -bufsize "$bufsize"
    -g 15 -bf 2 "${scene_cut[@]}" -flags +ildct+ilme -top 1 -aspect "$aspect" -f mpegts -muxrate $((rate + 500000))
    "$work/ffmpeg.ts")
  local pin
  for pin in all four; do
    local prefix=()
    [ "$pin" = four ] && prefix=(taskset -c "$CORES")
    local ow=() oc=() fw=() fc=() om fm k tw tc tm
    for ((k = 0; k < rounds; k++)); do
      read -r tw tc tm < <(measure "${prefix[@]}" "${ours[@]}")
      if [ "$tw" = failed ]; then
        # An encoder that cannot hold the rate underflows the decoder buffer; the multiplexer refuses it.
        printf '%-22s %4s Mbit/s %-4s cores | ours FAILED: %s\n' "$name" "$((rate / 1000000))" "$pin" \
          "$(grep -v '^$' "$work/failed.txt" | grep -iv 'partial\|see log' | tail -1)"
        return
      fi
      ow+=("$tw") oc+=("$tc") om=$tm
      read -r tw tc tm < <(measure "${prefix[@]}" "${ff[@]}")
      fw+=("$tw") fc+=("$tc") fm=$tm
    done
    local a b x y
    a=$(median "${ow[@]}") b=$(median "${oc[@]}") x=$(median "${fw[@]}") y=$(median "${fc[@]}")
    printf '%-22s %4s Mbit/s %-4s cores | ours %6.2f s wall %6.2f s CPU %5d MiB | ffmpeg %6.2f s wall %6.2f s CPU %5d MiB | wall %.2f CPU %.2f\n' \
      "$name" "$((rate / 1000000))" "$pin" "$a" "$b" $((om / 1024)) "$x" "$y" $((fm / 1024)) \
      "$(echo "$a / $x" | bc -l)" "$(echo "$b / $y" | bc -l)"
  done
  printf '  quality %-14s %s   (PSNR Y U V, SSIM: per field | per frame)\n' "ours ($(decode "$work/ours.mpg" "$work/ours.yuv"))" \
    "$(quality "$work/ours.yuv" "$name" "$w" "$h")"
  printf '  quality %-14s %s\n' "ffmpeg ($(decode "$work/ffmpeg.ts" "$work/ffmpeg.yuv"))" \
    "$(quality "$work/ffmpeg.yuv" "$name" "$w" "$h")"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); four cores: $CORES; $frames frames, medians of $rounds rounds; ffmpeg scene cuts: $([ ${#scene_cut[@]} -eq 0 ] && echo on || echo off, the same GOP)"
for m in ${MATERIALS:-pattern textured}; do
  for size in ${SIZES:-1080i 480i}; do
    case $size in
      1080i)
        material 1920x1080 ${m}_1080i
        references ${m}_1080i 1920 1080 709
        row ${m}_1080i 1920 1080 4 20000000 709 0
        row ${m}_1080i 1920 1080 4 30000000 709 0
        ;;
      480i)
        material 720x480 ${m}_480i
        references ${m}_480i 720 480 601
        row ${m}_480i 720 480 26 10000000 601 1
        ;;
    esac
  done
done
