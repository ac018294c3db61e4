#!/usr/bin/env bash
# Byte identity of plexwright-cli generate between two builds: the encoded .vbs and the .mpg of
# every case must be the same. A change meant to make the Targa path faster must not change a
# single output byte.
# Cases: the test pattern and textured moving material at 720x480 interlaced, the pattern at 1080i,
# 720p and 1080p 24, 32-bit run-length, raw (uncompressed) 24- and 32-bit, a top-down run-length
# file (the test suite's fixture) as a single image, and textured 1080i at 20 Mbit/s, which the
# encoder holds only by coding its pictures coarser and smoothing them.
# Usage: bench/generate/identity.sh REFERENCE_BUILD [BUILD, default build] [frames, default 30]
#   WORK (default $TMPDIR or /tmp, then plexwright-identity) holds the material and the outputs.
set -euo pipefail
cd "$(dirname "$0")/../.."
reference=${1:?reference build folder}
build=${2:-build}
frames=${3:-30}
work=${WORK:-${TMPDIR:-/tmp}/plexwright-identity}
mkdir -p "$work/root"
cp resources/Pixenc.ini "$work/root/Pixenc.ini"
export PLEXWRIGHT_ROOT=$work/root

# material NAME SOURCE [ffmpeg output options...]: $work/NAME/f00001.tga ...
material() {
  local name=$1 source=$2
  shift 2
  [ -s "$work/$name/f$(printf %05d "$frames").tga" ] && return
  mkdir -p "$work/$name"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$source" -frames:v "$frames" "$@" "$work/$name/f%05d.tga"
}

pattern() { echo "testsrc2=size=$1:rate=$2"; }
textured() { echo "gradients=size=$1:rate=$2:speed=0.02,noise=alls=2:allf=t"; }

material pattern_480i "$(pattern 720x480 30000/1001)" -pix_fmt bgr24
material textured_480i "$(textured 720x480 30000/1001)" -pix_fmt bgr24
material pattern_1080i "$(pattern 1920x1080 30000/1001)" -pix_fmt bgr24
material textured_1080i "$(textured 1920x1080 30000/1001)" -pix_fmt bgr24
material pattern_720p "$(pattern 1280x720 30000/1001)" -pix_fmt bgr24
material pattern_1080p24 "$(pattern 1920x1080 24)" -pix_fmt bgr24
material rle32_480i "$(textured 720x480 30000/1001)" -pix_fmt bgra
material raw24_480i "$(pattern 720x480 30000/1001)" -pix_fmt bgr24 -rle 0
material raw32_1080i "$(pattern 1920x1080 30000/1001)" -pix_fmt bgra -rle 0

# case NAME FIRST_FILE OPTIONS...
failures=0
case_() {
  local name=$1 first=$2
  shift 2
  local which out
  for which in ref new; do
    local cli=$reference/tools/plexwright-cli/plexwright-cli
    [ "$which" = new ] && cli=$build/tools/plexwright-cli/plexwright-cli
    out=$work/out/$which/$name
    rm -rf "$out"
    mkdir -p "$out"
    if ! "$cli" generate -o "$out/out.mpg" "$first" frames="$frames" "$@" > "$out/stdout.txt" 2>&1; then
      echo "$name: $which build failed: $(tail -1 "$out/stdout.txt")"
      failures=$((failures + 1))
      return
    fi
  done
  local verdict=identical file
  for file in out.vbs out.mpg; do
    if ! cmp -s "$work/out/ref/$name/$file" "$work/out/new/$name/$file"; then
      verdict="DIFFERENT ($file)"
      failures=$((failures + 1))
      break
    fi
  done
  printf '%-16s %-40s %s (%s bytes)\n' "$name" "$*" "$verdict" "$(stat -c %s "$work/out/new/$name/out.vbs")"
}

case_ pattern_480i "$work/pattern_480i/f00001.tga" format=26 bitrate=10000000
case_ textured_480i "$work/textured_480i/f00001.tga" format=26 bitrate=10000000
case_ pattern_1080i "$work/pattern_1080i/f00001.tga" format=4 bitrate=20000000
case_ textured_1080i "$work/textured_1080i/f00001.tga" format=4 bitrate=50000000
# Too busy for 20 Mbit/s: coded coarser and smoothed (a reference from before the rate guard fails).
case_ textured_1080i_20M "$work/textured_1080i/f00001.tga" format=4 bitrate=20000000
case_ pattern_720p "$work/pattern_720p/f00001.tga" format=10 bitrate=20000000
case_ pattern_1080p24 "$work/pattern_1080p24/f00001.tga" format=1 bitrate=30000000
case_ rle32_480i "$work/rle32_480i/f00001.tga" format=25 bitrate=10000000
case_ raw24_480i "$work/raw24_480i/f00001.tga" format=26 bitrate=10000000
case_ raw32_1080i "$work/raw32_1080i/f00001.tga" format=7 bitrate=30000000
case_ fixture_single tests/fixtures/inspect/shot_00000.tga single format=26 bitrate=10000000
[ "$failures" = 0 ] && echo "all identical" || { echo "$failures case(s) differ or failed"; exit 1; }
