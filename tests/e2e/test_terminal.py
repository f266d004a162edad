"""The client in real terminals: windows that follow resizes (tmux resize-window while each kind
of window is open), Ctrl-D repairing a garbled screen, the terminal given back after a stop
and a continue, a terminal that cannot place the cursor, odd sizes and types."""

import concurrent.futures
import fcntl
import os
import re
import select
import shlex
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_client_view import ini_with_colours, install, stty_after  # noqa: E402

WINDOW_DEMO = harness.build_path("window_demo")

# Sizes a window goes through while it is open: smaller, much smaller, larger, back.
SIZES = [(80, 25), (40, 12), (132, 43), (61, 17)]


def base_row(rows, cols):
    """What window_demo's base view shows on a row it does not cover."""
    text = "base %dx%d " % (rows, cols)
    return (text * (cols // len(text) + 1))[:cols]


def frame_at(lines, r, c):
    """The frame character at row r, column c, or '' outside the screen."""
    if 0 <= r < len(lines) and 0 <= c < len(lines[r]):
        return lines[r][c]
    return ""


def centred_box(rows, cols, lines, width):
    """Rows and columns of a message or choice box of the given text lines and width."""
    h = max(1, min(lines, rows - 4))
    w = max(20, min(width, cols - 2))
    r1 = (rows - h - 4) // 2
    c1 = (cols - w - 2) // 2
    return r1, c1, r1 + h + 3, c1 + w + 1


def check_box(test, lines, r1, c1, r2, c2):
    test.assertEqual(frame_at(lines, r1, c1), "┌", "top left at %d,%d" % (r1, c1))
    test.assertEqual(frame_at(lines, r1, c2), "┐", "top right at %d,%d" % (r1, c2))
    test.assertEqual(frame_at(lines, r2, c1), "└", "bottom left at %d,%d" % (r2, c1))
    test.assertEqual(frame_at(lines, r2, c2), "┘", "bottom right at %d,%d" % (r2, c2))


# Per kind: the keys that close it and its result line, and what it looks like on a screen of
# rows x cols: (check(test, t, lines, rows, cols) -> rows of the screen it covers).
def check_message(test, t, lines, rows, cols):
    r1, c1, r2, c2 = centred_box(rows, cols, 3, 36)
    check_box(test, lines, r1, c1, r2, c2)
    test.assertIn("Transfer file(s) FROM remote ?", lines[r1 + 2])
    test.assertIn("  Yes      No   ", lines[r2 - 1])
    return range(r1, r2 + 1)


def check_choice(test, t, lines, rows, cols):
    answers = " Continue \n Overwrite local file \n Rename local file "
    r1, c1, r2, c2 = centred_box(rows, cols, 3, len(answers) + 4)
    check_box(test, lines, r1, c1, r2, c2)
    test.assertIn("File exists", lines[r1 + 2])
    test.assertIn("Continue", lines[r2 - 1])
    return range(r1, r2 + 1)


def check_prompt(test, t, lines, rows, cols):
    check_box(test, lines, rows - 6, 4, rows - 4, cols - 4)
    test.assertIn("Enter hostname : ", lines[rows - 6])
    test.assertEqual(lines[rows - 5][6:6 + 16], "ftp.example.org·")
    test.assertEqual((harness.pane_flag(t, "cursor_y"), harness.pane_flag(t, "cursor_x")),
                     (str(rows - 5), str(6 + 15)), "the cursor at the end of the text")
    return range(rows - 6, rows - 3)


def check_form(test, t, lines, rows, cols):
    r2 = rows - 4
    r1 = r2 - 9
    if r1 >= 0:
        check_box(test, lines, r1, 4, r2, cols - 4)
    else:  # a screen too low for the frame's top: the fields are what must show
        test.assertEqual(frame_at(lines, r2, 4), "└")
    for i, label in enumerate(("Host:", "User:", "Directory:")):
        test.assertEqual(lines[r1 + 3 * i + 1][6:6 + len(label)], label)
    test.assertEqual(lines[r1 + 2][6:6 + 16], "host.example.org")
    test.assertEqual(harness.pane_flag(t, "cursor_y"), str(r1 + 2), "the field being edited")
    return range(r1, r2 + 1)


def check_viewer(test, t, lines, rows, cols):
    test.assertTrue(lines[0].startswith("notes.txt"))
    for r in range(1, rows):
        test.assertEqual(lines[r].rstrip(), "viewer line %d" % (r - 1), "row %d" % r)
    return range(0, rows)


def check_help(test, t, lines, rows, cols):
    check_box(test, lines, 1, 3, rows - 2, cols - 3)
    title = "┤ Help - Esc to exit ├"[:max(0, cols - 3 - 7)]
    test.assertEqual(lines[1][7:7 + len(title)], title)
    test.assertIn("ZELK Version", lines[3])
    return range(1, rows - 1)


def check_drive(test, t, lines, rows, cols):
    r1 = (rows - 5) // 2
    c1 = (cols - 14) // 2
    check_box(test, lines, r1, c1, r1 + 5, c1 + 13)
    test.assertIn("Choose drive", lines[r1 + 1])
    test.assertEqual(lines[r1 + 3][c1 + 3:c1 + 10], "A  B  C")
    return range(r1, r1 + 6)


WINDOWS = [
    ("message", "Transfer file(s)", check_message, ["Tab", "Enter"], "message 0"),
    ("choice", "File exists", check_choice, ["Right", "Enter"], "choice 2"),
    ("prompt", "Enter hostname", check_prompt, ["End", "x", "Enter"],
     "prompt 2 ftp.example.orgx"),
    ("form", "Directory:", check_form, ["Tab", "End", "2", "Enter"],
     "form 2 host.example.org someone2 /pub"),
    ("viewer", "notes.txt", check_viewer, ["Escape"], "viewer closed"),
    ("help", "Help - Esc", check_help, ["Escape"], "help closed"),
    ("drive", "Choose drive", check_drive, ["Left", "Enter"], "drive 2"),
]


def wait_screen(t, predicate, what, timeout=10):
    """Polls the screen until predicate(lines) holds; returns the lines."""
    try:
        return harness.wait_until(lambda: (lambda l: l if predicate(l) else None)(t.capture()),
                                  timeout, what=what)
    except TimeoutError:
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, t.screen()))


