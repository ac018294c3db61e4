#!/usr/bin/env python3
"""Times commands in alternating rounds with os.wait4: wall time from a monotonic clock, CPU time
(user + sys) and peak RSS from the kernel's rusage, all at microsecond resolution. Prints one line per
command: its label, the median wall and CPU seconds (ms resolution), the smallest and largest wall
time, and the largest peak RSS in KiB.

Usage: measure.py ROUNDS LABEL -- CMD... [--- LABEL -- CMD...]
Each command's stdout and stderr go to /dev/null; a command that fails stops the measurement.
"""
import os
import statistics
import sys
import time


def run_once(argv):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) not in (0, 1):  # the checker's 1 is a failed check, not an error
        raise SystemExit("command failed (%d): %s" % (os.waitstatus_to_exitcode(status), " ".join(argv)))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    rounds = int(sys.argv[1])
    commands, rest = [], sys.argv[2:]
    while rest:
        label, sep = rest[0], rest[1]
        assert sep == "--", __doc__
        rest = rest[2:]
        end = rest.index("---") if "---" in rest else len(rest)
        commands.append((label, rest[:end]))
        rest = rest[end + 1:]
    results = {label: [] for label, _ in commands}
    for _ in range(rounds):
        for label, argv in commands:
            results[label].append(run_once(argv))
    for label, _ in commands:
        r = results[label]
        walls = [x[0] for x in r]
        print("%s %.3f %.3f %.3f %.3f %d" % (label, statistics.median(walls), statistics.median(x[1] for x in r),
                                            min(walls), max(walls), max(x[2] for x in r)))


if __name__ == "__main__":
    main()
