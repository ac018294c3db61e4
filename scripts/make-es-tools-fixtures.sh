#!/usr/bin/env bash
# Makes the stream fixtures of the elementary stream tool tests in tests/fixtures/es_tools/
# with Debian's ffmpeg, from the shared fixtures in tests/fixtures/. The outputs are committed;
# run this again only to change them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="$root/tests/fixtures"
out="$src/es_tools"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# A one-second cut of the MPEG-1 video fixture (30 pictures), for the smaller containers.
ff -i "$src/video_mpeg1.m1v" -c copy -frames:v 30 -f mpeg1video video_short.m1v

# Transport streams: 188-byte packets with video, MPEG audio and AC-3; 192-byte (M2TS prefix).
ff -i "$src/video_mpeg1.m1v" -i "$src/audio_48k.mp2" -i "$src/audio_48k.ac3" -map 0 -map 1 -map 2 \
   -c copy -mpegts_start_pid 0x21 -f mpegts ts188_av.ts
ff -i video_short.m1v -i "$src/audio_48k.mp2" -map 0 -map 1 -c copy -mpegts_start_pid 0x21 \
   -mpegts_m2ts_mode 1 -f mpegts ts192_av.m2ts
# ffmpeg writes no 204-byte packets: add 16 trailing bytes to every packet of a 188-byte stream.
ff -i video_short.m1v -i "$src/audio_48k.mp2" -map 0 -map 1 -c copy -mpegts_start_pid 0x21 \
   -f mpegts ts188_short.tmp.ts
perl -e 'binmode STDIN; binmode STDOUT; while (read(STDIN, $p, 188) == 188) { print $p, "\xA5" x 16 }' \
   < ts188_short.tmp.ts > ts204_av.ts
rm -f ts188_short.tmp.ts

# An MPEG-2 program stream and an MPEG-1 system stream.
ff -i video_short.m1v -i "$src/audio_48k.mp2" -map 0 -map 1 -c copy -f vob ps_mpeg2.vob
ff -i video_short.m1v -i "$src/audio_48k.mp2" -map 0 -map 1 -c copy -f mpeg ss_mpeg1.mpg
# A program stream with AC-3 in private stream 1, substream 0x80: each packet's payload starts with
# the 4-byte substream header (80, frame count, first access unit pointer).
ff -i video_short.m1v -i "$src/audio_48k.ac3" -map 0 -map 1 -c copy -f vob ps_ac3.vob

# Durations: 300 pictures at 30 frames per second without repeat_first_field (10.00 s).
ff -f lavfi -i "testsrc2=size=128x96:rate=30" -frames:v 300 -c:v mpeg2video -pix_fmt yuv420p \
   -g 30 -bf 2 -b:v 120k -f mpeg2video video_30fps_300.m2v
# 1000 Layer II frames at 48 kHz (96-byte frames: mono at 32 kbit/s), 24.00 s.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 1 -frames:a 1000 -c:a mp2 -b:a 32k \
   -f mp2 audio_48k_1000.mp2
# AC-3 with wrapper blocks: a 16-byte block starting with 0x01 before each of the first 20 frames
# of the AC-3 fixture (1536-byte frames at 384 kbit/s).
perl -e 'binmode STDIN; binmode STDOUT; for (1..20) { read(STDIN, $f, 1536) == 1536 or die; print "\x01", "\x00" x 15, $f }' \
   < "$src/audio_48k.ac3" > audio_ac3_wrapped.ac3
ls -l
