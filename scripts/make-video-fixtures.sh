#!/usr/bin/env bash
# Makes the video producer's own fixtures in tests/fixtures/video/ with Debian's ffmpeg.
# FFmpeg writes real vbv_delay values only for constant-rate streams whose buffer drains within the
# field's range (buffer <= 0.728 s of the rate); these streams are made to qualify.
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/video"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# MPEG-2 interlaced 480i with B pictures, constant 1.5 Mbit/s, 1 Mbit buffer, 2 s at 29.97 Hz.
ff -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -t 2 -c:v mpeg2video -pix_fmt yuv420p \
   -flags +ilme+ildct -top 1 -bf 2 -g 15 -b:v 1500k -minrate 1500k -maxrate 1500k -bufsize 1000000 \
   -f mpeg2video video_480i_cbr.m2v
# MPEG-2 progressive 720p at 59.94 Hz with B pictures, constant 3 Mbit/s, 2 Mbit buffer, 1 s.
ff -f lavfi -i "testsrc2=size=1280x720:rate=60000/1001" -t 1 -c:v mpeg2video -pix_fmt yuv420p \
   -bf 2 -g 30 -b:v 3000k -minrate 3000k -maxrate 3000k -bufsize 2000000 -f mpeg2video video_720p_cbr.m2v
# Ten seconds of MPEG-2 at 29.97 Hz with B pictures, constant 300 kbit/s (the terminated-stream example).
ff -f lavfi -i "testsrc2=size=352x240:rate=30000/1001" -t 10 -c:v mpeg2video -pix_fmt yuv420p \
   -bf 2 -g 15 -b:v 300k -minrate 300k -maxrate 300k -bufsize 200000 -f mpeg2video video_10s_cbr.m2v
ls -l
