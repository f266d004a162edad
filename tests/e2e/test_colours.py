"""The colours of every attribute byte, 16 foregrounds on 16 backgrounds, as a terminal shows
them: colour_demo draws all 256 in tmux under terminal types with 8, 16 and 256 colours, and
capture-pane -e reads them back.

What the terminal backend makes of an attribute (PC colour order: black, blue, green, cyan,
red, magenta, brown, grey, then the same eight bright):
- 16 colours or more: every PC colour has a terminal colour of its own, bright ones (8-15)
  included, as the foreground and as the background alike; nothing is bold.
- 8 colours: a bright foreground is its dark colour in bold, which terminals show bright;
  a bright background cannot be shown at all and is its dark colour (0x9E looks as 0x1E).
- Grey on black as the terminal gets it (0x07, and on 8 colours 0x0F, 0x87 and 0x8F too)
  may come as the terminal's own default colours: curses' normal pair stands for it.
Each terminal type is drawn twice, in two orders, so that no attribute is the one that
finds the terminal's colour pairs used up."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DEMO = harness.build_path("colour_demo")
FIRST_ROW, FIRST_COL, CELL_WIDTH = 2, 2, 4  # where colour_demo puts attribute b*16+f

# xterm-16color as ncurses describes it: xterm with the eight bright colours as 90-97 and
# 100-107. Compiled into a directory of the test's own, so that no terminfo package is needed.
XTERM_16COLOR = r"""xterm-16color|xterm with 16 colors,
	colors#16, pairs#256,
	setab=\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,
	setaf=\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,
	setb@, setf@, use=xterm,
"""


def private_terminfo():
    """A TERMINFO directory holding xterm-16color."""
    d = harness.tempdir("zelk-terminfo-")
    src = os.path.join(d, "xterm-16color.src")
    with open(src, "w") as f:
        f.write(XTERM_16COLOR)
    r = subprocess.run(["tic", "-x", "-o", d, src], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("tic could not compile xterm-16color: " + r.stderr.strip())
    return d


def expected(attr, colours):
    """The (foreground, background, bold) the terminal must show for attr."""
    fg, bg = attr & 15, attr >> 4
    if colours >= 16:
        return fg, bg, False
    return fg & 7, bg & 7, fg >= 8


class Colours(unittest.TestCase):
    def test_every_attribute_under_8_16_and_256_colours(self):
        terminfo = private_terminfo()
        cases = [("xterm", 8), ("screen", 8), ("xterm-16color", 16), ("xterm-256color", 256),
                 ("tmux-256color", 256)]
        for term, colours in cases:
            for order in ([], ["reverse"]):
                with self.subTest(term=term, order=order or "forward"):
                    argv = ["env", "TERM=" + term, "TERMINFO=" + terminfo, DEMO] + order
                    with harness.Tmux(argv) as t:
                        t.wait_for("All 256 attributes drawn", row=0)
                        self.check(harness.sgr_cells(t.capture(escapes=True)), colours)
                        t.send_keys("a")
                        self.assertEqual(t.wait_exit(), 0)
                        t.check_given_back()

    def check(self, screen, colours):
        wrong = []
        for attr in range(256):
            row, col = FIRST_ROW + (attr >> 4), FIRST_COL + CELL_WIDTH * (attr & 15)
            cells = screen[row][col:col + 2]
            if harness.cells_text(cells) != "Xx":
                wrong.append("0x%02X: no cell at row %d, column %d" % (attr, row, col))
                continue
            fg, bg, bold = expected(attr, colours)
            allowed = {(fg, bg, bold)}
            if (fg, bg) == (7, 0):
                allowed.add((None, None, bold))  # the terminal's default colours
            for cell in cells:
                if (cell.fg, cell.bg, cell.bold) not in allowed:
                    wrong.append("0x%02X: fg %s bg %s bold %s, expected fg %d bg %d bold %s"
                                 % (attr, cell.fg, cell.bg, cell.bold, fg, bg, bold))
                    break
        if wrong:
            self.fail("%d attribute(s) shown wrong:\n%s" % (len(wrong), "\n".join(wrong)))


if __name__ == "__main__":
    harness.main()
