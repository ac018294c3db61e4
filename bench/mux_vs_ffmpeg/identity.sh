#!/usr/bin/env bash
# Byte-identity of two builds of the multiplexer (a reference and the tree under work): every
# configuration below runs through both plexmux binaries, each with its own libplexcore and the hash
# shim (mux_hash_shim.c) in front of it, and must give the same exit status, the same messages on
# stderr, the same output file (sha256) and the same hashes of everything the library handed its host
# (the bytes, every message, the progress counts, and the size and kind of every write). They run with
# OutBufPackets=1408 unless they set it, so that both hosts ask for the same blocks whatever their
# defaults; the "host-default" ones run with each plexmux's own default and compare all but the write
# sizes. Several run again with the host's reads cut into small pieces (MUX_HASH_CHUNK). With --suite
# the whole test suite of both trees runs with every multiplex hashed (suite_hashes.py), test by test.
#
#   bench/mux_vs_ffmpeg/identity.sh REF_BUILD NEW_BUILD [--suite]
#
# REF_BUILD is a build of the reference commit (plexmux and plexcore at least; with --suite its tests
# too, with tests/support/mux_host.cpp of the tree under work, which logs each run's hash). The bench
# material (bench/mux_vs_ffmpeg/run.sh) is used when it is in BENCH_DIR. Exit status 0 when all match.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
ref=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
suite=${3:-}
work=${TMPDIR:-/tmp}/plexwright-identity
rm -rf "$work"
mkdir -p "$work"
shim=$work/mux_hash_shim.so
cc -shared -fPIC -O2 -I "$root/plexcore/include" -o "$shim" "$root/bench/mux_vs_ffmpeg/mux_hash_shim.c" -ldl || exit 2

F=$root/tests/fixtures
V480=$F/video_480i.m2v V720=$F/video_720p.m2v VM1=$F/video_mpeg1.m1v VPD=$F/video_pulldown.m2v
V1080=$F/terminate/video_1080i.m2v V576=$F/terminate/video_576i.m2v VCBR=$F/video/video_480i_cbr.m2v
A44=$F/audio_44k.mp2 AC3=$F/audio_48k.ac3 A48=$F/audio_48k.mp2 D=$F/data_packets.ts
wrap=$((8589934592 * 300))

