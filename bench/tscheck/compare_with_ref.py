#!/usr/bin/env python3
"""Runs two builds of `plexwright-cli check` on the same streams and compares their text tables, JSON
and HTML reports byte for byte: a change made for speed must not change a single figure.

The streams: the shared fixtures, plexmux and ffmpeg streams made from them (MPEG-2, MPEG-1, pull-down,
720p, AC-3, the leak method, a stream that stops), the same in 192- and 204-byte units, garbage, and
many copies with faults made on purpose (dropped, repeated and cut packets, broken sync bytes, moved
and removed PCRs, shifted time stamps, flipped bytes), seeded so every run makes the same ones.

Usage: bench/tscheck/compare_with_ref.py REF_CLI NEW_CLI [EXTRA_STREAM...]
  REF_CLI, NEW_CLI: plexwright-cli programs (the reference build and the one under test).
  Needs build/tools/plexmux/plexmux and ffmpeg. Scratch files go to $TMPDIR/tscheck-compare.
"""
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIX = os.path.join(ROOT, "tests", "fixtures")
PLEXMUX = os.path.join(ROOT, "build", "tools", "plexmux", "plexmux")
P = 188


def run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))


def make_base_streams(work):
    out = []

    def mux(name, video, audio, *settings, audio_settings=()):
        path = os.path.join(work, name)
        if not os.path.exists(path):
            run([PLEXMUX, "-q", "-o", path, *settings, "--video", os.path.join(FIX, video), "--audio",
                 os.path.join(FIX, audio), *audio_settings])
        out.append(path)

    mux("mux_480i_10M.ts", "video/video_480i_cbr.m2v", "audio_48k.mp2", "TransportRate=10000000")
    mux("mux_480i_own.ts", "video/video_480i_cbr.m2v", "audio_48k.mp2")
    mux("mux_480i_ac3.ts", "video/video_480i_cbr.m2v", "audio_48k.ac3", audio_settings=["AC3BufferRule=1"])
    mux("mux_ac3_mpeg_rule.ts", "video/video_480i_cbr.m2v", "audio_48k.ac3")
    mux("mux_leak.ts", "video_480i.m2v", "audio_48k.mp2")
    mux("mux_short_audio.ts", "video/video_10s_cbr.m2v", "audio_48k.mp2")
    mux("mux_720p.ts", "video/video_720p_cbr.m2v", "audio_44k.mp2")
    mux("mux_mpeg1.ts", "video_mpeg1.m1v", "audio_48k.mp2")
    mux("mux_pulldown.ts", "video_pulldown.m2v", "audio_48k.mp2")
    ff = os.path.join(work, "ffmpeg_cbr.ts")
    if not os.path.exists(ff):
        run(["ffmpeg", "-v", "error", "-y", "-fflags", "+genpts", "-r", "30000/1001", "-i",
             os.path.join(FIX, "video", "video_480i_cbr.m2v"), "-i", os.path.join(FIX, "audio_48k.mp2"),
             "-map", "0", "-map", "1", "-c", "copy", "-f", "mpegts", "-muxrate", "4000000", ff])
    out.append(ff)
    ffv = os.path.join(work, "ffmpeg_vbr_ac3.ts")
    if not os.path.exists(ffv):
        run(["ffmpeg", "-v", "error", "-y", "-fflags", "+genpts", "-r", "60000/1001", "-i",
             os.path.join(FIX, "video", "video_720p_cbr.m2v"), "-i",
             os.path.join(FIX, "audio_48k.ac3"), "-map", "0", "-map", "1", "-c", "copy", "-f", "mpegts", ffv])
    out.append(ffv)
    return out


def reframe(data, unit):
    pre = b"\x01\x02\x03\x04"
    out = bytearray()
    for i in range(0, len(data) - P + 1, P):
        if unit == 192:
            out += pre + data[i:i + P]
        else:
            out += data[i:i + P] + bytes(16)
    return bytes(out)


def pcr_packets(data):
    return [i for i in range(0, len(data) - P + 1, P)
            if data[i + 3] & 0x20 and data[i + 4] >= 7 and data[i + 5] & 0x10]


