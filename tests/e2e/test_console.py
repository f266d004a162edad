"""The terminal console end to end: console_demo in tmux (glyphs, colours, the terminal given
back after a normal end, after signals and around a suspension) and on a pty (bytes sent)."""

import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DEMO = harness.build_path("console_demo")

# Where console_demo draws its box (rows and columns from 0).
TOP, LEFT, BOTTOM, RIGHT = 5, 20, 16, 59
GLYPH_ROW, SEPARATOR_ROW = TOP + 2, TOP + 3
STEP_MARKER = b"\x1b_zelk-step\x1b\\"  # console_demo box: the end of each step's output
GLYPHS = "░▒▓█·☺►▲•◘◙♪←⌂"  # 0xB0-0xB2 0xDB 0xFA 0x01 0x10 0x1E 0x07 0x08 0x0A 0x0D 0x1B 0x7F


def pane_flag(t, name):
    """A tmux format flag of the pane, such as alternate_on or cursor_flag."""
    r = t._tmux("display-message", "-p", "-t", "main", "#{%s}" % name)
    return r.stdout.strip()


class Box(unittest.TestCase):
    def check_box(self, lines):
        self.assertEqual(lines[TOP][LEFT], "┌")
        self.assertEqual(lines[TOP][RIGHT], "┐")
        self.assertEqual(lines[BOTTOM][LEFT], "└")
        self.assertEqual(lines[BOTTOM][RIGHT], "┘")
        for row in (TOP, BOTTOM, SEPARATOR_ROW):
            self.assertEqual(lines[row][LEFT + 1:RIGHT], "─" * (RIGHT - LEFT - 1), "row %d" % row)
        for row in range(TOP + 1, BOTTOM):
            if row == SEPARATOR_ROW:
                continue
            self.assertEqual(lines[row][LEFT], "│", "row %d" % row)
            self.assertEqual(lines[row][RIGHT], "│", "row %d" % row)
        self.assertEqual(lines[SEPARATOR_ROW][LEFT], "├")
        self.assertEqual(lines[SEPARATOR_ROW][RIGHT], "┤")
        self.assertEqual(lines[GLYPH_ROW][LEFT + 2:LEFT + 2 + len(GLYPHS)], GLYPHS)
        # Nothing of the control bytes acted: the rest of the row is still the box.
        self.assertEqual(lines[GLYPH_ROW][LEFT + 2 + len(GLYPHS):RIGHT], " " * (RIGHT - LEFT - 2 - len(GLYPHS)))

    def check_given_back(self, t):
        self.assertEqual(t.stty_after(), t.stty_before)
        self.assertEqual(pane_flag(t, "alternate_on"), "0")
        self.assertEqual(pane_flag(t, "cursor_flag"), "1")
        screen = t.screen()
        self.assertNotIn("┌", screen)
        self.assertNotIn("Press any key", screen)

    def test_box_glyphs_colours_then_a_key_ends_it(self):
        # (term, [(row, text, fg, bg, bold)]), the colours as ANSI codes: bright colours of
        # their own with 256 colours, bold for a bright foreground with 8.
        cases = [
            ("tmux-256color", [(TOP + 4, " Yellow on blue ", 93, 44, False),
                               (TOP + 5, " Red on grey ", 31, 47, False),
                               (TOP + 6, " White on red ", 97, 41, False),
                               (TOP + 7, " Green on black ", 32, 40, False),
                               (TOP + 8, " Bright cyan on magenta ", 96, 45, False),
                               (TOP + 1, "Console demo", 93, 46, False)]),
            ("xterm", [(TOP + 4, " Yellow on blue ", 33, 44, True),
                       (TOP + 5, " Red on grey ", 31, 47, False),
                       (TOP + 6, " White on red ", 37, 41, True),
                       (TOP + 7, " Green on black ", 32, 40, False)]),
        ]
        for term, colours in cases:
            with self.subTest(term=term), harness.Tmux(["env", "TERM=" + term, DEMO]) as t:
                lines = t.wait_for("Press any key")
                self.assertEqual(pane_flag(t, "alternate_on"), "1")
                self.assertEqual(pane_flag(t, "cursor_flag"), "0")
                self.check_box(lines)
                screen = harness.sgr_cells(t.capture(escapes=True))
                for row, text, fg, bg, bold in colours:
                    cells = screen[row]
                    col = LEFT + 2
                    self.assertEqual(harness.cells_text(cells[col:col + len(text)]), text)
                    want = (harness.ansi_colour(fg), harness.ansi_colour(bg), bold)
                    for cell in cells[col:col + len(text)]:
                        self.assertEqual((cell.fg, cell.bg, cell.bold), want,
                                         "%r on row %d" % (text, row))
                t.send_keys("a")
                self.assertEqual(t.wait_exit(), 0)
                t.wait_for("console_demo: done √")
                self.check_given_back(t)

    def test_signals_give_the_terminal_back(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name), harness.Tmux([DEMO, "hang"]) as t:
                t.wait_for("Waiting for a signal")
                # The keyboard's raw mode and key modes are on now; all must go.
                self.assertEqual(pane_flag(t, "alternate_on"), "1")
                t.kill(sig)
                self.assertEqual(t.wait_exit(), 128 + sig)
                self.check_given_back(t)
                self.assertEqual(pane_flag(t, "keypad_cursor_flag"), "0")
                self.assertEqual(pane_flag(t, "keypad_flag"), "0")

    def test_terminal_given_back_when_input_is_not_the_terminal(self):
        # Curses drives the terminal through standard output: its mode must come back too.
        with harness.Tmux(["sh", "-c", 'exec "$0" < /dev/null', DEMO]) as t:
            self.assertEqual(t.wait_exit(), 1)
            self.check_given_back(t)

    def test_fatal_paths_give_the_terminal_back(self):
        # A refused memory request: its message on the user's own screen, status 1.
        with harness.Tmux([DEMO, "refuse"]) as t:
            self.assertEqual(t.wait_exit(), 1)
            t.wait_for("DosAllocMem failed in Allocate while trying to grab 300 bytes; rc = 8")
            self.check_given_back(t)
        # A fatal error: its box with the text as given, a key, then status 1.
        with harness.Tmux([DEMO, "fatal"]) as t:
            lines = t.wait_for("Fatal error: 100%s done")
            self.assertIn("   OK   ", "\n".join(lines))
            t.send_keys("Enter")
            self.assertEqual(t.wait_exit(), 1)
            self.check_given_back(t)

    def test_suspend_gives_the_terminal_back_and_resume_redraws(self):
        out = os.path.join(harness.tempdir(), "stty.inside")
        with harness.Tmux([DEMO, "suspend", out]) as t:
            t.wait_for("Press any key")
            t.send_keys("a")
            t.wait_for("outside")
            def recorded():
                if not os.path.exists(out):
                    return None
                with open(out) as f:
                    return f.read().strip()

            self.assertEqual(harness.wait_until(recorded, 5, what="stty inside"), t.stty_before)
            self.assertEqual(pane_flag(t, "alternate_on"), "0")
            self.assertNotIn("┌", t.screen())
            t.send_keys("Enter")
            lines = t.wait_for("Back; press a key")
            self.check_box(lines)
            self.assertEqual(pane_flag(t, "alternate_on"), "1")
            self.assertEqual(pane_flag(t, "cursor_flag"), "1")
            where = (pane_flag(t, "cursor_y"), pane_flag(t, "cursor_x"))
            self.assertEqual(where, (str(BOTTOM - 1), str(LEFT + 2 + len("Back; press a key"))))
            t.send_keys("a")
            self.assertEqual(t.wait_exit(), 0)
            t.wait_for("console_demo: done √")
            self.check_given_back(t)

    def test_screen_shows_the_grid_after_random_drawing(self):
        # Whatever curses does to move about, with or without output processing, raw mode
        # taken before or after full-screen mode, the terminal must show the grid.
        for term in ("tmux-256color", "xterm", "screen"):
            for raw in (False, True):
                with self.subTest(term=term, raw=raw):
                    want_file = os.path.join(harness.tempdir(), "want")
                    argv = ["env", "TERM=" + term, DEMO, "scribble", "2500", want_file]
                    with harness.Tmux(argv + (["raw"] if raw else [])) as t:
                        # The demo writes the file under another name and renames it.
                        harness.wait_until(lambda: os.path.exists(want_file), 20, what="scribble")
                        with open(want_file, encoding="utf-8") as f:
                            want = [line.rstrip() for line in f.read().split("\n")[:25]]

                        def same():
                            return [line.rstrip() for line in t.capture()] == want

                        try:
                            harness.wait_until(same, 5, what="screen equal to the grid")
                        except TimeoutError:
                            got = [line.rstrip() for line in t.capture()]
                            diff = [(i, w, g) for i, (w, g) in enumerate(zip(want, got)) if w != g]
                            self.fail("rows differ: %r" % diff[:3])
                        t.send_keys("a")
                        self.assertEqual(t.wait_exit(), 0)
                        self.assertEqual(t.stty_after(), t.stty_before)

    def test_resizing_the_terminal_keeps_it_running(self):
        with harness.Tmux([DEMO]) as t:
            t.wait_for("Press any key")
            for cols, rows in ((100, 30), (50, 12), (80, 25)):
                t.resize(cols, rows)
                # The pane has the new size, and the demo has taken the resize and sleeps
                # for a key again.
                harness.wait_until(lambda: pane_flag(t, "pane_width") == str(cols) and
                                   pane_flag(t, "pane_height") == str(rows) and t.asleep(),
                                   10, what="the resize to %dx%d" % (cols, rows))
                self.assertFalse(t.exited())
            # Back at 80x25 the whole box is drawn again.
            t.wait_for("Press any key", row=BOTTOM - 1)
            lines = t.wait_for("\u250c" + "\u2500" * (RIGHT - LEFT - 1) + "\u2510", row=TOP)
            self.check_box(lines)
            t.send_keys("a")
            self.assertEqual(t.wait_exit(), 0)
            self.check_given_back(t)