# name|arguments (after -o OUTPUT)
configs=(
  "480i|--video $V480 --audio $A48"
  "720p|--video $V720 --audio $AC3"
  "pulldown|--video $VPD --audio $A44"
  "480i-cbr|--video $VCBR --audio $AC3"
  "video-only-1080i|--video $V1080"
  "576i-ac3|--video $V576 --audio $F/terminate/audio_48k_448.ac3"
  "mpeg1|--video $VM1 --audio $A44"
  "mpeg1-short|--video $F/es_tools/video_short.m1v"
  "audio-only-ac3|--audio $AC3"
  "audio-only-mp2-44k|--audio $A44"
  "packet204|PacketSize=204 --video $V480 --audio $A48"
  "packet512-banner|PacketSize=512 NullPacketBanner=1 TransportRate=12000000 --video $V480 --audio $AC3"
  "null-banner|NullPacketBanner=1 TransportRate=15000000 --video $V720 --audio $A48"
  "rate-high-nulls|TransportRate=60000000 --video $V480"
  "readthreshold0|ReadThreshold=0 --video $V480 --audio $AC3"
  "readthreshold1|ReadThreshold=1 --video $V720 --audio $A48"
  "readthreshold63|ReadThreshold=63 --video $VPD --audio $AC3"
  "align|--video $V480 DataAlignment=1 --audio $A48 DataAlignment=1"
  "align-zerobyte|ZeroByteStuffing=1 --video $V720 DataAlignment=1 --audio $AC3 DataAlignment=1"
  "splice1-ra|--video $V480 SpliceMode=1 RandomAccess=1 DataAlignment=1 --audio $A48 RandomAccess=1 DataAlignment=1"
  "splice2-ra|--video $V720 SpliceMode=2 RandomAccess=1 DataAlignment=1 --audio $AC3"
  "splice1-noalign|--video $V480 SpliceMode=1 RandomAccess=1"
  "iblank|--video $V480 IPictureBlanking=1 --audio $A48"
  "iblank-align|--video $V720 IPictureBlanking=1 DataAlignment=1 --audio $AC3"
  "checkvbv|--video $V480 CheckVbvDelay=1 --audio $A48"
  "checkvbv-1080i|--video $V1080 CheckVbvDelay=1 --audio $AC3"
  "pcr-gop|--video $V480 PCRAtGOP=1 --audio $A48"
  "pcr-pes-start|--program PCROnPESStart=1 PCRInterval=20 --video $V720 --audio $AC3"
  "pcr-100ms|--program PCRInterval=100 --video $V480 --audio $A48"
  "pcr-audio|--program PCRPID=0x22 --video $V480 PID=0x21 --audio $A48 PID=0x22"
  "pcr-only-pid|--program PCRPID=0x100 --video $V480 --audio $AC3"
  "pcr-on-pmt|--program PCRPID=0x30 --video $V480 --audio $A48"
  "pcr-on-data|TransportRate=8000000 --program PCRPID=0x100 --video $V480 --data $D PID=0x100 StreamType=6 Rate=1000000"
  "psi-when-ready|PATSendWhenReady=1 PATDiscontinuity=1 PATPriority=1 PATVersion=3 --program PMTSendWhenReady=1 EmptyPMTFirst=1 PMTVersion=7 PMTPriority=1 --video $V480 --audio $A48"
  "psi-rates|PSIPATrep=3.5 PSIPMTrep=25 NetworkPID=0x10 TransportStreamId=77 --video $V720 --audio $AC3"
  "no-psi|--no-psi --video $V480 --audio $A48"
  "descriptors|--program ProgramDescriptors=0e03c00000 --video $V480 ESDescriptors=0204c0000000 --audio $AC3 ESDescriptors=6a0100"
  "video-swr|--video $V480 SendWhenReady=1 --audio $A48"
  "audio-swr|--video $V480 --audio $AC3 SendWhenReady=1"
  "flags|--video $V480 TransportPriority=1 Discontinuity=1 PESPriority=1 Copyright=1 OriginalOrCopy=1 --audio $A48 TransportPriority=1 Discontinuity=1 PESPriority=1 Copyright=1 OriginalOrCopy=1"
  "units-per-pes|--video $V480 UnitsPerPES=2 PESPerTimestamp=2 --audio $A48 UnitsPerPES=3 PESPerTimestamp=2"
  "units-align|--video $V720 UnitsPerPES=3 DataAlignment=1 --audio $AC3 UnitsPerPES=2 DataAlignment=1"
  "outbuf0|OutBufPackets=0 --video $V480 --audio $A48"
  "outbuf7|OutBufPackets=7 --video $V720 --audio $AC3"
  "passes|PassesPerCall=97 --video $V480 --audio $A48"
  "smooth-video|--video $V480 SmoothingRate=6000000 SmoothingSize=8000 --audio $A48"
  "smooth-audio|--video $V480 --audio $AC3 SmoothingRate=500000 SmoothingSize=3000"
  "smooth-program|--program SmoothingRate=9000000 SmoothingSize=20000 --video $V720 --audio $A48"
  "smooth-tight|TransportRate=10000000 --program SmoothingRate=7000000 SmoothingSize=4000 --video $V480 SmoothingRate=5200000 SmoothingSize=1500 --audio $A48 SmoothingRate=300000 SmoothingSize=1000"
  "data-transport|TransportRate=6000000 --transport-data $D PID=0x100 Rate=500000 --video $V480"
  "data-program|TransportRate=8000000 --video $V480 --data $D PID=0x100 StreamType=6 Rate=1500000 RenumberCC=1"
  "data-swr-smooth|TransportRate=8000000 --video $V480 --data $D PID=0x100 StreamType=6 Rate=800000 SendWhenReady=1 SmoothingRate=900000 SmoothingSize=2000"
  "data-only|PSIPATrep=5 PSIPMTrep=4 TransportRate=2000000 --program PCRPID=0x21 --data $D PID=0x100 StreamType=1 Rate=1500000"
  "two-programs|--program --video $V480 --audio $A48 --program --video $V720 --audio $AC3"
  "two-programs-shared-pcr|TransportRate=20000000 --program PCRPID=0x21 --video $V480 PID=0x21 --audio $A48 --program PCRPID=0x21 --audio $AC3"
  "two-videos|--video $V480 --video $VCBR UseOwnVbvDelay=1 --audio $A48"
  "two-videos-aligned|--video $V480 --video $VCBR --audio $A48 --audio $AC3"
  "start-from-buffer|--video $V720 StartFromBuffer=1 InBufSiz=200000 --audio $AC3"
  "delays|TransportDelay=9000 --video $V480 StreamDelay=4500 StartOffset=900 --audio $A48 StreamDelay=1800 StartOffset=300 OwnStart=1"
  "audio-opts|--video $V480 --audio $AC3 AC3BufferRule=1 SkipFrames=3 --audio $A44 BufferSize=3500 Rate=192000"
  "audio-retry|--video $V480 --audio $A48 RetryInterval=9000"
  "starttime|StartTime=123456789 --video $V480 --audio $A48"
  "starttime-wrap|StartTime=$((wrap - 27000000)) --video $V480 --audio $AC3"
  "starttime-wrap-video|StartTime=$((wrap - 40000000)) --program PCRInterval=30 --video $V720 --audio $A48"
  "starttime-beyond|StartTime=$((wrap + 5000)) --video $VPD --audio $A44"
  "duration|-d 00:00:03:00 --video $V480 --audio $A48"
  "duration-exact|-d 00:00:02:10 ExactFrameRate=1 --video $V720 --audio $AC3"
  "terminate-1080i|--terminate -d 00:00:01:15 PrerollFrames=2 TransportRate=25000000 --video $V1080 --audio $F/terminate/audio_48k_448.ac3"
  "terminate-576i|--terminate -d 00:00:02:00 TransportRate=8000000 --video $V576 --audio $F/terminate/audio_48k_256.mp2"
  "terminate-audio|--terminate -d 00:00:01:00 TransportRate=2000000 --audio $F/terminate/audio_44k_640.ac3"
  "terminate-two|--terminate -d 00:00:01:05 PrerollFrames=4 TransportRate=30000000 --video $V1080 --audio $F/terminate/audio_44k_448.ac3 --audio $F/terminate/audio_44k_256.mp2"
  "terminate-wrap|--terminate -d 00:00:01:10 StartTime=$((wrap - 20000000)) TransportRate=25000000 --video $V1080 --audio $F/terminate/audio_48k_640.ac3"
  "terminate-align|--terminate -d 00:00:01:00 TransportRate=10000000 --video $V576 DataAlignment=1 SpliceMode=1 RandomAccess=1 --audio $F/terminate/audio_48k_448.ac3 DataAlignment=1"
  "terminate-long|--terminate -d 00:00:30:00 TransportRate=8000000 --video $V576 --audio $F/terminate/audio_48k_256.mp2"
  "low-rate|TransportRate=3000000 --video $VCBR Rate=2500000"
  "es-ac3-wrapped|--audio $F/es_tools/audio_ac3_wrapped.ac3"
  "es-30fps|--video $F/es_tools/video_30fps_300.m2v --audio $F/es_tools/audio_48k_1000.mp2"
  "fault-not-video|--video $A48"
  "fault-not-audio|--video $V480 --audio $V480"
  "fault-rate-too-low|TransportRate=1000000 --video $V480 --audio $A48"
  "host-default-480i|--video $V480 --audio $A48"
  "host-default-terminate|--terminate -d 00:00:01:15 PrerollFrames=2 TransportRate=25000000 --video $V1080 --audio $F/terminate/audio_48k_448.ac3"
)
bench=${BENCH_DIR:-/tmp/plexwright-bench}
if [ -s "$bench/v1080i_60s.m2v" ] && [ -s "$bench/a384_60s.ac3" ]; then
  configs+=("bench-20M|TransportRate=20000000 --video $bench/v1080i_60s.m2v --audio $bench/a384_60s.ac3"
            "bench-19.5M|TransportRate=19500000 --video $bench/v1080i_60s.m2v --audio $bench/a384_60s.ac3"
            "host-default-bench|TransportRate=20000000 --video $bench/v1080i_60s.m2v --audio $bench/a384_60s.ac3")
