"""The file panels on a real terminal: the rules, the parsed remote lines, the status line with
sums over 4 GiB, the local lines and the line colours appear in tmux as the memory console
draws them (panel_demo writes that drawing to a file first). Sizes of 5 GiB and 100 GiB keep
their columns and tell apart; names in UTF-8 show as their characters (those code page 437
lacks as '?')."""

import calendar
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RULE = "\u2500" * 80
WHEN = calendar.timegm((2024, 6, 7, 8, 9, 0))  # 07 Jun 2024 08:09 UTC


def screen_cells(lines):
    """[(text, [attribute per character])] of lines captured with escapes; the default colours
    count as grey on black."""
    return [(harness.cells_text(cells),
             [((7 if c.bg is None else c.bg) << 4) | (7 if c.fg is None else c.fg) for c in cells])
            for cells in harness.sgr_cells(lines)]


def read_dump(path):
    """{panel: (25 text rows, 25 rows of attributes)} as panel_demo wrote them."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    panels = {}
    i = 0
    while i + 50 < len(lines):
        name = lines[i]
        text = lines[i + 1:i + 26]
        attrs = [[int(row[k:k + 2], 16) for k in range(0, len(row), 2)]
                 for row in lines[i + 26:i + 51]]
        panels[name] = (text, attrs)
        i += 51
    return panels


class PanelsOnTheTerminal(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(harness.tempdir(), "panels")
        os.makedirs(os.path.join(self.dir, "sub"))
        with open(os.path.join(self.dir, "alpha.txt"), "wb") as f:
            f.write(b"a" * 1234)
        self.cyrillic = "\u0436" * 32  # 64 bytes in UTF-8: listed, shown as 32 cells
        for name, size in (("caf\u00e9.txt", 5 << 30), (self.cyrillic, 100 << 30)):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.truncate(size)  # sparse
        # Bytes that are no UTF-8, an escape sequence and a bell: glyphs, nothing acts.
        self.odd = b"bad\xfe\x1b[2J\x07"
        with open(os.path.join(os.fsencode(self.dir), self.odd), "wb") as f:
            f.write(b"x")
        os.utime(os.path.join(os.fsencode(self.dir), self.odd), (WHEN, WHEN))
        for name in ("alpha.txt", "sub", "caf\u00e9.txt", self.cyrillic):
            os.utime(os.path.join(self.dir, name), (WHEN, WHEN))
        self.env = {"TZ": "UTC"}
        dump = os.path.join(harness.tempdir(), "memory-console.txt")
        subprocess.run([harness.build_path("panel_demo"), dump], cwd=self.dir, check=True,
                       env=dict(os.environ, **self.env), timeout=30)
        self.expected = read_dump(dump)

    def check_as_on_memory_console(self, t, panel):
        text, attrs = self.expected[panel]
        cells = screen_cells(t.capture(escapes=True))
        for row in range(25):
            shown, shown_attrs = cells[row]
            self.assertEqual(shown.rstrip(), text[row].rstrip(), f"{panel} row {row}")
            for col, attr in enumerate(shown_attrs[:80]):
                self.assertEqual(attr, attrs[row][col], f"{panel} row {row} column {col}")
        return cells

    def test_panels_look_as_on_the_memory_console(self):
        with harness.Tmux([harness.build_path("panel_demo")], cwd=self.dir, env=self.env) as t:
            t.wait_for(" demo.example.org:/pub/demo", row=24)
            cells = self.check_as_on_memory_console(t, "remote")
            lines = [text for text, _ in cells]
            self.assertEqual(lines[1], RULE)
            self.assertEqual(lines[23], RULE)
            self.assertEqual(lines[0], " Total     4 file(s),  105G KBytes   [BIN]   "
                                       "Marked     1 file(s), 5120M KBytes ")
            self.assertEqual(lines[2].rstrip(), "drwxr-xr-x Jan  5 12:30         512 \u2502 pub")
            self.assertEqual(lines[3].rstrip(),
                             "-rw-r--r-- Mar  3 1995    1,234,567 \u2502 readme.txt")
            self.assertEqual(lines[4].rstrip(),
                             "-rw-r--r-- Feb 28 17:45  5368709120 \u2502 big.iso")
            self.assertEqual(lines[5].rstrip(), "lrwxrwxrwx Aug 31 2025            7 \u2502 bin")
            self.assertEqual(lines[6].rstrip(),
                             "-rw-r--r-- Feb 28 17:45  104857600K \u2502 caf\u00e9.img")
            # status, directory, cursor line, marked file, file (the default colours)
            for row, attr in ((0, 0x17), (2, 0x02), (3, 0x30), (4, 0x0E), (5, 0x07)):
                self.assertEqual(set(cells[row][1]), {attr}, f"row {row}")

            t.send_keys("Tab")
            t.wait_for("/" + self.dir.lstrip("/"), row=24)
            cells = self.check_as_on_memory_console(t, "local")
            lines = [text for text, _ in cells]
            self.assertEqual(lines[1], RULE)
            self.assertTrue(lines[3].startswith("           \u2502  7 Jun 2024 \u2502 08:09 \u2502 sub"))
            self.assertEqual(lines[4].rstrip(),
                             "      1234 \u2502  7 Jun 2024 \u2502 08:09 \u2502 alpha.txt")
            self.assertEqual(lines[5].rstrip(),
                             "         1 \u2502  7 Jun 2024 \u2502 08:09 \u2502 bad\u25a0\u2190[2J\u2022")
            self.assertEqual(lines[6].rstrip(),
                             "  5242880K \u2502  7 Jun 2024 \u2502 08:09 \u2502 caf\u00e9.txt")
            self.assertEqual(lines[7].rstrip(),
                             "   102400M \u2502  7 Jun 2024 \u2502 08:09 \u2502 " + "?" * 32)
            self.assertTrue(lines[0].startswith(" Total     4 file(s),  105G KBytes   [BIN]"))
            for row, attr in ((0, 0x1F), (2, 0x30), (3, 0x02), (4, 0x07)):
                self.assertEqual(set(cells[row][1]), {attr}, f"row {row}")

            t.send_literal("q")
            self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    harness.main()