def wait_checked(test, t, check, what, timeout=10):
    """Polls the screen until check(lines) passes its assertions; returns the lines."""
    def passes(lines):
        try:
            check(lines)
            return True
        except AssertionError:
            return False
    lines = wait_screen(t, passes, what, timeout)
    check(lines)
    return lines


class Resizes(unittest.TestCase):
    def test_each_window_is_drawn_inside_the_terminal_it_is_in_now(self):
        for kind, marker, check, keys, result in WINDOWS:
            with self.subTest(window=kind):
                results = os.path.join(harness.tempdir(), "result")
                with harness.Tmux([WINDOW_DEMO, kind, results], rows=43, cols=132) as t:
                    t.wait_for(marker)
                    for cols, rows in SIZES:
                        harness.resize(t, cols, rows)
                        # The base view drawn for the new size on its last row, the window
                        # on top: the screen is complete once both show.
                        lines = wait_screen(
                            t, lambda l: l[rows - 1].startswith("base %dx%d" % (rows, cols)) or
                            (kind == "viewer" and l[rows - 1].startswith("viewer line %d" % (rows - 2))),
                            "the screen redrawn at %dx%d" % (cols, rows))
                        lines = t.wait_for(marker)
                        covered = check(self, t, lines, rows, cols)
                        for r in range(rows):
                            if r not in covered:
                                self.assertEqual(lines[r], base_row(rows, cols), "row %d" % r)
                    t.send_keys(*keys)
                    harness.wait_until(lambda: os.path.exists(results), 10, what="result")
                    with open(results) as f:
                        self.assertEqual(f.read().strip(), result)
                    # Closed after the resizes: what lay below it is the base view again,
                    # drawn for the size the terminal has now.
                    cols, rows = SIZES[-1]
                    lines = t.wait_for(base_row(rows, cols), row=rows - 1)
                    self.assertEqual(lines, [base_row(rows, cols)] * rows)
                    t.send_keys("a")
                    self.assertEqual(t.wait_exit(), 0)

    def leave(self, t):
        t.send_keys("F10")
        t.wait_for("Exit ZELK ?")
        t.send_keys("y")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(stty_after(t), t.stty_before)

    def test_the_client_follows_the_terminal_with_a_window_open(self):
        zelk = install(ini_with_colours())
        srv = harness.pyftpdlib_server(ls_options=True)
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port], rows=43, cols=132) as t:
            t.stty_before
            t.wait_for(" 127.0.0.1:/", row=42)
            # Alt-C's prompt, then a smaller terminal: the prompt in sight, taking keys.
            t.send_keys("M-c")
            t.wait_for("Change directory on remote to")
            harness.resize(t, 80, 25)
            lines = wait_checked(self, t, lambda l: check_box(self, l, 19, 4, 21, 76),
                                 "the prompt at 80x25")
            self.assertIn("Change directory on remote to", lines[19])
            t.send_literal("dir one")
            lines = t.wait_for("dir one", row=20)
            self.assertEqual((harness.pane_flag(t, "cursor_y"), harness.pane_flag(t, "cursor_x")),
                             ("20", str(6 + len("dir one"))))
            t.send_keys("Escape")
            # The panel at the new size: its info line on the last row, its rules in place.
            t.wait_for("Change directory", absent=True)
            lines = t.wait_for(" 127.0.0.1:/", row=24)
            self.assertEqual(lines[1], "─" * 80)
            self.assertEqual(lines[23], "─" * 80)
            self.assertNotIn("Change directory", "\n".join(lines))

            # The exit box, then a larger terminal.
            t.send_keys("F10")
            t.wait_for("Exit ZELK ?")
            harness.resize(t, 100, 30)
            r1, c1, r2, c2 = centred_box(30, 100, 1, 24)
            lines = wait_checked(self, t, lambda l: check_box(self, l, r1, c1, r2, c2),
                                 "the exit box at 100x30")
            self.assertEqual(lines[29].rstrip(), " 127.0.0.1:/")
            self.assertIn("Exit ZELK ?", lines[r1 + 1])
            t.send_keys("n")
            t.wait_for("Exit ZELK ?", absent=True)

            # The help window, smaller again; the login prompt; the version box.
            t.send_keys("S-F1")
            t.wait_for("Help - Esc to exit")
            harness.resize(t, 60, 20)
            lines = wait_checked(self, t, lambda l: check_box(self, l, 1, 3, 18, 57),
                                 "the help window at 60x20")
            self.assertIn("Help - Esc to exit", lines[1])
            t.send_keys("Escape")
            t.wait_for("Help - Esc", absent=True)
            lines = t.wait_for(" 127.0.0.1:/", row=19)
            self.assertEqual(lines[18], "─" * 60)
            self.leave(t)

    def test_a_resize_storm_leaves_the_client_whole(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk], rows=25, cols=80) as t:
            t.wait_for("init() done......", row=2)
            t.send_keys("C-l")
            t.wait_for("Enter hostname")
            for i in range(60):
                harness.resize(t, 1 + (i * 37) % 300, 1 + (i * 23) % 120)
            harness.resize(t, 1, 1)
            harness.resize(t, 80, 25)
            lines = wait_checked(self, t, lambda l: check_box(self, l, 19, 4, 21, 76),
                                 "the prompt at 80x25")
            self.assertIn("Enter hostname", lines[19])
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            t.send_keys("Escape")
            t.wait_for("Enter hostname", absent=True)
            self.leave(t)


