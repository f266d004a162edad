"""The file panels on a real terminal: the rules, the parsed remote lines, the status line with
sums over 4 GiB, the local lines and the line colours appear in tmux as the rows written out
below, and as the memory console draws them (panel_demo writes that drawing to a file first).
Sizes of 5 GiB and 100 GiB keep their columns and tell apart; names in UTF-8 show as their
characters (those code page 437 lacks as '?'), and bytes of no encoding as their glyphs."""

import calendar
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RULE = "\u2500" * 80
CYRILLIC = "\u0436" * 32  # 64 bytes in UTF-8: listed, shown as 32 cells
ODD = b"bad\xfe\x1b[2J\x07"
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
        for name, size in (("caf\u00e9.txt", 5 << 30), (CYRILLIC, 100 << 30)):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.truncate(size)  # sparse
        # Bytes that are no UTF-8, an escape sequence and a bell: glyphs, nothing acts.
        with open(os.path.join(os.fsencode(self.dir), ODD), "wb") as f:
            f.write(b"x")
        os.utime(os.path.join(os.fsencode(self.dir), ODD), (WHEN, WHEN))
        for name in ("alpha.txt", "sub", "caf\u00e9.txt", CYRILLIC):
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

    def check_expected(self, cells, rows, panel):
        """Every row of the screen is its expected text in its one colour."""
        for row, (text, attr) in enumerate(rows):
            shown, shown_attrs = cells[row]
            self.assertEqual(shown.rstrip(), text.rstrip(), f"{panel} row {row}")
            self.assertEqual(set(shown_attrs[:80]), {attr}, f"{panel} row {row}")

    def test_panels_look_as_written_and_as_on_the_memory_console(self):
        remote = remote_rows()
        local = local_rows(self.dir)
        # The memory console, too, draws the expected rows.
        for panel, rows in (("remote", remote), ("local", local)):
            text, attrs = self.expected[panel]
            for row, (line, attr) in enumerate(rows):
                self.assertEqual(text[row].rstrip(), line.rstrip(), f"{panel} row {row} (memory)")
                self.assertEqual(set(attrs[row]), {attr}, f"{panel} row {row} (memory)")
        with harness.Tmux([harness.build_path("panel_demo")], cwd=self.dir, env=self.env) as t:
            t.wait_for(" demo.example.org:/pub/demo", row=24)
            cells = self.check_as_on_memory_console(t, "remote")
            self.check_expected(cells, remote, "remote")
            t.send_keys("Tab")
            t.wait_for("/" + self.dir.lstrip("/"), row=24)
            cells = self.check_as_on_memory_console(t, "local")
            self.check_expected(cells, local, "local")
            t.send_literal("q")
            self.assertEqual(t.wait_exit(), 0)


# The panels as a user sees them, written apart from the drawing code: (text, attribute) per
# row, in the default colours (status and rules 0x17 remote and 0x1F local, directories 0x02,
# the cursor line 0x30, marked files 0x0E, files 0x07).
BLANK = (" " * 80, 0x07)


def remote_rows():
    return [
        (" Total     4 file(s),  105G KBytes   [BIN]   Marked     1 file(s), 5120M KBytes", 0x17),
        (RULE, 0x17),
        ("drwxr-xr-x Jan  5 12:30         512 \u2502 pub", 0x02),
        ("-rw-r--r-- Mar  3 1995    1,234,567 \u2502 readme.txt", 0x30),  # the cursor
        ("-rw-r--r-- Feb 28 17:45  5368709120 \u2502 big.iso", 0x0E),  # marked; 5 GiB
        ("lrwxrwxrwx Aug 31 2025            7 \u2502 bin", 0x07),
        ("-rw-r--r-- Feb 28 17:45  104857600K \u2502 caf\u00e9.img", 0x07),  # 100 GiB
    ] + [BLANK] * 16 + [(RULE, 0x17), (" demo.example.org:/pub/demo", 0x17)]


def local_rows(directory):
    """The local panel of directory: "..", then sub/ and the files as setUp made them."""

    def when(path):
        t = time.gmtime(os.stat(path).st_mtime)  # panel_demo runs with TZ=UTC
        return "%2d %s %4d \u2502 %02d:%02d" % (t.tm_mday, time.strftime("%b", t), t.tm_year,
                                               t.tm_hour, t.tm_min)

    return [
        (" Total     4 file(s),  105G KBytes   [BIN]   Marked     0 file(s),     0 KBytes", 0x1F),
        (RULE, 0x1F),
        ("           \u2502 %s \u2502 .." % when(os.path.dirname(directory)), 0x30),
        ("           \u2502  7 Jun 2024 \u2502 08:09 \u2502 sub", 0x02),
        ("      1234 \u2502  7 Jun 2024 \u2502 08:09 \u2502 alpha.txt", 0x07),
        ("         1 \u2502  7 Jun 2024 \u2502 08:09 \u2502 bad\u25a0\u2190[2J\u2022", 0x07),
        ("  5242880K \u2502  7 Jun 2024 \u2502 08:09 \u2502 caf\u00e9.txt", 0x07),
        ("   102400M \u2502  7 Jun 2024 \u2502 08:09 \u2502 " + "?" * 32, 0x07),
    ] + [BLANK] * 15 + [(RULE, 0x1F), ("/" + directory.lstrip("/"), 0x1F)]


if __name__ == "__main__":
    harness.main()