def fault(data, rng):
    """One to four faults of random kinds at random places."""
    b = bytearray(data)
    n = len(b) // P
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(10)
        k = rng.randrange(n)
        at = k * P
        if kind == 0:  # flip bytes anywhere
            for _ in range(rng.randint(1, 40)):
                b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
        elif kind == 1:  # drop packets
            del b[at:at + P * rng.randint(1, 30)]
        elif kind == 2:  # repeat a packet (a duplicate, or a continuity error when twice)
            b[at:at] = b[at:at + P] * rng.randint(1, 2)
        elif kind == 3:  # cut bytes: the sync moves
            del b[at + rng.randrange(P):at + rng.randrange(P) + rng.randint(1, 400)]
        elif kind == 4:  # broken sync bytes
            for j in range(rng.randint(1, 7)):
                if at + j * P < len(b):
                    b[at + j * P] = 0x46
        elif kind == 5:  # move or remove PCRs
            pcrs = pcr_packets(b)
            for i in rng.sample(pcrs, min(len(pcrs), rng.randint(1, 20))):
                if rng.random() < 0.5:
                    b[i + 5] &= ~0x10
                else:
                    b[i + 6 + rng.randrange(6)] ^= 1 << rng.randrange(8)
        elif kind == 6:  # discontinuity_indicator
            pcrs = pcr_packets(b)
            if pcrs:
                b[rng.choice(pcrs) + 5] |= 0x80
        elif kind == 7:  # transport_error_indicator, scrambling, PID changes
            for _ in range(rng.randint(1, 30)):
                i = rng.randrange(n) * P
                if i + 4 <= len(b):
                    b[i + 1 + rng.randrange(3)] ^= 1 << rng.randrange(8)
        elif kind == 8:  # a PES header's time stamps
            for _ in range(rng.randint(1, 30)):
                i = rng.randrange(n) * P
                if i + P <= len(b) and b[i + 1] & 0x40:
                    b[i + rng.randrange(4, P)] = rng.randrange(256)
        else:  # a run of garbage in the middle
            g = bytes(rng.randrange(256) for _ in range(rng.randint(1, 3000)))
            b[at:at] = g
    return bytes(b)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    ref, new = sys.argv[1], sys.argv[2]
    extra = sys.argv[3:]
    work = os.path.join(os.environ.get("TMPDIR", tempfile.gettempdir()), "tscheck-compare")
    os.makedirs(work, exist_ok=True)
    streams = []
    for sub in ("", "es_tools", "project", "inspect"):
        d = os.path.join(FIX, sub)
        for f in sorted(os.listdir(d)):
            if f.endswith((".ts", ".m2ts", ".mpg", ".vob")):
                streams.append(os.path.join(d, f))
    base = make_base_streams(work)
    streams += base
    rng = random.Random(20270103)
    for src in base[:2] + [base[-2]]:
        data = open(src, "rb").read()
        for unit in (192, 204):
            path = os.path.join(work, "%s_%d.ts" % (os.path.basename(src), unit))
            with open(path, "wb") as f:
                f.write(reframe(data, unit))
            streams.append(path)
    for name, data in (("garbage.bin", bytes(rng.randrange(256) for _ in range(300000))),
                       ("syncs_only.ts", (b"\x47" + bytes(187)) * 2000),
                       ("empty.ts", b""),
                       ("one_packet.ts", open(base[0], "rb").read()[:P]),
                       ("short_tail.ts", open(base[0], "rb").read()[:P * 3000 + 100])):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        streams.append(path)
    count = int(os.environ.get("FAULTED", "60"))
    sources = [open(p, "rb").read() for p in base]
    for k in range(count):
        i = k % len(sources)
        data = fault(sources[i], rng)
        if k % 5 == 4:
            data = reframe(data, 192 if k % 10 == 4 else 204)
        path = os.path.join(work, "faulted_%03d.ts" % k)
        with open(path, "wb") as f:
            f.write(data)
        streams.append(path)
    streams += extra

    differ = 0
    for s in streams:
        outs = []
        for cli, tag in ((ref, "ref"), (new, "new")):
            js = os.path.join(work, "out_%s.json" % tag)
            html = os.path.join(work, "out_%s.html" % tag)
            for opts in ([], ["--dvb", "--ac3-buffer", "3584"]):
                for f in (js, html):
                    if os.path.exists(f):
                        os.remove(f)
                r = subprocess.run([cli, "check", *opts, "--json", js, "--report", html, s],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                j = open(js, "rb").read() if os.path.exists(js) else b""
                h = open(html, "rb").read() if os.path.exists(html) else b""
                outs.append((tag, opts, r.returncode, r.stdout, j, h))
        half = len(outs) // 2
        for a, b in zip(outs[:half], outs[half:]):
            if a[2:] != b[2:]:
                differ += 1
                print("DIFFERS: %s %s (exit %d vs %d, table %s, JSON %s, HTML report %s)" %
                      (s, " ".join(a[1]), a[2], b[2], "same" if a[3] == b[3] else "differs",
                       "same" if a[4] == b[4] else "differs", "same" if a[5] == b[5] else "differs"))
    print("%d streams, 2 option sets each: %d differences" % (len(streams), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
