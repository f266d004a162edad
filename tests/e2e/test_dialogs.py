"""The toolkit's dialogs on a real terminal: a Yes/No box, a choice box, a masked prompt and
a form, typed at in tmux and read back from the pane."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

H = "\u2500"  # ─
V = "\u2502"  # │
DOT = "\u00b7"  # ·


def background_row(r, cols=80):
    return ("row%02d:" % r * 20)[:cols]


def pen_at(cells, text):
    """The (fg, bg, bold) of the first cell of text in a line of cells."""
    cell = cells[harness.cells_text(cells).index(text)]
    return cell.fg, cell.bg, cell.bold


class Dialogs(unittest.TestCase):
    def setUp(self):
        self.dir = harness.tempdir()
        self.results = os.path.join(self.dir, "results.txt")

    def result_lines(self):
        with open(self.results) as f:
            return f.read().splitlines()

    def wait_result(self, count):
        harness.wait_until(lambda: os.path.exists(self.results) and
                           len(self.result_lines()) >= count, 10, what="result %d" % count)
        return self.result_lines()[count - 1]

    def test_the_four_dialogs(self):
        prog = harness.build_path("dialog_demo")
        with harness.Tmux([prog, self.results], cwd=self.dir, rows=25, cols=80) as t:
            before = t.stty_before

            # Yes/No box: rows 10..14, columns 20..59.
            s = t.wait_for("  Yes  ", row=13)
            self.assertEqual(s[9], background_row(9))
            self.assertEqual(s[10][20:60], "\u250c" + H * 38 + "\u2510")
            self.assertEqual(s[11][20:60], V + "    Transfer file(s) FROM remote ?    " + V)
            self.assertEqual(s[12][20:60], "\u251c" + H * 38 + "\u2524")
            self.assertEqual(s[13][20:60], V + " " * 11 + "  Yes  " + "  " + "  No   " + " " * 11 + V)
            self.assertEqual(s[14][20:60], "\u2514" + H * 38 + "\u2518")
            self.assertEqual(s[13][:20], background_row(13)[:20])
            self.assertEqual(s[15], background_row(15))
            # The selected button is drawn differently from the other one (colour 0x1F).
            cells = harness.sgr_cells(t.capture(escapes=True))[13]
            self.assertNotEqual(pen_at(cells, "  Yes  "), pen_at(cells, "  No   "))
            t.send_keys("Tab", "Enter")
            self.assertEqual(self.wait_result(1), "yesno=0")

            # Choice box: three lines, answers 53 long: rows 9..15, columns 10..68.
            s = t.wait_for("Overwrite local file", row=14)
            self.assertEqual(s[9][10:69], "\u250c" + H * 57 + "\u2510")
            self.assertEqual(s[11][10:31], V + " Local file exists  ")
            self.assertEqual(s[13][10:69], "\u251c" + H * 57 + "\u2524")
            self.assertEqual(
                s[14][10:69],
                V + "  Continue   Overwrite local file   Rename local file    " + V)
            self.assertEqual(s[15][10:69], "\u2514" + H * 57 + "\u2518")
            t.send_keys("Left", "Enter")
            self.assertEqual(self.wait_result(2), "choice=3")

            # Masked prompt: rows 19..21, columns 4..76, the field at (20, 6): 32 cells, the
            # size of the password buffer (a wider screen would give it up to 80 - 11).
            s = t.wait_for(" Password ", row=19)
            self.assertEqual(s[19][4:17], "\u250c" + H + " Password " + H)
            self.assertEqual(s[19][76], "\u2510")
            self.assertEqual(s[20][4:77], V + " " + DOT * 32 + " " * 38 + V)
            self.assertEqual(s[21][4:77], "\u2514" + H * 71 + "\u2518")
            self.assertEqual(s[10], background_row(10), "the choice box was taken away")
            t.send_literal("hunter2")
            s = t.wait_for("*******" + DOT, row=20)
            self.assertEqual(s[20][6:38], "*" * 7 + DOT * 25)
            self.assertNotIn("hunter2", "\n".join(s))
            t.send_keys("Enter")
            self.assertEqual(self.wait_result(3), "prompt=2 [hunter2]")

            # Form of three fields: r1 = 12, r2 = 21.
            s = t.wait_for("Use Tab/Shift-Tab", row=21)
            self.assertEqual(s[12][4:77], "\u250c" + H * 71 + "\u2510")
            for sep in (15, 18):
                self.assertEqual(s[sep][4:77], "\u251c" + H * 71 + "\u2524")
            self.assertEqual(s[13][6:11], "Host:")
            # The host buffer holds 64 bytes: the field takes 64 of the 69 cells painted.
            self.assertEqual(s[14][6:75], "ftp.example.org" + DOT * 49 + " " * 5)
            self.assertEqual(s[16][6:11], "User:")
            self.assertEqual(s[17][6:75], " " * 69)
            self.assertEqual(s[19][6:16], "Directory:")
            self.assertEqual(s[20][6:75], "/pub" + " " * 65)
            self.assertEqual(s[21][4:50], "\u2514" + H + " Use Tab/Shift-Tab to move between fields "
                             + H * 2)
            # Shift-Tab from the first field goes to the last; its first key replaces it.
            t.send_keys("BTab")
            t.wait_for("/pub" + DOT, row=20)
            t.send_literal("/incoming")
            t.wait_for("/incoming" + DOT, row=20)
            t.send_keys("Tab")  # from the last back to the first
            t.send_keys("End")
            t.send_literal(":21")
            t.wait_for("ftp.example.org:21" + DOT, row=14)
            t.send_keys("Enter")
            self.assertEqual(self.wait_result(4), "form=2 [ftp.example.org:21] [] [/incoming]")

            # Every box gave back what it covered.
            s = t.wait_for("done - press a key", row=0)
            for r in range(1, 25):
                self.assertEqual(s[r], background_row(r), "row %d" % r)
            t.send_keys("x")
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.stty_after(), before)


if __name__ == "__main__":
    harness.main()
