#!/usr/bin/env bash
# Makes the small stream-inspection fixtures in tests/fixtures/inspect/ with Debian's ffmpeg.
# The outputs are committed; run this again only to change them. Plain-coloured pictures and two
# frames keep every file small; the sequence header is what the tests read.
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures"
mkdir -p inspect
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# MPEG-2 Main profile 4:2:0, interlaced, at the level given; -maxrate is the header's bit rate.
mpeg2() { # size rate aspect level maxrate output
  ff -f lavfi -i "smptebars=size=$1:rate=$2" -frames:v 2 -c:v mpeg2video -pix_fmt yuv420p \
     -flags +ilme+ildct -aspect "$3" -profile:v 4 -level:v "$4" -qmin 20 -qmax 31 -b:v 1000k \
     -maxrate "$5" -bufsize 7340032 -f mpeg2video "inspect/$6"
}
# 1920x1088 interlaced 16:9 at 29.97, High level, 19 390 000 bit/s: format 4.
mpeg2 1920x1088 30000/1001 16:9 4 19390000 video_1088i_16x9.mpv
# 720x576 interlaced 25 frames/s, High level, 16:9 and 4:3: formats 21 and 22.
mpeg2 720x576 25 16:9 4 15000000 video_576i_16x9.mpv
mpeg2 720x576 25 4:3 4 15000000 video_576i_4x3.mpv
# The same 4:3 stream at Main level: no format (every format asks for High level).
mpeg2 720x576 25 4:3 8 15000000 video_576i_main.mpv
# A short MPEG-1 program stream (pack headers), named like a transport stream.
ff -i video_mpeg1.m1v -c copy -t 0.3 -f mpeg inspect/program_stream.mpg
# E-AC-3 (bsid 16): it starts with the AC-3 sync word 0B 77 but is no AC-3 the multiplexer reads.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 2 -t 0.5 -c:a eac3 -b:a 192k -f eac3 \
   inspect/audio_eac3.ac3
# The first picture of a numbered Targa sequence, 720x480 24-bit, run-length encoded.
ff -f lavfi -i "color=size=720x480" -frames:v 1 -pix_fmt bgr24 inspect/shot_00000.tga
ls -l inspect
