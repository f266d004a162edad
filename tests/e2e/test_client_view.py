"""The control-connection view on a real terminal: the start-up lines in the colours that
zelk.ini gives, read back with their SGR escapes; a terminal smaller than 80x25."""

import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def screen_colours(lines):
    """[(text, [(fg, bg) per character])] of the captured lines with escapes, in PC colours;
    None is the terminal's default colour."""
    return [(harness.cells_text(cells), [(c.fg, c.bg) for c in cells])
            for cells in harness.sgr_cells(lines)]


COLOURS = {  # zelk.ini colour -> PC attribute
    "controlconn-header": 0x1E,
    "controlconn-respline": 0x70,
    "controlconn-command": 0x0A,
    "controlconn-comment": 0x4B,
}


def install(ini_text):
    d = os.path.join(harness.tempdir(), "view test")
    os.makedirs(d)
    zelk = os.path.join(d, "zelk")
    shutil.copy2(harness.build_path("zelk"), zelk)
    shutil.copy2(harness.build_path("zelk-opt"), os.path.join(d, "zelk-opt"))
    with open(zelk + ".ini", "w") as f:
        f.write(ini_text)
    return zelk


def ini_with_colours():
    with open(harness.source_path("zelk.ini")) as f:
        text = f.read().replace("fill-in-own-contact", "someone@example.org")
    for key, attr in COLOURS.items():
        text, n = re.subn(r"(?m)^%s\s*=.*$" % key, "%s = %02X" % (key, attr), text)
        assert n == 1, key
    return text


class ClientView(unittest.TestCase):
    def expect_colour(self, colours, start, end, attr, what):
        want = (attr & 0x0F, attr >> 4)
        for col in range(start, end):
            self.assertEqual(colours[col], want, "%s, column %d" % (what, col))

    def test_start_up_lines_in_the_configured_colours(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk], rows=25, cols=80) as t:
            t.close_chooser()
            t.wait_for("init() done......", row=2)
            esc = screen_colours(t.capture(escapes=True))

            text, colours = esc[0]
            self.assertEqual(text.rstrip(), " Control Connection : 1 lines")
            self.expect_colour(colours, 0, 80, COLOURS["controlconn-header"], "header")
            text, colours = esc[1]
            self.assertEqual(text, "\u2500" * 80)
            self.expect_colour(colours, 0, 80, COLOURS["controlconn-header"], "rule")

            # A notice of the client: without its "[-]", across the whole row.
            text, colours = esc[2]
            self.assertEqual(text.rstrip(), "init() done......")
            self.expect_colour(colours, 0, 80, COLOURS["controlconn-comment"], "notice")
            # Rows past the last line: blank in the reply colour.
            for row in (3, 24):
                text, colours = esc[row]
                self.assertEqual(text.strip(), "")
                self.expect_colour(colours, 0, 80, COLOURS["controlconn-respline"], "row %d" % row)
            t.exit_zelk()

    def test_a_host_argument_still_starts_in_the_view(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk, "nosuchhost.invalid"], rows=25, cols=80) as t:
            t.wait_for("init() done......", row=2)
            t.wait_for(" Control Connection : ", row=0)
            t.exit_zelk()

    def test_small_terminal_draws_what_fits(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk], rows=10, cols=40) as t:
            t.close_chooser()
            lines = t.wait_for("init() done......", row=2)
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            self.assertEqual(lines[1], "\u2500" * 40)
            t.send_keys("F10")
            lines = t.wait_for("Exit ZELK ?")
            self.assertIn("\u2502       Exit ZELK ?      \u2502", "\n".join(lines))
            t.send_keys("n")
            t.wait_for("Exit ZELK ?", absent=True)
            t.exit_zelk()


if __name__ == "__main__":
    harness.main()