else
  echo "identity: no bench material in $bench (bench/mux_vs_ffmpeg/run.sh makes it); left out"
fi
# Run again with the host's reads cut into pieces of these sizes.
chunked=(480i mpeg1 align iblank checkvbv smooth-tight terminate-1080i terminate-audio audio-retry two-programs
         starttime-wrap data-program readthreshold0 splice1-ra)
chunks=(1 187 4096)

# One run: prints "status sha256-of-output sha256-of-stderr/-stdout shim-line" for tree $1 (without the
# write sizes for the host-default configurations).
run_one() {
  local tree=$1 name=$2 args=$3 chunk=$4 tag=$5
  local out=$work/$tag.$name.ts log=$work/$tag.$name.hash
  rm -f "$out" "$log"
  case "$name" in
    host-default-*) ;;
    *) case " $args " in *" OutBufPackets="*) ;; *) args="OutBufPackets=1408 $args" ;; esac ;;
  esac
  # shellcheck disable=SC2086
  MUX_HASH_LOG=$log MUX_HASH_KEY=$name MUX_HASH_CHUNK=$chunk LD_PRELOAD="$shim $tree/plexcore/libplexcore.so.0" \
    "$tree/tools/plexmux/plexmux" -q -o "$out" $args > "$work/$tag.$name.stdout" 2> "$work/$tag.$name.err"
  local status=$?
  local osum=none
  [ -f "$out" ] && osum=$(sha256sum < "$out" | cut -c1-16)
  # The output's path differs between the two runs; the messages must not otherwise.
  local esum
  esum=$(sed "s|$out|OUTPUT|g" "$work/$tag.$name.err" | sha256sum | cut -c1-16)
  # The library's own line on stdout ("system clock wrapped") counts too.
  esum="$esum/$(sha256sum < "$work/$tag.$name.stdout" | cut -c1-8)"
  local fields=2-
  case "$name" in host-default-*) fields=2-5,7 ;; esac
  echo "$status $osum $esum $(cut -d' ' -f"$fields" "$log" 2>/dev/null | tr '\n' ' ')"
  rm -f "$out"
}

