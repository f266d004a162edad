"""The FTP dialogue against the servers people run and against misbehaving ones, with the
real client in tmux: every kind of stall of a server (no greeting, a reply that never
comes, PASV never answered, a silent data connection, a listing that stops half-way) is
ended by Esc within a second and, with the bound shortened through ZELK_SERVER_WAIT_MS, by
the bound; the client then runs on unconnected and F10 works. Stock pyftpdlib, which knows
no ls flags, lists out of the box; a data connection reset in the middle of a listing keeps
the session and what arrived. (Big directories: test_big_listings.py.)"""

import contextlib
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import scripted_ftp  # noqa: E402
from test_ftp_session import ANON_PASSWORD, FIRST, INFO, LAST, ROWS, STATUS, Session, install  # noqa: E402,E501

NOT_CONNECTED = " ZELK 0.70  Press Shift+F1 for general information"
ESC_NOTICE = "Esc: stopped waiting for the server"

# Each stall, and a line the control-connection view shows once the client waits in it.
STALLS = [
    ("greeting", "Connected to port"),
    ("reply", "SYST"),
    ("pasv", "PASV"),
    ("silent-data", "150 Opening data connection"),
    ("half-listing", "150 Opening data connection"),
]


def start_scripted(test, **kwargs):
    srv = scripted_ftp.ScriptedFtp(user="anonymous", password=ANON_PASSWORD, **kwargs)
    srv.start()
    test.addCleanup(srv.stop)
    return srv


@contextlib.contextmanager
def zelk_at(test, site, passive=True, env=None):
    """zelk started in tmux on the site address (host:port/dir); (Session, Tmux)."""
    zelk = install(passive)
    with harness.Tmux([zelk, site], cwd=os.path.dirname(zelk), rows=ROWS, env=env) as t:
        t.stty_before
        yield Session(test, t), t


def first_seen(t, text, timeout):
    """Seconds until text first shows anywhere on the screen (polled every 10 ms), or None."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if text in "\n".join(t.capture()):
            return time.monotonic() - start
        time.sleep(0.01)
    return None


class Stalls(unittest.TestCase):
    def run_stall(self, where, marker, env=None):
        srv = start_scripted(self, stall_at=where)
        with zelk_at(self, "127.0.0.1:%d" % srv.port, env=env) as (s, t):
            s.wait(marker, timeout=15)
            yield s, t
            # Unconnected, and everything works as ever.
            self.assertFalse(t.exited())
            s.keys("Space")
            lines = s.wait(NOT_CONNECTED, row=INFO)
            self.assertRegex(lines[STATUS], r"^ Total +0 file\(s\)")
            s.leave()

    def test_esc_ends_every_stall_within_a_second(self):
        for where, marker in STALLS:
            with self.subTest(stall=where):
                for s, t in self.run_stall(where, marker):
                    time.sleep(0.3)  # well inside the wait
                    s.keys("Escape")
                    took = first_seen(t, ESC_NOTICE, 5)
                    self.assertIsNotNone(took, "no notice; screen:\n" + t.screen())
                    self.assertLess(took, 1.0)

    def test_the_bound_ends_every_stall(self):
        # The 120 s bound, shortened to 1.5 s for the test.
        for where, marker in STALLS:
            with self.subTest(stall=where):
                env = {"ZELK_SERVER_WAIT_MS": "1500"}
                for s, t in self.run_stall(where, marker, env):
                    took = first_seen(t, "Nothing from the server for 2 s while", 6)
                    self.assertIsNotNone(took, "no notice; screen:\n" + t.screen())


class Listings(unittest.TestCase):
    def test_stock_pyftpdlib_lists_out_of_the_box(self):
        # pyftpdlib takes the ls flags of NLST for a path and refuses them: one plain LIST
        # follows in the same read.
        srv = harness.pyftpdlib_server()
        for passive in (True, False):
            with self.subTest(passive=passive):
                with zelk_at(self, "127.0.0.1:%d" % srv.port, passive) as (s, t):
                    lines = s.remote_panel("/")
                    text = "\n".join(lines[FIRST:LAST + 1])
                    self.assertIn("dir one", text)
                    self.assertIn("readme.txt", text)
                    history = s.history()
                    i = history.index("NLST -lLa")
                    self.assertTrue(history[i + 1].startswith("550 "), history[i:i + 3])
                    self.assertIn("LIST", history[i + 1:])
                    s.keys("Space")
                    s.remote_panel("/")
                    s.leave()

    def test_a_refusal_as_pure_ftpd_gives_it_is_followed_by_list(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                srv = start_scripted(self, refuse_flags=True)
                with zelk_at(self, "127.0.0.1:%d" % srv.port, passive) as (s, t):
                    lines = s.remote_panel("/")
                    self.assertTrue(lines[FIRST].rstrip().endswith("pub"), lines[FIRST])
                    self.assertTrue(lines[FIRST + 1].rstrip().endswith("readme.txt"))
                    verbs = [c.split(" ")[0] for c in srv.commands]
                    setup = "PASV" if passive else "PORT"
                    self.assertEqual(verbs[-4:], [setup, "NLST", setup, "LIST"], srv.commands)
                    self.assertIn("NLST -lLa", srv.commands)
                    s.leave()

    def test_the_popup_of_a_slow_listing_is_seen_over_the_panel(self):
        # Popups go out with the next push, not at once: one drawn before a long wait must
        # still reach the screen soon, with nothing typed. A refresh from the remote panel of
        # a directory that comes at 4 KB/s (about three seconds).
        srv = harness.pyftpdlib_server(ls_options=True, max_rate=4096)
        slow = os.path.join(srv.anon_dir, "slow")
        os.mkdir(slow)
        for i in range(200):
            with open(os.path.join(slow, "file-%03d.txt" % i), "w") as f:
                f.write("x")
        with zelk_at(self, "127.0.0.1:%d/slow" % srv.port) as (s, t):
            lines = s.wait(" 127.0.0.1:/slow", row=INFO, timeout=30)
            s.keys("C-r")
            took = first_seen(t, "Getting directory listing", 2)
            self.assertIsNotNone(took, "no popup; screen:\n" + t.screen())
            self.assertLess(took, 0.5)
            lines = s.wait("Getting directory listing", absent=True, timeout=30)
            self.assertRegex(lines[STATUS], r"^ Total +200 file\(s\)")
            s.leave()

    def test_a_reset_in_the_middle_of_a_listing_keeps_the_session(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                srv = start_scripted(self, reset_at="listing")
                with zelk_at(self, "127.0.0.1:%d" % srv.port, passive) as (s, t):
                    lines = s.remote_panel("/")
                    self.assertTrue(lines[FIRST].rstrip().endswith("half.txt"), lines[FIRST])
                    self.assertRegex(lines[STATUS], r"^ Total +1 file\(s\)")
                    history = s.history()
                    self.assertIn("The data connection broke: the directory listing is "
                                  "incomplete", history)
                    # Still connected: a refresh asks the server again.
                    s.keys("Space")
                    s.remote_panel("/")
                    s.keys("C-r")
                    s.remote_panel("/")
                    s.leave()


if __name__ == "__main__":
    harness.main()
