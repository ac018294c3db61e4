#!/usr/bin/env python3
"""Runs every test of a build tree with each multiplex summarised as a hash, for the identity check.

  suite_hashes.py run BUILD_DIR LOG_DIR SHIM_SO [-j N]
  suite_hashes.py compare REF_LOG_DIR NEW_LOG_DIR

`run` takes the tests from `ctest --show-only=json-v1` and starts each one itself (its environment and
working folder as ctest would), with MUX_HASH_LOG=LOG_DIR/<test>.log and MUX_HASH_KEY=<test>; the
shim (mux_hash_shim.c) is preloaded with the tree's own libplexcore, so that programs on the shared
library (plexmux, plexwright-cli, the program's logic) log their multiplexes, and the test host of
the library's own tests (tests/support/mux_host.cpp) logs every run it makes. The tests' pass or
fail is printed but does not matter here: `compare` checks, test by test, that both trees produced
the same multiset of (result, hash, bytes) lines.
"""
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys


def run(build, logdir, shim, jobs):
    build = os.path.abspath(build)
    os.makedirs(logdir, exist_ok=True)
    info = json.loads(subprocess.check_output(["ctest", "--test-dir", build, "--show-only=json-v1"]))
    lib = os.path.join(build, "plexcore", "libplexcore.so.0")
    tmp = os.environ.get("TMPDIR", "/tmp")

    def one(test):
        name = test["name"]
        env = dict(os.environ)
        cwd = build
        for p in test.get("properties", []):
            if p["name"] == "ENVIRONMENT":
                for kv in p["value"]:
                    k, _, v = kv.partition("=")
                    env[k] = v
            elif p["name"] == "WORKING_DIRECTORY":
                cwd = p["value"]
        # A parameter shown as its bytes holds addresses, which differ from run to run.
        safe = re.sub(r"[^A-Za-z0-9_.-]", "_", re.sub(r"\s*# GetParam\(\) = .*", "", name))
        log = os.path.join(os.path.abspath(logdir), safe + ".log")
        if os.path.exists(log):
            os.unlink(log)
        env.update(MUX_HASH_LOG=log, MUX_HASH_KEY=name, LD_PRELOAD=shim + " " + lib, TMPDIR=tmp)
        try:
            r = subprocess.run(test["command"], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=600)
            return name, r.returncode
        except subprocess.TimeoutExpired:
            return name, "timeout"

    tests = [t for t in info["tests"] if "command" in t]
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        for name, rc in ex.map(one, tests):
            if rc != 0:
                failed.append((name, rc))
    print("%s: %d tests run, %d failed under the shim%s" % (build, len(tests), len(failed),
          "".join("\n  %s (%s)" % f for f in failed)))


def load(logdir):
    runs = {}
    for f in os.listdir(logdir):
        if not f.endswith(".log"):
            continue
        with open(os.path.join(logdir, f)) as fh:
            for line in fh:
                fields = line.split()
                if len(fields) == 7:  # the shim: data, event and write-call hashes
                    key, what, result, d, e, calls, size = fields
                    h = d + e
                else:  # the library's test host: one hash of everything
                    key, what, result, h, size = fields[-5:]
                    calls = ""
                runs.setdefault(f, collections.Counter())[(what, result, h, size, calls)] += 1
    return runs


def without_calls(counter):
    c = collections.Counter()
    for (what, result, h, size, _), n in counter.items():
        c[(what, result, h, size)] += n
    return c


def compare(ref, new):
    """Every test's multiplexes must match in content (bytes, messages, progress, result). The write
    sizes of programs on the shared library follow their host's OutBufPackets (plexmux's default
    changed), so those are listed apart."""
    a, b = load(ref), load(new)
    total = sum(sum(c.values()) for c in a.values())
    tests = sorted(set(a) & set(b))
    only = sorted(set(a) ^ set(b))  # tests one of the trees does not have
    bad = [t for t in tests if without_calls(a.get(t, {})) != without_calls(b.get(t, {}))]
    calls = [t for t in tests if t not in bad and a.get(t) != b.get(t)]
    print("%d tests with multiplexes in both trees, %d multiplexes in the reference, %d in the new tree" % (
        len(tests), total, sum(sum(c.values()) for c in b.values())))
    for t in bad:
        print("DIFFERENT: %s\n  ref %s\n  new %s" % (t, dict(a.get(t, {})), dict(b.get(t, {}))))
    if only:
        print("in one tree only (%d tests, not compared): %s" % (len(only), " ".join(only)))
    if calls:
        print("same content, other write sizes (%d tests): %s" % (len(calls), " ".join(calls)))
    print("suite multiplexes: %s" % ("all identical in content" if not bad else "%d tests differ" % len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "run":
        jobs = int(sys.argv[sys.argv.index("-j") + 1]) if "-j" in sys.argv else 8
        run(sys.argv[2], sys.argv[3], os.path.abspath(sys.argv[4]), jobs)
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
