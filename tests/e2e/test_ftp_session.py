"""zelk against real FTP servers on 127.0.0.1, each in passive and in active mode, started
from the command line in tmux: an anonymous login against pyftpdlib and vsftpd (the remote
panel in its three directory modes, cursor movement, the local panel, directory changes);
a named login against pyftpdlib's in-process user (the masked password, paging, NOOP, a
quoted command, logoff); the history of the whole dialogue with the password masked, and
exit. Each scenario reports every failed check, not only the first."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ROWS, COLS = 25, 80
ANON_PASSWORD = "anon-pw-9731@example.org"
RULE = "\u2500" * COLS
BAR = "\u2502"

# Row of the status line, first and last list row, info row.
STATUS, FIRST, LAST, INFO = 0, 2, ROWS - 3, ROWS - 1

POINTER_BG = 3  # pointer = 30 in the sample zelk.ini: the PC colour cyan behind
MARKED_FG = 14  # marked = 0E and pointer-marked = 3E: yellow


def install(passive, extra=None):
    """zelk and zelk-opt in a fresh directory with a zelk.ini from the sample; the path of
    zelk."""
    settings = {
        "anonymous-password": ANON_PASSWORD,
        "use-PASV-mode": "1" if passive else "0",
        "default-sort": "1",
        "login-bell": "no",
    }
    settings.update(extra or {})
    return harness.install_zelk(settings)


class Session:
    """One zelk run in tmux; every screen read is kept, to look for the password later."""

    def __init__(self, test, t):
        self.test = test
        self.t = t
        self.screens = []

    def wait(self, text, row=None, timeout=15, absent=False):
        lines = self.t.wait_for(text, row=row, timeout=timeout, absent=absent)
        self.screens.append(lines)
        return lines

    def keys(self, *keys):
        self.t.send_keys(*keys)

    def screen(self):
        lines = self.t.capture()
        self.screens.append(lines)
        return lines

    def cursor_row(self):
        """The list row that shows the cursor line's background."""
        cells = harness.sgr_cells(self.t.capture(escapes=True))
        rows = [r for r in range(FIRST, LAST + 1)
                if [c.bg for c in cells[r][:COLS]].count(POINTER_BG) == COLS]
        return rows[0] if len(rows) == 1 else None

    def wait_cursor(self, row):
        harness.wait_until(lambda: self.cursor_row() == row, 10,
                           what="cursor on row %d; screen:\n%s" % (row, self.t.screen()))

    def marked_rows(self):
        """The list rows shown in the colours of a marked line (yellow: the sample's 0E, and
        3E on the cursor line)."""
        cells = harness.sgr_cells(self.t.capture(escapes=True))
        return [r for r in range(FIRST, LAST + 1)
                if [c.fg for c in cells[r][:COLS]].count(MARKED_FG) == COLS]

    def names(self, lines=None):
        """The names the list rows of a panel show (the text after the last bar), top down,
        up to the first empty row."""
        out = []
        for line in (lines or self.screen())[FIRST:LAST + 1]:
            if BAR not in line:
                break
            out.append(line.rsplit(BAR + " ", 1)[-1].rstrip())
        return out

    def remote_panel(self, path, host="127.0.0.1"):
        """Waits for the remote panel of path; its screen."""
        return self.wait(" %s:%s" % (host, path), row=INFO)

    def history(self):
        """Every line of the control-connection history, read page by page in the view
        (which is left following the end again). Called from the remote panel."""
        self.keys("Space")
        lines = self.wait(" Control Connection : ", row=0)
        count = int(re.search(r"Control Connection : (\d+) lines", lines[0]).group(1))
        self.keys("Home")
        page = self.wait("init() done......", row=2)[2:]
        out = [None] * count
        first = 0
        while True:
            for k, text in enumerate(page):
                if first + k < count:
                    out[first + k] = text.rstrip()
            if first + len(page) >= count:
                break
            first = min(first + ROWS - 2, max(0, count + 2 - ROWS))
            self.keys("PageDown")
            old = page
            page = harness.wait_until(lambda: self._new_page(old), 10, what="history page")
        self.test.assertNotIn(None, out)
        self.keys("End")  # follows the end again
        return out

    def _new_page(self, old):
        # A changed screen may still be half drawn: only a page that stays as it is counts.
        page = self.t.capture()[2:]
        if page == old:
            return None
        time.sleep(0.05)
        return page if self.t.capture()[2:] == page else None

    def leave(self):
        self.t.exit_zelk()


