"""What the client sends to the terminal, through a pty: a full repaint, a one-line scroll and
PgDn no more than mc sends for the same screens, and a resize redraw within 20 ms."""

import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_client_view import ini_with_colours, install  # noqa: E402


class PtySession:
    """A program on a pty of its own: bytes written per step, resizes timed to their redraw."""

    def __init__(self, argv, env, rows, cols):
        self.master, slave = os.openpty()
        self.resize_to(rows, cols, slave)
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                     start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)

    def resize_to(self, rows, cols, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))

    def drain(self, quiet=0.3, limit=15.0):
        """Reads until quiet seconds pass without output; (bytes, time of the last byte)."""
        data, last = b"", None
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], quiet)
            if not ready:
                break
            chunk = os.read(self.master, 1 << 20)
            if not chunk:
                break
            data, last = data + chunk, time.monotonic()
        return data, last

    def key(self, data):
        os.write(self.master, data)
        return len(self.drain(quiet=0.2)[0])

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def listing_tree(directory, count=300):
    """Files with names and sizes as a real directory has them (the same every run)."""
    import random
    rng = random.Random(7)
    words = ("alpha beta gamma delta kernel notes report draft image photo backup archive "
             "music video source build test data config readme").split()
    names = set()
    while len(names) < count:
        names.add("%s_%s%d.%s" % (rng.choice(words), rng.choice(words), rng.randint(1, 999),
                                  rng.choice(["txt", "tar.gz", "zip", "c", "h", "jpg"])))
    for name in sorted(names):
        with open(os.path.join(directory, name), "w") as f:
            f.write("x" * rng.randint(1, 200000))


# What mc 4.8.29 sends on the same ptys over a directory of the same files (both panels on
# it, panel_scroll_pages off), measured with this test's method: Ctrl-L for the full repaint,
# Down on the last row for a one-line scroll, PgDn. zelk must send no more.
MC_BYTES = {
    ("xterm-256color", 25, 80): {"repaint": 4351, "scroll": 898, "pgdn": 985},
    ("xterm-256color", 60, 200): {"repaint": 18409, "scroll": 4771, "pgdn": 5393},
    ("tmux-256color", 25, 80): {"repaint": 6490, "scroll": 898, "pgdn": 985},
    ("tmux-256color", 60, 200): {"repaint": 30821, "scroll": 4771, "pgdn": 5393},
}


class Bytes(unittest.TestCase):
    def test_repaint_scroll_and_page_cost_no_more_than_mc_and_a_resize_under_20_ms(self):
        zelk = install(ini_with_colours())
        srv = harness.pyftpdlib_server(ls_options=True)
        listing_tree(srv.anon_dir)
        for (term, rows, cols), budget in MC_BYTES.items():
            with self.subTest(term=term, size=(rows, cols)):
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": term,
                       "HOME": harness.tempdir(), "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
                pty = PtySession([zelk, "127.0.0.1:%d" % srv.port], env, rows, cols)
                try:
                    first, _ = pty.drain(quiet=0.5)
                    while b" 127.0.0.1:/" not in first:  # logged in, the panel drawn
                        more, _ = pty.drain(quiet=0.5)
                        self.assertTrue(more, "no remote panel: %r" % first[-300:])
                        first += more
                    repaint = pty.key(b"\x04")
                    pty.key(b"\x1bOB" * (rows - 5))  # to the last list row
                    scroll = pty.key(b"\x1bOB")
                    pgdn = pty.key(b"\x1b[6~")
                    got = {"repaint": repaint, "scroll": scroll, "pgdn": pgdn}
                    for what, most in budget.items():
                        self.assertLessEqual(got[what], most, "%s: %r" % (what, got))
                    # A resize to this size and its whole redraw, the median of several.
                    times = []
                    for _ in range(5):
                        pty.resize_to(rows - 1, cols - 1)
                        pty.drain(quiet=0.15)
                        start = time.monotonic()
                        pty.resize_to(rows, cols)
                        data, last = pty.drain(quiet=0.15)
                        self.assertGreater(len(data), repaint // 2, "the whole screen again")
                        times.append((last - start) * 1000)
                    self.assertLess(sorted(times)[len(times) // 2], 20.0, times)
                finally:
                    pty.close()


if __name__ == "__main__":
    harness.main()
