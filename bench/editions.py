#!/usr/bin/python3
"""The editions beside the English one: binary sizes (what is loaded: text and data, without
the debugging sections), start-up time (zelk --help, zelk-opt on
the sample zelk.ini) and the CPU time of full redraws (Ctrl-D in the control-connection view, in tmux).

    bench/editions.py build build-ru build-es build-zh_TW

Each directory is a build of one edition; the first is the reference."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def cpu_seconds(pid):
    """The time the process's threads have run, from the scheduler (nanoseconds)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total / 1e9


def loaded_size(path):
    """Text and data of the program, as binutils' size counts them."""
    out = subprocess.run(["size", path], capture_output=True, text=True, check=True).stdout
    text, data = out.splitlines()[1].split()[:2]
    return int(text) + int(data)


def startup(build, runs=50):
    best = []
    for prog, args in (("zelk", ["--help"]), ("zelk-opt", [os.path.join(build, "zelk.ini"),
                                                          os.path.join(harness.tempdir(), "z.bin")])):
        t0 = time.perf_counter()
        for _ in range(runs):
            subprocess.run([os.path.join(build, prog)] + args, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best.append((time.perf_counter() - t0) / runs * 1000)
    return best


def redraws(build, count=300):
    d = harness.tempdir("zelk-bench-")
    for prog in ("zelk", "zelk-opt"):
        shutil.copy2(os.path.join(build, prog), d)
    with open(os.path.join(build, "zelk.ini"), encoding="utf-8") as f:
        text = re.sub(r"(?m)^anonymous-password\s*=.*$", "anonymous-password = a@b.c", f.read())
    with open(os.path.join(d, "zelk.ini"), "w", encoding="utf-8") as f:
        f.write(text)
    with harness.Tmux([os.path.join(d, "zelk")], cwd=d) as t:
        harness.wait_until(lambda: t.capture()[1].startswith("\u2500"), 10, what="zelk")
        time.sleep(0.5)
        before = cpu_seconds(t.pid())
        # One repaint a key: each Ctrl-D after the last has gone out.
        for _ in range(count):
            t.send_keys("C-d")
            time.sleep(0.015)
        time.sleep(0.5)
        used = cpu_seconds(t.pid()) - before
        return used / count * 1000


def main(builds):
    # Start-up in rounds that take turns, the best round of each build counting, so that
    # the load of a shared machine weighs alike.
    starts = {b: [float("inf"), float("inf")] for b in builds}
    for _ in range(8):
        for b in builds:
            starts[b] = [min(x, y) for x, y in zip(starts[b], startup(b))]
    rows = []
    for b in builds:
        sizes = [loaded_size(os.path.join(b, p)) for p in ("zelk", "zelk-opt", "keyprobe")]
        rows.append((b, sizes, starts[b], min(redraws(b) for _ in range(2))))
    ref = rows[0]
    print("%-14s %10s %10s %10s %12s %12s %12s" % ("build", "zelk B", "zelk-opt B", "keyprobe B",
                                                   "start ms", "opt ms", "redraw ms"))
    for b, sizes, st, rd in rows:
        print("%-14s %10d %10d %10d %12.2f %12.2f %12.4f" % (b, *sizes, *st, rd))
        print("%-14s %9.1f%% %9.1f%% %9.1f%% %11.1f%% %11.1f%% %11.1f%%" % (
            "", *(100.0 * s / r - 100 for s, r in zip(sizes, ref[1])),
            *(100.0 * s / r - 100 for s, r in zip(st, ref[2])), 100.0 * rd / ref[3] - 100))


if __name__ == "__main__":
    main(sys.argv[1:] or ["build"])