def in_order(test, lines, expected):
    """Each expected pattern (a regular expression matched against a whole history line)
    is found after the one before it."""
    i = 0
    for pattern in expected:
        rx = re.compile(pattern)
        while i < len(lines) and not rx.fullmatch(lines[i]):
            i += 1
        if i == len(lines):  # the patterns after it cannot be found in order either
            test.fail("no line %r in order in the history:\n%s" % (pattern, "\n".join(lines)))
            return
        i += 1


def commands_answered(test, lines):
    """Every command sent is followed by a reply line before the next command."""
    replies = re.compile(r"^\d{3}[ -]")
    sent = [i for i, l in enumerate(lines) if re.fullmatch(r"[A-Z]{3,4}( .*)?", l)]
    for i in sent:
        j = i + 1
        while j < len(lines) and not replies.match(lines[j]):
            test.assertFalse(
                re.fullmatch(r"[A-Z]{3,4}( .*)?", lines[j]) and not lines[j].startswith("QUIT"),
                "command %r without a reply:\n%s" % (lines[i], "\n".join(lines)))
            j += 1
        test.assertLess(j, len(lines), "no reply to %r" % lines[i])


PARSED = r"^d[-rwxsStT]{9} \w{3} [ \d]\d [ \d]\d:\d\d {1,}[\d,]+ " + BAR + r" %s\s*$"
RAW = r"^d[-rwxsStT]{9} +\d+ +\S+ +\S+ +\d+ \w{3} +\d+ +[\d:]+ %s\s*$"


