#!/usr/bin/env bash
# Makes the small real-stream fixtures in tests/fixtures/ with Debian's ffmpeg and mjpegtools.
# The outputs are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# MPEG-2 interlaced 480i, B pictures, constant bit rate, 2 s at 29.97 Hz. With a buffer this large for
# the rate ffmpeg writes vbv_delay 0xFFFF; scripts/make-video-fixtures.sh makes streams with real values.
ff -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -t 2 -c:v mpeg2video -pix_fmt yuv420p \
   -flags +ilme+ildct -top 1 -bf 2 -g 15 -b:v 1500k -minrate 1500k -maxrate 1500k -bufsize 1835008 \
   -muxrate 0 -f mpeg2video video_480i.m2v
# MPEG-2 progressive 720p at 59.94 Hz, 1 s.
ff -f lavfi -i "testsrc2=size=1280x720:rate=60000/1001" -t 1 -c:v mpeg2video -pix_fmt yuv420p \
   -bf 2 -g 30 -b:v 2000k -minrate 2000k -maxrate 2000k -bufsize 3000000 -f mpeg2video video_720p.m2v
# MPEG-1 video, 352x240 at 29.97 Hz, 2 s.
ff -f lavfi -i "testsrc2=size=352x240:rate=30000/1001" -t 2 -c:v mpeg1video -bf 2 -g 15 \
   -b:v 800k -minrate 800k -maxrate 800k -bufsize 327680 -f mpeg1video video_mpeg1.m1v
# 3:2 pulldown material (repeat_first_field) from mjpegtools: 23.976 Hz source, NTSC display.
ff -f lavfi -i "testsrc2=size=720x480:rate=24000/1001" -t 2 -pix_fmt yuv420p -f yuv4mpegpipe - \
  | mpeg2enc -v 0 -f 8 -p -b 2000 -G 12 -o video_pulldown.m2v
# AC-3 at 48 kHz, 384 kbit/s, 3 s.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 3 -ac 2 -c:a ac3 -b:a 384k -f ac3 audio_48k.ac3
# MPEG-1 Layer II at 48 kHz and at 44.1 kHz (padding), 192 kbit/s, 3 s.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 3 -ac 2 -c:a mp2 -b:a 192k -f mp2 audio_48k.mp2
ff -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 3 -ac 2 -c:a mp2 -b:a 192k -f mp2 audio_44k.mp2
# A short transport stream of ready-made packets, for data-stream tests and the main sample.
# Only the elementary stream PIDs 0x100 (video) and 0x101 (audio) are kept: the multiplexer adds its own PSI.
ff -i video_mpeg1.m1v -i audio_48k.mp2 -map 0 -map 1 -c copy -t 1 -f mpegts data_packets_full.ts
python3 - <<'PY'
data = open("data_packets_full.ts", "rb").read()
keep = [data[i:i + 188] for i in range(0, len(data), 188)
        if ((data[i + 1] & 0x1F) << 8 | data[i + 2]) in (0x100, 0x101)]
open("data_packets.ts", "wb").write(b"".join(keep))
PY
rm data_packets_full.ts
ls -l
