#!/usr/bin/env python3
"""CPU time (user + sys) of plexmux, ffmpeg and cat on the same inputs, alternating, from the
rusage of each child (os.wait4: microseconds, where /usr/bin/time prints hundredths).

Every command is started straight from here, without a shell or taskset in between, so its figure
is its own: the cat row is cat itself with its output file as stdout. Pinning is set in the child
before exec (sched_setaffinity), so it costs the measured process nothing either.

  measure.py --work DIR --video V --audio A --rate BPS --plexmux BIN [--rounds N] [--pin CPU]

Prints one table per mode (all cores, then pinned to --pin): median and range in ms of CPU,
user and sys separately, peak RSS, and the ratios plexmux/ffmpeg and plexmux/cat.
"""
import argparse
import os
import statistics
import subprocess
import sys


def remove(path):
    if path != os.devnull and os.path.exists(path):
        os.unlink(path)


def run_once(argv, stdout_path, output, cpu):
    """Runs argv with stdout to stdout_path; returns (user s, sys s). The command's output file is
    removed first, here: replacing a file costs the truncation of its pages and, on ext4, a flush of
    the new data at close, which a command given a fresh file does not pay."""
    remove(output)
    remove(stdout_path)

    def pin():
        if cpu is not None:
            os.sched_setaffinity(0, {cpu})
    with open(stdout_path, "wb") as out, open(os.devnull, "wb") as err:
        p = subprocess.Popen(argv, stdout=out, stderr=err, preexec_fn=pin)
        _, status, ru = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("measure: %s exited with %d" % (argv[0], p.returncode))
    return ru.ru_utime, ru.ru_stime


def peak_rss_kib(argv, stdout_path, output):
    """Peak RSS from /usr/bin/time (a child of this Python would inherit its size in ru_maxrss)."""
    remove(output)
    remove(stdout_path)
    report = stdout_path + ".rss" if stdout_path != os.devnull else output + ".rss"
    with open(stdout_path, "wb") as out, open(os.devnull, "wb") as err:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, stdout=out, stderr=err)
    with open(report) as f:
        kib = int(f.read().split()[-1])
    os.unlink(report)
    return kib if r.returncode == 0 else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--video", required=True)
    ap.add_argument("--audio", required=True)
    ap.add_argument("--rate", type=int, required=True)
    ap.add_argument("--plexmux", required=True)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--pin", type=int, default=4)
    a = ap.parse_args()

    w = a.work
    cmds = {
        "plexmux": ([a.plexmux, "-q", "-o", w + "/ours.ts", "TransportRate=%d" % a.rate,
                     "--video", a.video, "--audio", a.audio], os.devnull, w + "/ours.ts"),
        "ffmpeg": (["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-fflags", "+genpts",
                    "-f", "mpegvideo", "-i", a.video, "-f", "ac3", "-i", a.audio, "-map", "0", "-map", "1",
                    "-c", "copy", "-f", "mpegts", "-muxrate", str(a.rate), w + "/ffmpeg.ts"], os.devnull, w + "/ffmpeg.ts"),
        # cat itself, its output file as stdout: the floor of reading the inputs and writing the bytes.
        "cat": (["cat", a.video, a.audio], w + "/cat.out", w + "/cat.out"),
    }
    load = os.getloadavg()
    print("load average before: %.2f %.2f %.2f" % load)
    results = {}
    for mode, cpu in (("all cores", None), ("pinned to CPU %d" % a.pin, a.pin)):
        rows = {k: [] for k in cmds}
        for _ in range(a.rounds):  # alternating: one of each per round
            for name, (argv, out, output) in cmds.items():
                rows[name].append(run_once(argv, out, output, cpu))
        results[mode] = rows
    print("load average after:  %.2f %.2f %.2f" % os.getloadavg())
    rss = {name: peak_rss_kib(*c) for name, c in cmds.items()}
    sizes = {k: os.path.getsize(p) for k, p in
             (("plexmux", w + "/ours.ts"), ("ffmpeg", w + "/ffmpeg.ts"), ("cat", w + "/cat.out"))}
    for mode, rows in results.items():
        print("\n%s, %d rounds (ms of CPU: median [min..max], user, sys as the kernel splits them; peak RSS)" % (mode, a.rounds))
        med = {}
        for name, samples in rows.items():
            cpu = [1000 * (u + s) for u, s in samples]
            med[name] = statistics.median(cpu)
            print("  %-8s %8.1f [%7.1f..%7.1f]  user %7.1f  sys %7.1f  rss %6.1f MiB  output %d bytes" % (
                name, med[name], min(cpu), max(cpu),
                statistics.median(1000 * u for u, _ in samples),
                statistics.median(1000 * s for _, s in samples), rss[name] / 1024.0, sizes[name]))
        print("  ratio plexmux/ffmpeg %.3f (goal <= 0.25), plexmux/cat %.2f (goal <= 1.5)" % (
            med["plexmux"] / med["ffmpeg"], med["plexmux"] / med["cat"]))


if __name__ == "__main__":
    main()
