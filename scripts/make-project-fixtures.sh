#!/usr/bin/env bash
# Makes the project-model fixtures in tests/fixtures/project/ with Debian's ffmpeg. The outputs are
# committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures"
mkdir -p project
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# 720x576 interlaced 16:9 at 25 frames/s, Main profile at High level: a listed format.
ff -f lavfi -i "smptebars=size=720x576:rate=25" -frames:v 5 -c:v mpeg2video -pix_fmt yuv420p \
   -flags +ilme+ildct -aspect 16:9 -profile:v 4 -level:v 4 -qmin 20 -qmax 31 -b:v 1000k \
   -maxrate 15000000 -bufsize 7340032 -f mpeg2video project/video_576i_16x9.mpv
# A transport stream carrying that video on PID 33, AC-3 on PID 36 and MPEG audio on PID 37.
ff -fflags +genpts -r 25 -i project/video_576i_16x9.mpv -i audio_48k.ac3 -i audio_48k.mp2 -map 0 -map 1 -map 2 -c copy \
   -streamid 0:33 -streamid 1:36 -streamid 2:37 -f mpegts project/av.ts
ls -l project
