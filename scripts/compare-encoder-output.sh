#!/usr/bin/env bash
# Checks that two builds' plexwright-cli generate write the same bytes (the transport stream and the
# encoded video) on material the encoder's rate control holds by itself: the moving test pattern at
# 1080i 20 and 30 Mbit/s and 480i 10 Mbit/s, the built-in sample's sequence, and still Targa
# sequences like the test suite's (SD and HD, interlaced and progressive).
# Usage: scripts/compare-encoder-output.sh REFERENCE_BUILD [BUILD, default build] [frames, default 90]
# Scratch files go to $TMPDIR/compare-encoder-output. Exits 1 when any output differs.
set -euo pipefail
cd "$(dirname "$0")/.."
ref=$(realpath "$1")
new=$(realpath "${2:-build}")
frames=${3:-90}
work=${TMPDIR:-/tmp}/compare-encoder-output
export PLEXWRIGHT_ROOT=$work/root
mkdir -p "$work/root"
cp resources/Pixenc.ini "$work/root/Pixenc.ini"

# sequence NAME LAVFI: $work/NAME/f00001.tga ...
sequence() {
  [ -s "$work/$1/f$(printf %05d "$frames").tga" ] && return
  mkdir -p "$work/$1"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$2" -frames:v "$frames" -pix_fmt bgr24 "$work/$1/f%05d.tga"
}

sequence pattern_1080 "testsrc2=size=1920x1080:rate=30000/1001"
sequence pattern_480 "testsrc2=size=720x480:rate=30000/1001"
sequence sample_1080 "testsrc2=size=1920x1080:rate=30"
sequence still_480 "gradients=size=720x480:rate=30000/1001:speed=0.00001"
sequence still_576 "gradients=size=720x576:rate=25:speed=0.00001"
sequence still_720 "gradients=size=1280x720:rate=30000/1001:speed=0.00001"
sequence still_1080 "gradients=size=1920x1080:rate=30000/1001:speed=0.00001"
sequence boxes_1080 "color=c=0xDC1414:size=1920x1080,drawbox=x=0:y=0:w=1920:h=540:color=0x14DC14:t=fill"

different=0
# run NAME FORMAT RATE
run() {
  local name=$1 format=$2 rate=$3 build out
  for build in ref new; do
    local cli=$ref/tools/plexwright-cli/plexwright-cli
    [ "$build" = new ] && cli=$new/tools/plexwright-cli/plexwright-cli
    out=$work/$name-$format-$rate-$build.mpg
    rm -f "$out" "${out%.mpg}.vbs" "${out%.mpg}PW.log" "${out%.mpg}-summary.txt"
    if ! "$cli" generate -o "$out" "$work/$name/f00001.tga" frames="$frames" format="$format" bitrate="$rate" \
        > "$work/$build.txt" 2>&1; then
      echo "$name format $format $rate: the $build build failed: $(tail -1 "$work/$build.txt")"
      different=1
      return
    fi
  done
  local base=$work/$name-$format-$rate
  if cmp -s "$base-ref.vbs" "$base-new.vbs" && cmp -s "$base-ref.mpg" "$base-new.mpg"; then
    echo "$name format $format $rate: same bytes ($(stat -c %s "$base-new.mpg") bytes)"
  else
    echo "$name format $format $rate: DIFFERENT"
    different=1
  fi
}

run pattern_1080 4 20000000
run pattern_1080 4 30000000
run pattern_1080 1 20000000
run pattern_480 26 10000000
run pattern_480 24 12000000
run sample_1080 5 15000000
run still_480 26 10000000
run still_480 24 12000000
run still_576 22 12000000
run still_720 10 12000000
run still_1080 4 20000000
run still_1080 1 12000000
run boxes_1080 3 15000000
exit $different
