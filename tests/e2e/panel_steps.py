"""What the end-to-end tests of both file panels share: a directory of the same entries (two
directories and four files of known sizes and dates), the moves a user makes to put the
cursor somewhere, and the rows both panels have (select, the filters, the sorts), each
checked on the screen the same way in either panel."""

import os
import shutil
import time

import harness
from test_ftp_session import BAR, FIRST, STATUS

CTRL_NUMPLUS = b"\x1bO5k"  # what xterm sends for Ctrl and the keypad's plus and minus
CTRL_NUMMINUS = b"\x1bO5m"
CTRL_BACKSLASH = b"\x1c"

# The files of the directory: size and date (the time sort goes by the date).
FILES = {
    "a.txt": (300, (1995, 3, 3)),
    "b.zip": (100, (1994, 1, 1)),
    "c.txt": (200, (1995, 2, 1)),
    "noext": (50, (1993, 6, 6)),
}
DIRS = ["sub", "zdir"]

DELETE = "    Delete file(s) ?    "


def noon(date):
    return time.mktime(date + (12, 0, 0, 0, 0, -1))


def fill(work, world_readable=False):
    """The directory made anew with the entries; its parent gets the directories' date, so
    that ".." sorts by time like them. world_readable: for vsftpd's anonymous sessions."""
    shutil.rmtree(work, ignore_errors=True)
    for d in DIRS:
        os.makedirs(os.path.join(work, d))
    with open(os.path.join(work, "sub", "inner.txt"), "w") as f:
        f.write("inner\n")
    for name, (size, date) in FILES.items():
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write("x" * size)
        os.utime(path, (noon(date), noon(date)))
    for d in DIRS + [".."]:
        os.utime(os.path.join(work, d), (noon((1990, 1, 1)),) * 2)
    if world_readable:
        for d, _, files in os.walk(work):
            os.chmod(d, 0o755)
            for f in files:
                os.chmod(os.path.join(d, f), 0o644)


def bar_name(name):
    """The end of a list line that shows the name."""
    return BAR + " " + name + " "


def status(marked, files=4):
    """The status line's start with that many files and marked files."""
    return r"^ Total +%d file\(s\), +0 KBytes   \[BIN\]   Marked +%d file\(s\)" % (files, marked)


