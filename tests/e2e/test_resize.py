"""Windows that follow the terminal's size: tmux resize-window while each kind of window is
open (the toolkit's windows through window_demo, the client's own with a session), and a
resize storm."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_client_view import ini_with_colours, install  # noqa: E402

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
                        t.resize(cols, rows)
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

    def test_the_client_follows_the_terminal_with_a_window_open(self):
        zelk = install(ini_with_colours())
        srv = harness.pyftpdlib_server(ls_options=True)
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port], rows=43, cols=132) as t:
            t.stty_before
            t.wait_for(" 127.0.0.1:/", row=42)
            # Alt-C's prompt, then a smaller terminal: the prompt in sight, taking keys.
            t.send_keys("M-c")
            t.wait_for("Change directory on remote to")
            t.resize(80, 25)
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
            t.resize(100, 30)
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
            t.resize(60, 20)
            lines = wait_checked(self, t, lambda l: check_box(self, l, 1, 3, 18, 57),
                                 "the help window at 60x20")
            self.assertIn("Help - Esc to exit", lines[1])
            t.send_keys("Escape")
            t.wait_for("Help - Esc", absent=True)
            lines = t.wait_for(" 127.0.0.1:/", row=19)
            self.assertEqual(lines[18], "─" * 60)
            t.exit_zelk()

    def test_a_resize_storm_leaves_the_client_whole(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk], rows=25, cols=80) as t:
            t.close_chooser()
            t.wait_for("init() done......", row=2)
            t.send_keys("C-l")
            t.wait_for("Enter hostname")
            for i in range(60):
                t.resize(1 + (i * 37) % 300, 1 + (i * 23) % 120)
            t.resize(1, 1)
            t.resize(80, 25)
            lines = wait_checked(self, t, lambda l: check_box(self, l, 19, 4, 21, 76),
                                 "the prompt at 80x25")
            self.assertIn("Enter hostname", lines[19])
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            t.send_keys("Escape")
            t.wait_for("Enter hostname", absent=True)
            t.exit_zelk()


if __name__ == "__main__":
    harness.main()
