#!/usr/bin/env bash
# Makes the fixtures of the terminated-mode tests in tests/fixtures/terminate/ with Debian's ffmpeg and
# mjpegtools: two and a half seconds of 1080i and 576i MPEG-2 at a constant rate with real vbv_delay values
# (ffmpeg writes them only when the buffer drains within the field's range, 0.728 s of the rate),
# and as much AC-3 at 448 and 640 kbit/s and of Layer II, each at
# 44.1 and 48 kHz. The outputs are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/terminate"
ff() { ffmpeg -hide_banner -loglevel warning -y "$@"; }

# 1080i at 29.97 Hz, top field first, B pictures, constant 1.5 Mbit/s, 1.05 Mbit buffer.
ff -f lavfi -i "testsrc=size=1920x1080:rate=30000/1001" -t 2.5 -c:v mpeg2video -pix_fmt yuv420p \
   -flags +ilme+ildct -top 1 -bf 2 -g 15 -b:v 1500k -minrate 1500k -maxrate 1500k -bufsize 1050000 \
   -f mpeg2video video_1080i.m2v
# 576i at 25 Hz, top field first, B pictures, constant 1 Mbit/s, 0.7 Mbit buffer.
ff -f lavfi -i "testsrc=size=720x576:rate=25" -t 2.5 -c:v mpeg2video -pix_fmt yuv420p \
   -flags +ilme+ildct -top 1 -bf 2 -g 12 -b:v 1000k -minrate 1000k -maxrate 1000k -bufsize 700000 \
   -f mpeg2video video_576i.m2v
# Neither encoder here makes field pictures (ffmpeg codes frame pictures only, mpeg2enc -I 2 crashes),
# so the field-picture tests build their streams by hand (tests/video/video_test_util.h).

# Audio, two and a half seconds each.
for rate in 44100 48000; do
  k=$((rate / 1000))
  for bits in 448 640; do
    ff -f lavfi -i "sine=frequency=440:sample_rate=$rate" -t 2.5 -ac 2 -c:a ac3 -b:a ${bits}k -f ac3 \
       audio_${k}k_${bits}.ac3
  done
  ff -f lavfi -i "sine=frequency=440:sample_rate=$rate" -t 2.5 -ac 2 -c:a mp2 -b:a 256k -f mp2 audio_${k}k_256.mp2
done
ls -l
