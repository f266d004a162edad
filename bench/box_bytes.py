#!/usr/bin/python3
"""Bytes the terminal backend writes for a message box over a full 80 x 25 screen.

Runs `dialog_demo <results> box` on a pseudo-terminal and counts what it writes in each
step: the full screen at start, opening the box, closing it, and drawing the unchanged
screen again. Each step ends when the program waits for a key and the output goes quiet.

    bench/box_bytes.py [build-dir]        (default: $ZELK_BUILD_DIR or ./build)

Exits with status 1 when opening and closing the box takes 2 KB or more, or when the
unchanged redraw sends more than 64 bytes.
"""

import fcntl
import os
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
BOX_LIMIT = 2048
REDRAW_LIMIT = 64


def read_until_quiet(fd, quiet=0.3, timeout=10.0):
    """Everything fd yields until it has been silent for `quiet` seconds."""
    data = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the program ended and the pty closed
            break
        if not chunk:
            break
        data += chunk
    return data


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("ZELK_BUILD_DIR", "build")
    prog = os.path.join(build, "dialog_demo")
    if not os.path.exists(prog):
        sys.exit("not built: " + prog)
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    with tempfile.TemporaryDirectory() as work:
        proc = subprocess.Popen([prog, os.path.join(work, "results.txt"), "box"], stdin=slave,
                                stdout=slave, stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        steps = []
        try:
            steps.append(("full screen at start", read_until_quiet(master)))
            for name, key in (("box opened", b"x"), ("box closed", b"\r"),
                              ("unchanged screen drawn again", b"x")):
                os.write(master, key)
                steps.append((name, read_until_quiet(master)))
            os.write(master, b"x")
            read_until_quiet(master)
            proc.wait(timeout=10)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)

    sizes = {name: len(data) for name, data in steps}
    for name, _ in steps:
        print("%-30s %6d bytes" % (name, sizes[name]))
    box = sizes["box opened"] + sizes["box closed"]
    print("%-30s %6d bytes (limit %d)" % ("box open + close", box, BOX_LIMIT))
    ok = box < BOX_LIMIT and sizes["unchanged screen drawn again"] <= REDRAW_LIMIT
    print("ok" if ok else "TOO MANY BYTES")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
