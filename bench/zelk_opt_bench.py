#!/usr/bin/env python3
"""Process time (user + sys, median of runs) of zelk-opt on the sample zelk.ini and on a
64 KB ini made of key lines.

  python3 bench/zelk_opt_bench.py [build dir] [runs]

Goals: under 5 ms for the sample, under 50 ms for the 64 KB ini. The key-line ini is the
slow case: every action is looked up through the whole keys section, so the lines of the
real actions come after 64 KB of lines that name no action.
"""

import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

ACTIONS = ["nothing", "bookmarks", "login-anonymous", "login_named", "logoff", "exit",
           "autocontrol", "change-transfer-mode", "noop", "useflags", "quote", "switch-to-cc",
           "switch-local-remote", "directory-mode-raw", "directory-mode-parsed",
           "save-bookmark", "screen-redraw", "download", "upload", "view-int", "view-ext",
           "delete", "mkdir", "sort-name", "sort-ext", "sort-time", "sort-size", "sort-unsort",
           "sort-reverse", "reread", "enter-directory", "go-root", "go-up", "change-directory",
           "change-local-drive", "select-all", "deselect-all", "select", "select-by-filter",
           "deselect-by-filter"]
KEYS = ["f%d" % i for i in range(1, 13)] + ["alt-" + c for c in "abcdefghijklmnopqrstuvwxyz"]


def key_line_ini(size=64 * 1024):
    tail = "".join("%s = %s\n" % (a, ", ".join(KEYS[i % len(KEYS):][:8] or KEYS[:8]))
                   for i, a in enumerate(ACTIONS[1:]))
    lines = ["[keys]\n"]
    total = len(lines[0]) + len(tail)
    i = 0
    while total < size:
        line = "not-an-action-%d = %s\n" % (i, ", ".join(KEYS[i % 20:i % 20 + 6]))
        lines.append(line)
        total += len(line)
        i += 1
    return "".join(lines) + tail


def cpu_ms(argv):
    """User + system time of one run in milliseconds."""
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=null)
        _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s failed" % argv)
    return (usage.ru_utime + usage.ru_stime) * 1000.0


def median_ms(prog, ini, out, runs):
    return statistics.median(cpu_ms([prog, ini, out]) for _ in range(runs))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
        "ZELK_BUILD_DIR", os.path.join(SOURCE, "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 51
    prog = os.path.join(build, "zelk-opt")
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "keys.ini")
        with open(big, "w") as f:
            f.write(key_line_ini())
        out = os.path.join(tmp, "zelk.bin")
        cases = [("sample zelk.ini", os.path.join(SOURCE, "zelk.ini"), 5.0),
                 ("64 KB of key lines", big, 50.0)]
        failed = False
        for what, ini, goal in cases:
            ms = median_ms(prog, ini, out, runs)
            ok = ms < goal
            failed |= not ok
            print("%-20s %7.2f ms user+sys (median of %d, %d bytes; goal < %g ms) %s"
                  % (what, ms, runs, os.path.getsize(ini), goal, "ok" if ok else "MISSED"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