class FtpSession(unittest.TestCase):
    servers = {}

    def server(self, kind):
        """The class's server of that kind, started on first use; a server that cannot start
        fails the cases that need it, with the reason."""
        if kind not in self.servers:
            if kind == "pyftpdlib":
                srv = harness.pyftpdlib_server(ls_options=True)
                os.makedirs(os.path.join(srv.user_dir, "work", "sub"))
                for n in range(30):
                    with open(os.path.join(srv.user_dir, "work", "file%02d.dat" % n), "w") as f:
                        f.write("x" * (n + 1))
            else:
                srv = dict(harness.ftp_servers())[kind]()
            self.servers[kind] = srv
        return self.servers[kind]

    # --- an anonymous login: the panels, the directory modes and directory changes

    def anonymous(self, kind, passive):
        srv = self.server(kind)
        zelk = install(passive)
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port], cwd=os.path.dirname(zelk),
                          rows=ROWS, cols=COLS) as t, harness.Checks(self) as c:
            s = Session(self, t)
            lines = s.remote_panel("/")
            c.assertEqual(lines[1], RULE)
            c.assertEqual(lines[ROWS - 2], RULE)
            c.assertRegex(lines[STATUS], r"^ Total +1 file\(s\), +0 KBytes   \[BIN\]   "
                                            r"Marked +0 file\(s\), +0 KBytes")
            # Parsed mode (default-dir-mode 1), directories first under the name sort.
            c.assertRegex(lines[FIRST], PARSED % "dir one")
            c.assertRegex(lines[FIRST + 1], PARSED.replace("^d", "^-") % r"readme\.txt")
            c.assertRegex(lines[FIRST + 1], r" 19 " + BAR)
            c.assertEqual(lines[FIRST + 2].strip(), "")
            c.assertEqual(s.cursor_row(), FIRST)

            # Raw mode: the lines as the server sent them.
            s.keys("C-w")
            lines = s.wait("dir one", row=FIRST)
            harness.wait_until(lambda: re.match(RAW % "dir one", t.capture()[FIRST]), 10,
                               what="raw line")
            lines = s.screen()
            c.assertRegex(lines[FIRST + 1], RAW.replace("^d", "^-") % r"readme\.txt")
            # Blank mode: no text, the status line and the cursor line stay.
            s.keys("C-o")
            s.wait("dir one", row=FIRST, absent=True)
            lines = s.screen()
            for r in range(FIRST, LAST + 1):
                c.assertEqual(lines[r].strip(), "", "row %d" % r)
            c.assertRegex(lines[STATUS], r"^ Total +1 file\(s\)")
            c.assertEqual(s.cursor_row(), FIRST)
            s.keys("C-p")
            s.wait("dir one", row=FIRST)

            # The cursor moves down and stops at the last entry.
            s.keys("Down")
            s.wait_cursor(FIRST + 1)
            s.keys("Down")
            s.wait_cursor(FIRST + 1)
            s.keys("Up")
            s.wait_cursor(FIRST)

            # The local panel shows the directory zelk runs in.
            s.keys("Tab")
            lines = s.wait("/" + os.path.dirname(zelk).lstrip("/"), row=INFO)
            listing = "\n".join(lines[FIRST:LAST + 1])
            for name in ("zelk", "zelk-opt", "zelk.ini", "zelk.bin"):
                c.assertRegex(listing, r"(?m)\b%s\b" % re.escape(name))
            s.keys("Down")
            s.wait_cursor(FIRST + 1)
            s.keys("Tab")
            s.remote_panel("/")

            # change-directory (Alt-C): the prompt holds the current path; typing replaces it.
            s.keys("M-c")
            lines = s.wait(" Change directory on remote to : ")
            c.assertIn("/", lines[ROWS - 5])
            t.send_literal("/dir one")
            s.keys("Enter")
            lines = s.remote_panel("/dir one")
            inner = FIRST + (1 if kind == "vsftpd" else 0)  # after vsftpd's ".."
            c.assertRegex(lines[inner], r"^-.*" + BAR + r" inner\.txt\s*$")
            c.assertRegex(lines[STATUS], r"^ Total +1 file\(s\)")
            # go-up (Ctrl-PgUp) and go-root (Ctrl-\).
            s.keys("C-PPage")
            lines = s.remote_panel("/")
            c.assertRegex(lines[FIRST], PARSED % "dir one")
            s.keys("M-c")
            s.wait(" Change directory on remote to : ")
            t.send_literal("dir one")
            s.keys("Enter")
            s.remote_panel("/dir one")
            t.send_bytes(b"\x1c")
            s.remote_panel("/")
            # A directory that does not exist: the server stays, the same directory shows.
            s.keys("M-c")
            s.wait(" Change directory on remote to : ")
            t.send_literal("/no such dir")
            s.keys("Enter")
            s.wait(" Change directory on remote to : ", absent=True)
            lines = s.remote_panel("/")
            c.assertRegex(lines[FIRST], PARSED % "dir one")

            history = s.history()
            data = [r"PASV", r"227 .*"] if passive else [r"PORT 127,0,0,1,\d+,\d+", r"200 .*"]
            listing = [r"PWD", r'257 "/".*'] + data + [r"NLST -lLa", r"1\d\d .*", r"226 .*"]
            in_order(c, history, [
                r"init\(\) done\.\.\.\.\.\.",
                r'Looking up "127\.0\.0\.1"',
                r"Connected to port %d" % srv.port,
                r"220 test server ready\.",
                r"USER anonymous",
                r"Successfully logged in as 'anonymous@127\.0\.0\.1'",
                r"SYST", r"215 UNIX Type: L8",
                r"TYPE I", r"200 .*",
                r"NOOP", r"200 .*",
            ] + listing + [
                r"CWD /dir one", r"250 .*", r'PWD', r'257 "/dir one".*',
            ] + data + [r"NLST -lLa", r"226 .*",
                r"CWD \.\.", r"250 .*", r"PWD", r'257 "/".*',
                r"CWD dir one", r"250 .*", r"PWD", r'257 "/dir one".*',
                r"CWD /", r"250 .*", r"PWD", r'257 "/".*',
                r"CWD /no such dir", r"550 .*", r"PWD", r'257 "/".*',
            ])
            # The directories read before come from the cache: two listings only.
            c.assertEqual(history.count("NLST -lLa"), 2, "\n".join(history))
            if kind == "pyftpdlib":  # it asks the anonymous user for a password too
                in_order(c, history, [r"USER anonymous", r"331 .*", r"PASS \*", r"230 .*"])
            commands_answered(c, history)
            c.assertNotIn(ANON_PASSWORD, "\n".join(history))
            s.leave()

    # --- a named login from the command line: the masked password, paging, NOOP, quote,
    # logoff

    def named(self, kind, passive):
        srv = self.server(kind)
        zelk = install(passive)
        directory = "/work"  # below the user's root
        with harness.Tmux([zelk, "127.0.0.1:%d%s" % (srv.port, directory), srv.user],
                          cwd=os.path.dirname(zelk), rows=ROWS, cols=COLS) as t, \
                harness.Checks(self) as c:
            s = Session(self, t)
            s.wait(" Enter your password : ")
            t.send_literal(srv.password[:4])
            lines = s.wait("****")
            t.send_literal(srv.password[4:])
            lines = s.wait("*" * len(srv.password))
            c.assertNotIn("*" * (len(srv.password) + 1), "\n".join(lines))
            s.keys("Enter")
            lines = s.remote_panel(directory)
            c.assertRegex(lines[STATUS], r"^ Total +30 file\(s\), +0 KBytes")
            entries = ["sub"] + ["file%02d.dat" % n for n in range(30)]
            c.assertRegex(lines[FIRST], PARSED % re.escape(entries[0]))
            c.assertRegex(lines[FIRST + entries.index("file00.dat")],
                             r"^-.* 1 " + BAR + r" file00\.dat\s*$")
            for r in range(FIRST, LAST + 1):
                c.assertRegex(lines[r], BAR + " " + re.escape(entries[r - FIRST]) + r"\s*$")
            # Paging: a page is screen_rows - 5 lines, one less than the list rows, so
            # PgDn leaves the cursor on the last row but one and End shows the last entry
            # there, over a blank last row.
            page = ROWS - 5
            s.keys("PageDown")
            s.wait_cursor(FIRST + page - 1)
            lines = s.screen()
            c.assertRegex(lines[FIRST], re.escape(entries[1]) + r"\s*$")
            s.keys("End")
            lines = s.wait("file29.dat", row=FIRST + page - 1)
            s.wait_cursor(FIRST + page - 1)
            c.assertRegex(lines[FIRST], re.escape(entries[-page]) + r"\s*$")
            c.assertEqual(lines[LAST].strip(), "")
            s.keys("PageUp")
            lines = s.wait(entries[-page - 1], row=FIRST)
            s.wait_cursor(FIRST)
            s.keys("Home")
            s.wait(BAR + " " + entries[0] + " ", row=FIRST)
            s.wait_cursor(FIRST)

            # NOOP (Alt-N) from the remote panel; a quoted command in the control view.
            s.keys("M-n")
            s.keys("Space")
            s.wait(" Control Connection : ", row=0)
            s.wait("NOOP")
            s.keys("M-q")
            s.wait(" Enter command to be send verbatim : ")
            t.send_literal("STAT")
            s.keys("Enter")
            harness.wait_until(lambda: re.match(r"^211[ -]", t.capture()[ROWS - 1]), 10,
                               what="the end of the STAT reply; screen:\n" + t.screen())
            s.keys("Space")
            s.remote_panel(directory)

            # Logoff asks first; the client stays, unconnected.
            s.keys("C-k")
            s.wait("Logoff from 127.0.0.1 ?")
            s.keys("y")
            s.wait(" ZELK 0.70  Press Shift+F1 for general information", row=INFO)
            lines = s.screen()
            for r in range(FIRST, LAST + 1):
                c.assertEqual(lines[r].strip(), "", "row %d" % r)
            c.assertRegex(lines[STATUS], r"^ Total +0 file\(s\)")

            history = s.history()
            in_order(c, history, [
                r"USER %s" % re.escape(srv.user), r"331 .*", r"PASS \*", r"230 .*",
                r"Successfully logged in as '%s@127\.0\.0\.1'" % re.escape(srv.user),
                r"SYST", r"215 UNIX Type: L8", r"TYPE I", r"200 .*",
                r"CWD %s" % re.escape(directory), r"250 .*",
                r"NOOP", r"200 .*",
                r"PWD", r'257 "%s".*' % re.escape(directory),
                r"PASV" if passive else r"PORT .*",
                r"NLST -lLa", r"1\d\d .*", r"226 .*",
                r"NOOP", r"200 .*",
                r"STAT", r"211-.*", r"211 .*",
                r"QUIT", r"221 .*", r"Closing control connection",
            ])
            commands_answered(c, history)
            for lines in s.screens:
                c.assertNotIn(srv.password, "\n".join(lines))
            s.leave()


