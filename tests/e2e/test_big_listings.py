"""Directories of 10,000 and 100,000 files from vsftpd and pyftpdlib arrive whole: the status
line counts every file, the last one is in the panel, and at 10,000 every name is seen in
order, page by page (in a tall window, so that a page holds a hundred names); vsftpd still
gets NLST with the ls flags, pyftpdlib a plain LIST after refusing them."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_ftp_session import install  # noqa: E402

# A tall window: the status line, a rule, the list, a rule and the info line.
ROWS = 104
STATUS, FIRST, LAST, INFO = 0, 2, ROWS - 3, ROWS - 1


def names(lines):
    return [r.rstrip().rsplit(" ", 1)[-1] for r in lines[FIRST:LAST + 1] if r.strip()]


def still_screen(t):
    """A screen that stands still for a moment (not one half drawn)."""
    def check():
        lines = t.capture()
        time.sleep(0.03)
        return lines if t.capture() == lines else None
    return harness.wait_until(check, 10, what="a screen that stands still")


class BigListings(unittest.TestCase):
    def big_directory(self, kind, factory, count):
        srv = factory()
        name = "big%d" % count
        path = os.path.join(srv.anon_dir, name)
        os.mkdir(path)
        for i in range(count):
            with open(os.path.join(path, "f%06d" % i), "w"):
                pass
        zelk = install(True)
        site = "127.0.0.1:%d/%s" % (srv.port, name)
        with harness.Tmux([zelk, site], cwd=os.path.dirname(zelk), rows=ROWS) as t:
            lines = t.wait_for(" 127.0.0.1:/%s" % name, row=INFO, timeout=60)
            # Every file is counted ("..", the way up, is no file of its own); a count too wide
            # for its five places is shown rounded with a unit (100,000 is 100K).
            shown = "%d" % count if count <= 99999 else "%dK" % round(count / 1000)
            self.assertRegex(lines[STATUS], r"^ Total +%s file\(s\)" % shown)
            first = names(lines)
            self.assertEqual(first[first[0] == ".." and 1 or 0], "f000000", first)
            t.send_keys("End")
            lines = t.wait_for("f%06d" % (count - 1))
            self.assertTrue(any(r.rstrip().endswith("f%06d" % (count - 1))
                                for r in lines[FIRST:LAST + 1]))
            if count <= 10000:
                self.every_file_by_pages(t, count)
                # The latest lines of the history: the listing's commands and replies (the
                # view shows commands without their "(-)").
                t.send_keys("Space")
                history = [r.rstrip() for r in t.wait_for(" Control Connection : ", row=0)[2:]]
                i = max(k for k, line in enumerate(history) if line == "NLST -lLa")
                if kind == "vsftpd":
                    self.assertTrue(history[i + 1].startswith("150 "), history[i:i + 3])
                    self.assertNotIn("LIST", history[i:])
                else:
                    self.assertIn("LIST", history[i:])
            t.exit_zelk()

    @staticmethod
    def every_file_by_pages(t, count):
        """Pages through the panel from the top: every name shows, in order."""
        t.send_keys("Home")
        still_screen(t)
        seen = []
        while True:
            shown = names(still_screen(t))
            seen += [n for n in shown if n.startswith("f") and (not seen or n > seen[-1])]
            if seen and seen[-1] >= "f%06d" % (count - 1):
                break  # the last page is in view
            t.send_keys("PageDown")
            try:
                harness.wait_until(lambda: names(t.capture()) != shown or None, 2,
                                   what="the next page")
            except TimeoutError:
                break  # PageDown moved no page before the last: the check below says so
        assert seen == ["f%06d" % i for i in range(count)], "names missing or out of order"


def _add_cases():
    # A case per server and size, so that the shards of CTest run them side by side.
    for kind, factory in harness.ftp_servers():
        for count in (10000, 100000):
            def case(self, kind=kind, factory=factory, count=count):
                self.big_directory(kind, factory, count)
            case.__name__ = "test_%s_%d_files_arrive_whole" % (kind, count)
            setattr(BigListings, case.__name__, case)


_add_cases()

if __name__ == "__main__":
    harness.main()
