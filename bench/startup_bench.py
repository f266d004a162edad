#!/usr/bin/python3
"""Start-up time of zelk to its first full screen, with a current zelk.bin (no converter run),
and its peak resident memory once started. Runs zelk on a pseudo-terminal of 80x25.

usage: bench/startup_bench.py [build dir] [runs]     (defaults: build, 30)
Goals: median under 30 ms, peak RSS under 4 MB."""

import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIRST_SCREEN = b"done......"  # the notice the first full screen shows


def install(build, where):
    for prog in ("zelk", "zelk-opt"):
        shutil.copy2(os.path.join(build, prog), os.path.join(where, prog))
    with open(os.path.join(TOP, "zelk.ini")) as f:
        text = f.read().replace("fill-in-own-contact", "bench@localhost")
    ini = os.path.join(where, "zelk.ini")
    with open(ini, "w") as f:
        f.write(text)
    os.chmod(ini, 0o600)
    # The converter once, so that every timed start finds a current zelk.bin.
    subprocess.run([os.path.join(where, "zelk-opt"), ini, os.path.join(where, "zelk.bin")],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return os.path.join(where, "zelk")


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def one_start(zelk, cwd):
    """(seconds to the first full screen, peak RSS in kB after start-up)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    start = time.perf_counter()
    proc = subprocess.Popen([zelk], cwd=cwd, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    seen = b""
    elapsed = None
    deadline = start + 10
    while time.perf_counter() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if FIRST_SCREEN in seen:
            elapsed = time.perf_counter() - start
            break
    time.sleep(0.05)  # the rest of the start-up (the local list, the last redraw)
    rss = peak_rss_kb(proc.pid)
    os.write(master, b"\r")  # closes the chooser's "No bookmarks found"
    time.sleep(0.05)
    os.write(master, b"\x1b[21~")  # F10
    time.sleep(0.05)
    os.write(master, b"y")
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGTERM)
        proc.wait()
    os.close(master)
    if elapsed is None:
        raise RuntimeError("no first screen; output: %r" % seen[-400:])
    return elapsed, rss


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    with tempfile.TemporaryDirectory(prefix="zelk-bench-") as where:
        zelk = install(build, where)
        bin_before = os.stat(os.path.join(where, "zelk.bin")).st_mtime_ns
        times, rss = [], []
        for _ in range(runs):
            t, r = one_start(zelk, where)
            times.append(t * 1000)
            rss.append(r)
        if os.stat(os.path.join(where, "zelk.bin")).st_mtime_ns != bin_before:
            raise RuntimeError("the converter ran during the benchmark")
    med = statistics.median(times)
    print("start-up to first full screen: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)"
          % (med, min(times), max(times), runs))
    print("peak RSS after start-up: median %.0f kB, max %d kB" % (statistics.median(rss), max(rss)))
    ok = med < 30 and max(rss) < 4096
    print("goals (median < 30 ms, peak RSS < 4096 kB):", "met" if ok else "NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
