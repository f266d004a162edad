#!/usr/bin/python3
"""Key latency of keyprobe on a pseudo-terminal of its own: the time from writing a key's
bytes to the terminal until keyprobe's line for that key has been read back.

Ordinary keys should come back within a few milliseconds; a lone Esc (and an "ESC [" left
alone, which is Alt+[) waits out the decoder's Esc delay of about 25 ms first.

Usage: keyprobe_latency.py [path of keyprobe] [rounds]
"""

import os
import select
import statistics
import subprocess
import sys
import time

BUILD_DIR = os.environ.get("ZELK_BUILD_DIR", os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
KEYPROBE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(BUILD_DIR, "keyprobe")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 300

# Bytes of a key press and the start of the line keyprobe prints for it.
ORDINARY = [
    (b"a", b"  97 :         : a"),
    (b"\x1bOP", b" 315 : 256+ 59 : [f1]"),
    (b"\x1b[1;5D", b" 371 : 256+115 : [ctrl-left]"),
    (b"\x1bz", b" 300 : 256+ 44 : [alt-z]"),
    (b"\x1b[15;5~", b" 354 : 256+ 98 : [ctrl-f5]"),
    (b"\r", b"  13 :         : [ctrl-m]"),
]
ESC_LINE = b"  27 :         : [esc]"
ALT_BRACKET_LINE = b" 282 : 256+ 26 : [alt-lrbracket]"


class Probe:
    def __init__(self):
        self.master, slave = os.openpty()
        self.proc = subprocess.Popen([KEYPROBE], stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True)
        os.close(slave)
        self.buf = b""
        self.wait_for(b"Code :         :\r\n", 10)

    def wait_for(self, marker, timeout=5):
        deadline = time.monotonic() + timeout
        while marker not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no %r; got %r" % (marker, self.buf[-200:]))
            if select.select([self.master], [], [], left)[0]:
                self.buf += os.read(self.master, 4096)
        self.buf = self.buf[self.buf.index(marker) + len(marker):]

    def key(self, data, line):
        """Milliseconds from writing data until the whole line for it has arrived."""
        start = time.perf_counter()
        os.write(self.master, data)
        self.wait_for(line)
        self.wait_for(b"\r\n")
        return (time.perf_counter() - start) * 1000.0

    def close(self):
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def summary(name, samples):
    samples = sorted(samples)
    p90 = samples[min(len(samples) - 1, int(len(samples) * 0.9))]
    print("%-28s n=%4d  median %6.2f ms  p90 %6.2f ms  max %6.2f ms"
          % (name, len(samples), statistics.median(samples), p90, samples[-1]))


def main():
    ordinary = []
    alt_bracket = []
    probe = Probe()
    for i in range(ROUNDS):
        data, line = ORDINARY[i % len(ORDINARY)]
        ordinary.append(probe.key(data, line))
        if i % 10 == 0:
            alt_bracket.append(probe.key(b"\x1b[", ALT_BRACKET_LINE))
    probe.key(b"\x1b", ESC_LINE)
    probe.close()

    # A lone Esc ends keyprobe, so each sample is a run of its own.
    esc = []
    for _ in range(max(10, ROUNDS // 15)):
        probe = Probe()
        esc.append(probe.key(b"\x1b", ESC_LINE))
        probe.close()

    summary("ordinary keys", ordinary)
    summary("Alt+[ (ESC [ left alone)", alt_bracket)
    summary("lone Esc", esc)
    ok = statistics.median(ordinary) < 5.0 and statistics.median(esc) < 40.0
    print("goals (ordinary < 5 ms, Esc within the delay):", "met" if ok else "NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
