#!/usr/bin/env bash
# Builds plexmux and multiplexes the shipped sample into out/sample.ts, then shows what was written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target plexmux >/dev/null
mkdir -p out
# The sample: 2 s of constant-rate MPEG-2 480i video with B pictures and 3 s of AC-3, in program 1 with
# PAT and PMT at 10 per second and the PCR on the video PID.
build/tools/plexmux/plexmux -o out/sample.ts \
  --program ProgramNumber=1 PMTPID=0x30 PCRPID=0x21 \
  --video tests/fixtures/video/video_480i_cbr.m2v PID=0x21 \
  --audio tests/fixtures/audio_48k.ac3 PID=0x24
if command -v ffprobe >/dev/null; then
  ffprobe -v error -show_entries program=program_id:stream=index,codec_name,id -of compact out/sample.ts
fi
