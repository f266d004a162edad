#!/usr/bin/python3
"""Opening the bookmark window over a bookmarks file of 512 lines (the table's limit).

zelk runs in tmux, unconnected, in the control-connection view. The figure is the time from
sending the bookmarks key (Ctrl-B) to the output of the pane after which the window stands
whole on the screen: its title, its first and its last list row. It covers the key's way
through tmux, the redraw of the view that comes first, reading and splitting the file,
and drawing the window, read off the terminal as a user sees it. The key is sent and the
screen read through one tmux control-mode client (as bench/listing_bench.py does), so no
polling delay is added. Esc closes the window between runs. The goal: under 5 ms.

Needs nothing but tmux. Usage:
    bench/bookmarks_bench.py [build-dir] [--runs N]
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, HERE)

from listing_bench import Control, install, ms  # noqa: E402

LINES = 512
ROWS, COLS = 25, 80
TITLE = " Current bookmarks "


def bookmark(i):
    return "* host%03d.example.org : /pub/directory/number/%03d" % (i, i)


def window_shown(lines):
    """The whole window: the title, the first list row and the last one."""
    return (len(lines) > ROWS - 4 and TITLE in lines[2] and bookmark(0) in lines[3]
            and bookmark(ROWS - 7) in lines[ROWS - 4])


def window_gone(lines):
    return len(lines) > 2 and TITLE not in lines[2]


def timed_key(c, key, shown, timeout=10.0):
    """Sends key; returns the time from sending it to the pane output after which shown(pane)
    holds."""
    sent, _, outputs = c.command("send-keys -t main " + key)
    deadline = sent + timeout
    while True:
        if outputs:
            last = outputs[-1]
            _, pane, more = c.command("capture-pane -p -t main")
            if shown(pane) and not more:
                return last - sent
            outputs += more
            if more:
                continue
        if time.perf_counter() > deadline:
            raise TimeoutError("no window after " + key)
        outputs += c.outputs_waiting(timeout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(SOURCE, "build"))
    ap.add_argument("--runs", type=int, default=50)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    os.environ["ZELK_BUILD_DIR"] = build
    import harness

    d = install(build, 21)
    with open(os.path.join(d, "zelk.mrk"), "w") as f:
        for i in range(LINES):
            f.write(bookmark(i) + "\n")
    size = os.path.getsize(os.path.join(d, "zelk.mrk"))

    opens = []
    with harness.Tmux([os.path.join(d, "zelk")], cwd=d, rows=ROWS, cols=COLS) as t:
        t.wait_for(TITLE, row=2)  # the chooser at start
        t.send_keys("Escape")
        t.wait_for(TITLE, row=2, absent=True)
        c = Control(t)
        for _ in range(args.runs):
            opens.append(timed_key(c, "C-b", window_shown))
            timed_key(c, "Escape", window_gone)
        c.close()
        t.send_keys("F10")
        t.wait_for("Exit ZELK ?")
        t.send_keys("y")
        t.wait_exit()

    print("bookmarks file: %d lines, %d bytes" % (LINES, size))
    print("zelk Ctrl-B, key to drawn window: %s   (goal: under 5 ms)" % ms(opens))


if __name__ == "__main__":
    main()