class Steps:
    """The moves and the shared rows in one panel of one zelk run: c the checks, s the
    Session, dirs the directories as the panel lists them by name ("..", then DIRS), directory
    the path of what the panel shows, on this machine."""

    def __init__(self, c, s, dirs, directory):
        self.c, self.s, self.t = c, s, s.t
        self.dirs = dirs
        self.by_name = dirs + sorted(FILES)
        self.directory = directory

    def make_file(self, name):
        """A file made behind the panel's back (readable by anyone, for vsftpd)."""
        path = os.path.join(self.directory, name)
        with open(path, "w") as f:
            f.write(name)
        os.chmod(path, 0o644)

    def wait_names(self, names, what):
        harness.wait_until(lambda: self.s.names() == names, 10,
                           what="%s %r; screen:\n%s" % (what, names, self.t.screen()))

    def row(self, name):
        return FIRST + self.s.names().index(name)

    def put_cursor(self, name):
        self.s.keys("Home")
        self.s.wait_cursor(FIRST)
        for _ in range(self.s.names().index(name)):
            self.s.keys("Down")
        self.s.wait_cursor(self.row(name))

    def quiet(self, send, what):
        """send() changes nothing on the screen and rings no bell."""
        before = self.s.screen()
        self.c.assertTrue(self.t.no_bell_from(send), what + " rang a bell")
        self.c.assertEqual(self.s.screen(), before, what + " changed the screen")

    def question(self, key, text, answer):
        """The key's question shows; the answer closes it."""
        self.s.keys(key)
        self.s.wait(text)
        self.s.keys(answer)
        self.s.wait(text, absent=True)

    def asked_for_nothing(self, key, text, answer, what):
        """The key's question shows, and after the answer the screen is as it was and no bell
        rang."""
        before = self.s.screen()
        self.question(key, text, answer)
        self.c.assertTrue(self.t.no_bell_from(lambda: None), what + " rang a bell")
        self.c.assertEqual(self.s.screen(), before, what + " changed the screen")

    def reread(self):
        """Ctrl-R: what the directory holds now, the marks gone, the cursor on the first
        entry."""
        c, s = self.c, self.s
        self.put_cursor("b.zip")
        s.keys("IC")
        s.wait("Marked     1 file(s)", row=STATUS)
        self.make_file("b1.dat")
        s.keys("C-r")
        lines = s.wait(bar_name("b1.dat"))
        c.assertRegex(lines[STATUS], r"Total +5 file\(s\).*Marked +0 file\(s\)")
        s.wait_cursor(FIRST)
        os.remove(os.path.join(self.directory, "b1.dat"))
        s.keys("C-r")
        s.wait(bar_name("b1.dat"), absent=True)

    def marks(self):
        """select, select-all, deselect-all and the two filters, with the colours of the
        lines and the status line's counts."""
        c, s, t = self.c, self.s, self.t
        self.put_cursor("a.txt")
        s.keys("IC")
        s.wait("Marked     1 file(s)", row=STATUS)
        s.wait_cursor(self.row("b.zip"))
        c.assertEqual(s.marked_rows(), [self.row("a.txt")])
        self.put_cursor("sub")
        s.keys("IC")  # a directory cannot be marked: the cursor only moves
        s.wait_cursor(self.row("zdir"))
        c.assertRegex(s.screen()[STATUS], status(1))
        t.send_bytes(CTRL_NUMPLUS)
        s.wait("Marked     4 file(s)", row=STATUS)
        c.assertEqual(s.marked_rows(), [self.row(n) for n in sorted(FILES)])
        t.send_bytes(CTRL_NUMMINUS)
        s.wait("Marked     0 file(s)", row=STATUS)
        c.assertEqual(s.marked_rows(), [])
        s.keys("+")
        lines = s.wait(" Enter filter : ")
        c.assertTrue(lines[20][6:].startswith("*\u00b7"), lines[20])  # the "*" offered
        t.send_literal("*.txt")
        s.keys("Enter")
        s.wait("Marked     2 file(s)", row=STATUS)
        c.assertEqual(s.marked_rows(), [self.row("a.txt"), self.row("c.txt")])
        s.keys("-")
        s.wait(" Enter filter : ")
        t.send_literal("a*")
        s.keys("Enter")
        s.wait("Marked     1 file(s)", row=STATUS)
        c.assertEqual(s.marked_rows(), [self.row("c.txt")])
        s.keys("+")
        s.wait(" Enter filter : ")
        s.keys("Escape")  # changes no mark
        s.wait(" Enter filter : ", absent=True)
        c.assertRegex(s.screen()[STATUS], status(1))
        c.assertEqual(s.marked_rows(), [self.row("c.txt")])
        s.keys("-")
        s.wait(" Enter filter : ")
        s.keys("Enter")  # the "*" offered unmarks all
        s.wait("Marked     0 file(s)", row=STATUS)

    def sorts(self):
        """The six sorts: directories first, the cursor back on the first entry."""
        c, s, t = self.c, self.s, self.t
        dirs = self.dirs
        self.put_cursor("c.txt")
        for key, names in (
            ("C-F6", dirs + ["a.txt", "c.txt", "b.zip", "noext"]),        # size
            ("C-F8", dirs[::-1] + ["noext", "b.zip", "c.txt", "a.txt"]),  # reversed
            ("C-F8", dirs + ["a.txt", "c.txt", "b.zip", "noext"]),
            ("C-F4", dirs + ["noext", "a.txt", "c.txt", "b.zip"]),        # extension
            ("C-F5", dirs + ["noext", "b.zip", "c.txt", "a.txt"]),        # time
            ("C-F3", self.by_name),
        ):
            s.keys(key)
            self.wait_names(names, key)
            s.wait_cursor(FIRST)
        self.put_cursor("c.txt")
        c.assertTrue(t.no_bell_from(lambda: s.keys("C-F7")))  # reading order
        c.assertEqual(sorted(s.names()), sorted(self.by_name))
        s.wait_cursor(FIRST)
        s.keys("C-F3")
        self.wait_names(self.by_name, "by name again")