class Bytes(unittest.TestCase):
    """What goes to the terminal: only what changed."""

    def run_steps(self, term, keys=3):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        proc = subprocess.Popen([DEMO, "box"], stdin=slave, stdout=slave, stderr=slave, env=env,
                                start_new_session=True)
        os.close(slave)

        pending = [b""]

        def step():
            """The bytes up to the demo's next step marker, or up to its end."""
            data = pending[0]
            deadline = time.monotonic() + 10
            while STEP_MARKER not in data and time.monotonic() < deadline:
                if not select.select([master], [], [], 0.1)[0]:
                    continue
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the demo ended and closed the terminal
                    break
                if not chunk:
                    break
                data += chunk
            out, _, pending[0] = data.partition(STEP_MARKER)
            return out

        try:
            steps = [step()]
            for _ in range(keys):
                os.write(master, b"a")
                steps.append(step())
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)
        return steps

    def test_a_box_over_a_full_screen_costs_little(self):
        for term in ("tmux-256color", "xterm-256color", "xterm"):
            with self.subTest(term=term):
                start, opened, closed, end = self.run_steps(term)
                self.assertGreater(len(start), 2000)  # the whole screen went out once
                self.assertLess(len(opened) + len(closed), 1200,
                                "open %d + close %d bytes" % (len(opened), len(closed)))
                self.assertLess(len(end), 200)
                # No control byte of the screen's content reaches the terminal raw: the box
                # has none, so every ESC starts a sequence and there is no BEL at all.
                self.assertNotIn(b"\x07", opened + closed)


if __name__ == "__main__":
    harness.main()
