#!/usr/bin/env bash
# Makes the small seed corpora of the fuzz targets (fuzz/<folder>/corpus/) from the committed test
# fixtures. The seeds are committed; run this again only to change them. Each seed is a short prefix
# of a real stream (a few packets, frames or header blocks) behind the target's option bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
fx=tests/fixtures
seed() { # folder name: bytes on stdin
  mkdir -p "fuzz/$1/corpus"
  cat >"fuzz/$1/corpus/$2"
}
opts() { printf "$(printf '\\x%02x' "$@")"; }  # option bytes given as numbers

# Inspection: the head of each kind of file the inspector tells apart.
head -c 4096 $fx/inspect/video_576i_main.mpv | seed inspect mpeg2_video
head -c 4096 $fx/inspect/video_1088i_16x9.mpv | seed inspect mpeg2_video_1088i
head -c 2048 $fx/video_mpeg1.m1v | seed inspect mpeg1_video
head -c 1024 $fx/inspect/program_stream.mpg | seed inspect program_stream
head -c 940 $fx/data_packets.ts | seed inspect transport_stream
head -c 1152 $fx/audio_48k.mp2 | seed inspect mpeg_audio
head -c 1536 $fx/audio_48k.ac3 | seed inspect ac3
head -c 768 $fx/inspect/audio_eac3.ac3 | seed inspect eac3

# Targa header and Add (even size: OK in the dialog, odd: Cancel); the settings file with edits.
head -c 64 $fx/inspect/shot_00000.tga | seed project/targa_header ok_rle_24bit
head -c 65 $fx/inspect/shot_00000.tga | seed project/targa_header cancel_rle_24bit
{ opts 0 0 2 0 0 0 0 0 0 0 0 0 0xD0 0x02 0xE0 0x01 0x20 0x20; } | seed project/targa_header ok_uncompressed_32bit
# One Targa frame of a run: the stream's size (width, height - 1; width 0: unknown), then the file.
tga() { opts 0 0 "$1" 0 0 0 0 0 0 0 0 0 "$2" 0 "$3" 0 "$4" "${5:-0}"; }  # type width height bits descriptor
{ opts 8 3; tga 2 8 4 24; head -c 96 /dev/zero | tr '\0' '\100'; } | seed project/targa_frame uncompressed_24bit
{ opts 8 3; tga 10 8 4 32 32; for r in 1 2 3 4; do opts 0x87 1 2 3 255; done; } | seed project/targa_frame rle_32bit_top_down
{ opts 0 0; tga 2 8 4 32; head -c 127 /dev/zero; } | seed project/targa_frame unknown_size_32bit_short_alpha
{ opts 8; cat resources/Pixenc.ini; } | seed project/encoder_settings shipped_file
{ opts 3; head -c 300 resources/Pixenc.ini; } | seed project/encoder_settings short_file

# plexmux configuration files, one with extra command-line arguments after a NUL byte.
printf '[Transport]\nOutput = out.ts\nTransportRate = 6000000\nDuration = 0:0:10:0\nTerminate = 1\n[Program]\nPCRInterval = 40\n[Video]\nFile = v.m2v\nPID = 0x41\nRate = 5e6\n[Audio]\nFile = a.ac3\nAC3BufferRule = 1\nUnitsPerPES = 5\n' |
  seed plexmux full_config
printf '[Transport]\r\nPSIPATrep = 10\r\n[TransportData]\r\nFile = d.ts\r\nRate = 1e6\r\nRenumberCC = yes\r\n' | seed plexmux crlf_data
{ printf '[Transport]\n; comment\n'; opts 0; printf -- '--video\0v.m2v\0StreamDelay=900\0--program\0ProgramDescriptors=05 04 41 43 2d 33'; } |
  seed plexmux with_arguments

# Data stream: option bytes, then eight packets (checked mode sets bit 0x80 of the first byte).
{ opts 0x81 0 0 0; head -c 1504 $fx/data_packets.ts; } | seed data_stream checked_renumbered
{ opts 0x10 0x44 0x01 0; head -c 1504 $fx/data_packets.ts; } | seed data_stream transport_level_partial_reads
{ opts 0x20 0 0x24 1; head -c 1504 $fx/data_packets.ts; } | seed data_stream pcr_carrier

# The configuration target's usual values (all selectors 0) and a few mixes.
printf '' | seed mux_config defaults
opts 2 0 | seed mux_config video_and_ac3
opts 0x1A 0 1 | seed mux_config all_streams
opts 0x06 0 2 2 0 0 0 0 1 1 2 1 | seed mux_config mpeg_audio_and_video_mixed

# The multiplexer's own targets: option bytes before a short real stream.
{ opts 0x21; head -c 8850 $fx/inspect/video_576i_main.mpv; } | seed video aligned_576i
{ opts 0x8C; head -c 8850 $fx/inspect/video_576i_16x9.mpv; } | seed video terminated_pcr_at_gop
{ opts 0x25 0x00 0x00 0x00; head -c 4608 $fx/audio_48k.ac3; } | seed audio ac3
{ opts 0x1A 0x10 0x30 0x11; head -c 2304 $fx/audio_48k.mp2; } | seed audio mpeg_terminated

# The elementary stream tools.
{ opts 0x00 0x41; head -c 3760 $fx/es_tools/ts188_av.ts; } | seed es_tools/mp2demux ts188_pid
{ opts 0x1E 0x20; head -c 4096 $fx/es_tools/ps_mpeg2.vob; } | seed es_tools/mp2demux program_stream_id
{ opts 0x1E 0x04; head -c 8192 $fx/es_tools/ps_ac3.vob; } | seed es_tools/mp2demux program_stream_ac3_substream
head -c 16000 $fx/es_tools/audio_48k_1000.mp2 | seed es_tools/mp2dur mpeg_audio
head -c 16000 $fx/es_tools/audio_ac3_wrapped.ac3 | seed es_tools/mp2dur ac3_wrapped
head -c 16384 $fx/es_tools/video_short.m1v | seed es_tools/mp2dur mpeg1_video
head -c 8192 $fx/es_tools/video_30fps_300.m2v | seed es_tools/cut2seq mpeg2_video
du -sh fuzz/*/corpus fuzz/*/*/corpus