class Repaint(unittest.TestCase):
    def test_ctrl_d_repairs_a_screen_another_program_garbled(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk], rows=25, cols=80) as t:
            t.stty_before
            t.wait_for("init() done......", row=2)
            t.send_keys("Tab")  # the local panel
            good = t.wait_for("Marked", row=0)
            # Another program writes over the screen through the same terminal.
            with open(harness.pane_flag(t, "pane_tty"), "w") as tty:
                tty.write("\x1b[5;10HGARBLED BY SOMEONE ELSE\x1b[12;1H\x1b[2K\x1b[20;30Hxxxx")
            t.wait_for("GARBLED")
            t.send_keys("C-d")
            self.assertEqual(t.wait_for("GARBLED", absent=True), good)
            t.send_keys("F10")
            t.wait_for("Exit ZELK ?")
            t.send_keys("y")
            self.assertEqual(t.wait_exit(), 0)


class StopAndContinue(unittest.TestCase):
    def test_a_stop_gives_the_shell_its_terminal_and_a_continue_takes_it_again(self):
        zelk = install(ini_with_colours())
        pidfile = os.path.join(harness.tempdir(), "pid")
        # An interactive shell with job control, as a user has it: the stop goes to the shell.
        with harness.Tmux(["bash", "--norc", "--noprofile", "-i"], rows=25, cols=80,
                          env={"PS1": "shell$ "}) as t:
            t.wait_for("shell$")
            shell_mode = subprocess.run(["stty", "-g", "-F", harness.pane_flag(t, "pane_tty")],
                                        capture_output=True, text=True).stdout.strip()
            t.send_literal("sh -c 'echo $$ > %s; exec \"$0\"' %s" % (pidfile, shlex.quote(zelk)))
            t.send_keys("Enter")
            t.wait_for("init() done......", row=2)
            self.assertEqual(harness.pane_flag(t, "alternate_on"), "1")
            pid = harness.wait_until(lambda: open(pidfile).read().strip(), 5, what="pid")
            os.kill(int(pid), signal.SIGTSTP)
            lines = t.wait_for("Stopped")
            self.assertEqual(harness.pane_flag(t, "alternate_on"), "0")
            self.assertEqual(harness.pane_flag(t, "cursor_flag"), "1")
            self.assertEqual(harness.pane_flag(t, "keypad_cursor_flag"), "0")
            self.assertNotIn("Control Connection", "\n".join(lines))
            mode = subprocess.run(["stty", "-g", "-F", harness.pane_flag(t, "pane_tty")],
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(mode, shell_mode)
            t.send_literal("fg")
            t.send_keys("Enter")
            lines = t.wait_for("init() done......", row=2)
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            self.assertEqual(harness.pane_flag(t, "alternate_on"), "1")
            self.assertEqual(harness.pane_flag(t, "keypad_cursor_flag"), "1")
            # Keys work again: the exit box, and the shell gets its terminal back.
            t.send_keys("F10")
            t.wait_for("Exit ZELK ?")
            t.send_keys("y")
            t.wait_for("shell$", row=None)
            harness.wait_until(lambda: harness.pane_flag(t, "alternate_on") == "0", 5,
                               what="normal screen")
            mode = subprocess.run(["stty", "-g", "-F", harness.pane_flag(t, "pane_tty")],
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(mode, shell_mode)


def run_on_pty(argv, env, rows=25, cols=80, keys=b"", quiet=0.5, limit=10.0):
    """Runs argv on a pty of rows x cols; returns (exit status, every byte it wrote)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    data = b""
    deadline = time.monotonic() + limit
    sent = False
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], quiet)
            if not ready:
                if proc.poll() is not None:
                    break
                if keys and not sent:
                    os.write(master, keys)
                    sent = True
                    continue
                if sent or not keys:
                    break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        try:
            status = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
    finally:
        os.close(master)
    return status, data


class OddTerminals(unittest.TestCase):
    def env(self, term, home):
        e = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
             "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        if term is not None:
            e["TERM"] = term
        return e

    def test_a_terminal_that_cannot_place_the_cursor_gets_one_line(self):
        zelk = install(ini_with_colours())
        status, out = run_on_pty([zelk], self.env("dumb", harness.tempdir()))
        self.assertEqual(status, 1)
        text = out.decode("utf-8", "replace")
        self.assertIn('\nThe terminal type "dumb" cannot place the cursor, so the full-screen '
                      "display cannot start.\r", text)
        # Nothing but plain lines: no escape sequence at all, no key modes switched on.
        self.assertNotIn(b"\x1b", out)
        self.assertEqual(text.count("cannot place the cursor"), 1)
        # keyprobe and zelk-opt work on it in plain lines.
        status, out = run_on_pty([harness.build_path("keyprobe")],
                                 self.env("dumb", harness.tempdir()), keys=b"a\x1b")
        self.assertEqual(status, 0)
        self.assertNotIn(b"\x1b", out)
        self.assertIn(b"  97 :", out)
        self.assertIn(b"  27 :", out)

    def test_no_terminal_type_or_size_crashes_or_draws_outside(self):
        zelk = install(ini_with_colours())
        types = [None, "", "xterm", "xterm-256color", "tmux-256color", "screen", "linux",
                 "rxvt", "vt100", "vt52", "ansi", "no-such-terminal-type", "../../etc/passwd",
                 "x" * 300, "xterm\x1b[31m\x07"]
        cases = [(term, rows, cols) for term in types
                 for rows, cols in ((25, 80), (1, 1), (4, 12), (3, 200), (200, 500))]

        def run(case):
            term, rows, cols = case
            return run_on_pty([zelk], self.env(term, harness.tempdir()), rows=rows, cols=cols,
                              keys=b"\x1b[21~y", quiet=0.3, limit=15)

        # Each run mostly waits for its program to go quiet: several at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(run, cases))
        for (term, rows, cols), (status, out) in zip(cases, results):
            with self.subTest(term=term, size=(rows, cols)):
                self.assertIn(status, (0, 1), "ended by a signal? %d" % status)
                if status == 1:
                    self.assertIn(b"cannot place the cursor", out)
                    continue
                # The cursor is never sent past the screen: every absolute position fits.
                for m in re.finditer(rb"\x1b\[(\d+);(\d+)H", out):
                    self.assertLessEqual(int(m.group(1)), rows, m.group(0))
                    self.assertLessEqual(int(m.group(2)), cols, m.group(0))


if __name__ == "__main__":
    harness.main()