total=0 same=0
check() {
  local name=$1 args=$2 chunk=$3
  local label=$name
  [ "$chunk" = 0 ] || label="$name/chunk$chunk"
  local a b
  a=$(run_one "$ref" "$name" "$args" "$chunk" ref)
  b=$(run_one "$new" "$name" "$args" "$chunk" new)
  total=$((total + 1))
  if [ "$a" = "$b" ]; then
    same=$((same + 1))
    printf '  same  %-32s %s\n' "$label" "$b"
  else
    printf 'DIFFERENT %s\n  ref %s\n  new %s\n' "$label" "$a" "$b"
  fi
}

echo "identity: reference $ref, new $new"
for c in "${configs[@]}"; do
  check "${c%%|*}" "${c#*|}" 0
done
for c in "${configs[@]}"; do
  name=${c%%|*}
  for k in "${chunked[@]}"; do
    [ "$k" = "$name" ] || continue
    for n in "${chunks[@]}"; do check "$name" "${c#*|}" "$n"; done
  done
done
echo "plexmux configurations: $same of $total identical"
status=0
[ "$same" = "$total" ] || status=1

if [ "$suite" = "--suite" ]; then
  python3 bench/mux_vs_ffmpeg/suite_hashes.py run "$ref" "$work/suite-ref" "$shim" -j 8
  python3 bench/mux_vs_ffmpeg/suite_hashes.py run "$new" "$work/suite-new" "$shim" -j 8
  python3 bench/mux_vs_ffmpeg/suite_hashes.py compare "$work/suite-ref" "$work/suite-new" || status=1
fi
exit $status
