#!/usr/bin/env bash
# Builds plexmux and multiplexes the shipped sample into out/sample.ts, then shows what was written.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target plexmux >/dev/null
mkdir -p out
# The sample: ready-made transport packets (MPEG-1 video on PID 0x100, MPEG audio on 0x101) carried as a
# data stream of program 1, listed in the PMT as MPEG-1 video, with PAT and PMT at 10 per second.
build/tools/plexmux/plexmux -o out/sample.ts TransportRate=2000000 \
  --program ProgramNumber=1 PMTPID=0x30 PCRPID=0x21 \
  --data tests/fixtures/data_packets.ts PID=0x100 StreamType=1 Rate=1500000
if command -v ffprobe >/dev/null; then
  ffprobe -v error -show_entries program=program_id:stream=index,codec_name,id -of compact out/sample.ts
fi