def _add_cases():
    # Named logins only against pyftpdlib's in-process user: the vsftpd of the tests offers
    # anonymous sessions alone, so that it needs no account of the system.
    scenarios = [("anonymous", k) for k, _ in harness.ftp_servers()] + [("named", "pyftpdlib")]
    for what, kind in scenarios:
        for passive in (True, False):
            mode = "passive" if passive else "active"

            def case(self, kind=kind, passive=passive, what=what):
                getattr(self, what)(kind, passive)
            name = "test_%s_%s_%s" % (what, kind, mode)
            case.__name__ = name
            setattr(FtpSession, name, case)


_add_cases()


class PlainPyftpdlib(unittest.TestCase):
    """pyftpdlib takes the argument of NLST as a path, so the default listing command
    (NLST with the ls flags) is refused: the client logs off, as for any refused listing.
    Alt-F (useflags) makes it use LIST, and a login with Ctrl-L then reads the directory."""

    def test_refused_listing_then_useflags_and_a_login(self):
        srv = harness.pyftpdlib_server()
        zelk = install(True)
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port], cwd=os.path.dirname(zelk),
                          rows=ROWS, cols=COLS) as t:
            s = Session(self, t)
            lines = s.wait("Closing control connection")
            self.assertRegex(lines[0], r" Control Connection : ")
            text = "\n".join(l.rstrip() for l in lines)
            self.assertRegex(text, r"NLST -lLa\n550 ")
            s.keys("M-f")
            s.keys("C-l")
            s.wait(" Enter hostname[[:port]path] to login into : ")
            t.send_literal("127.0.0.1:%d/dir one" % srv.port)
            s.keys("Enter")
            lines = s.remote_panel("/dir one")
            self.assertRegex(lines[FIRST], r"^-.*" + BAR + r" inner\.txt\s*$")
            s.keys("Space")
            lines = s.wait(" Control Connection : ", row=0)
            text = "\n".join(l.rstrip() for l in lines)
            self.assertRegex(text, r"\nLIST\n150 [^\n]*\n226 ")
            s.keys("Space")
            s.remote_panel("/dir one")
            s.leave()


if __name__ == "__main__":
    harness.main()
