"""zelk started with a site on the command line, as a user meets it in a terminal: the login
bell (counted in the bytes zelk writes to the terminal) and the local directory that
default-download-path chooses; the password prompt masking every length from the first
character on; and change-transfer-mode (Ctrl-T) while connected, there and back, with the
status line's [ASC]/[BIN] and the listing that follows still read in binary."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ROWS, COLS = 25, 80
TALL = 60  # rows enough for the whole history of a short session
STATUS, INFO, TALL_INFO = 0, ROWS - 1, TALL - 1
FIELD_ROW, FIELD_COL = TALL - 5, 6  # where the prompt's field starts on the tall screen
EMPTY = "\u00b7"  # the prompt's empty cells
LOGIN_BELL = 4  # the login bell's four falling tones, a terminal bell each
ANON_PASSWORD = "anon@example.org"


def local_info(directory):
    """The local panel's info line: '/' and the directory below the root."""
    return "/" + directory.strip("/")


class StartUp(unittest.TestCase):
    def test_login_bell_and_download_path(self):
        srv = harness.pyftpdlib_server(ls_options=True)
        start_dir = harness.tempdir("zelk-start-")
        downloads = os.path.join(harness.tempdir(), "down loads")
        os.mkdir(downloads)
        missing = os.path.join(downloads, "no such directory")
        refused = harness.pyftpdlib_server()
        refused.stop()  # nothing listens on its port any more
        # (what, login bell, site, default-download-path, bells, local directory shown)
        cases = [
            ("bell and a download path", "yes", srv, downloads, LOGIN_BELL, downloads),
            ("no bell, a missing download path", "no", srv, missing, 0, start_dir),
            ("bell, no download path", "yes", srv, "", LOGIN_BELL, start_dir),
            ("bell, the login failing", "yes", refused, downloads, 0, downloads),
        ]
        for what, bell, site, path, bells, shown in cases:
            with self.subTest(what):
                zelk = harness.install_zelk({
                    "anonymous-password": ANON_PASSWORD, "login-bell": bell,
                    "default-download-path": path, "use-PASV-mode": "1",
                })
                with harness.Tmux([zelk, "127.0.0.1:%d" % site.port], cwd=start_dir,
                                  rows=ROWS, cols=COLS, record=True) as t:
                    if site is srv:
                        t.wait_for(" 127.0.0.1:/", row=INFO, timeout=15)
                    else:
                        t.wait_for("Failed to connect to port", timeout=15)
                    t.send_keys("Tab")
                    lines = t.wait_for(" Total ", row=STATUS)
                    self.assertEqual(lines[INFO].strip(), local_info(shown), what)
                    t.exit_zelk()
                    self.assertEqual(harness.bells_in(t.output()), bells, what)


class Connected(unittest.TestCase):
    def test_masked_password_then_transfer_mode_there_and_back(self):
        password = "Qz7Jx9Kv2Hm4Wp"
        srv = harness.pyftpdlib_server(password=password, ls_options=True)
        zelk = harness.install_zelk({"anonymous-password": ANON_PASSWORD, "login-bell": "no",
                                     "use-PASV-mode": "1"})
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port, srv.user],
                          cwd=os.path.dirname(zelk), rows=TALL, cols=COLS) as t, \
                harness.Checks(self) as c:
            t.wait_for(" Enter your password : ")
            # One character after the other, from the first: stars only, as many as typed.
            for n in range(1, len(password) + 1):
                t.send_literal(password[n - 1])
                lines = t.wait_for("*" * n + EMPTY, row=FIELD_ROW)
                c.assertEqual(lines[FIELD_ROW][FIELD_COL:FIELD_COL + n + 1], "*" * n + EMPTY)
                shown = "\n".join(lines)
                for ch in set(password):
                    c.assertNotIn(ch, shown.replace(" Enter your password : ", ""),
                                  "a character of the password shows after %d typed" % n)
            t.send_keys("Enter")
            lines = t.wait_for(" 127.0.0.1:/", row=TALL_INFO)
            c.assertIn("[BIN]", lines[STATUS])

            # Ctrl-T there and back, twice; the status line follows at once.
            for want in ("[ASC]", "[BIN]", "[ASC]"):
                t.send_keys("C-t")
                t.wait_for(want, row=STATUS)
            # A listing with ASCII wanted is read in binary all the same.
            t.send_keys("C-r")
            t.wait_for("Getting directory listing", absent=True)
            lines = t.wait_for("[ASC]", row=STATUS)
            c.assertRegex(lines[STATUS], r"^ Total +0 file\(s\)")
            t.send_keys("C-t")
            t.wait_for("[BIN]", row=STATUS)
            # The history, all of it on the tall screen: one TYPE I at the login, no TYPE A,
            # two listings.
            t.send_keys("Space")
            lines = t.wait_for("init() done......", row=2)
            count = int(re.search(r"Control Connection : (\d+) lines", lines[0]).group(1))
            c.assertLessEqual(count, TALL - 2, "the history does not fit the screen")
            history = [l.rstrip() for l in lines[2:2 + count]]
            c.assertEqual(history.count("TYPE I"), 1, "\n".join(history))
            c.assertNotIn("TYPE A", history)
            c.assertEqual(len([h for h in history if h.startswith("NLST")]), 2,
                          "\n".join(history))
            c.assertNotIn(password, "\n".join(history))
            t.send_keys("Space")
            t.wait_for(" 127.0.0.1:/", row=TALL_INFO)
            t.exit_zelk()


if __name__ == "__main__":
    harness.main()
