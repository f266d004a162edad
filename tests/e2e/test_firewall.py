"""A login through a firewall host: the scripted server plays the firewall and checks that
the firewall account's USER and PASS, then SITE with the site's name, then the site's USER
and PASS arrive in that order. The firewall prompts come at the first firewalled login of
a run only: after a logoff, a login with Ctrl-L goes through without them."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import scripted_ftp  # noqa: E402
from test_ftp_session import ANON_PASSWORD, INFO, Session, install  # noqa: E402

SITE = "ftp.example.org"
FW_USER, FW_PASSWORD = "fw-account", "fw-secret-4417"


class Firewall(unittest.TestCase):
    def run_client(self, passive):
        srv = scripted_ftp.ScriptedFtp(user="anonymous", password=ANON_PASSWORD,
                                       firewall=(FW_USER, FW_PASSWORD), site_host=SITE)
        srv.start()
        self.addCleanup(srv.stop)
        zelk = install(passive, {"firewalling": "1", "proxy-server": "127.0.0.1",
                                 "proxy-login": FW_USER})
        with harness.Tmux([zelk, "%s:%d" % (SITE, srv.port)], cwd=os.path.dirname(zelk)) as t:
            s = Session(self, t)
            # The user id comes prefilled with proxy-login; Enter takes it.
            lines = s.wait(" Enter your FIREWALL userid: ")
            self.assertIn(FW_USER, lines[t.rows - 5])
            s.keys("Enter")
            s.wait(" Enter your FIREWALL password: ")
            t.send_literal(FW_PASSWORD)
            s.wait("*" * len(FW_PASSWORD))
            s.keys("Enter")
            lines = s.remote_panel("/", host=SITE)
            self.assertRegex("\n".join(lines), r"readme\.txt")

            s.keys("C-k")
            s.wait("Logoff from %s ?" % SITE)
            s.keys("y")
            s.wait(" ZELK 0.70", row=INFO)
            second = len(s.screens)
            s.keys("C-l")
            s.wait(" Enter hostname[[:port]path] to login into : ")
            t.send_literal("%s:%d/pub" % (SITE, srv.port))
            s.keys("Enter")
            lines = s.remote_panel("/pub", host=SITE)
            self.assertRegex("\n".join(lines), r"inner\.txt")
            for lines in s.screens[second:]:
                self.assertNotIn("FIREWALL", "\n".join(lines))

            history = s.history()
            self.assertEqual(history.count("PASS *"), 4, "\n".join(history))
            s.leave()
            for lines in s.screens:
                text = "\n".join(lines)
                self.assertNotIn(FW_PASSWORD, text)
                self.assertNotIn(ANON_PASSWORD, text)

        srv.stop()
        self.assertEqual(srv.errors, [])
        login = ["USER " + FW_USER, "PASS " + FW_PASSWORD, "SITE " + SITE,
                 "USER anonymous", "PASS " + ANON_PASSWORD]
        commands = srv.commands
        starts = [i for i, c in enumerate(commands) if c == "USER " + FW_USER]
        self.assertEqual(len(starts), 2, commands)
        for i in starts:
            self.assertEqual(commands[i:i + 5], login, commands)
        # The second login changes to the directory it was given.
        self.assertIn("CWD /pub", commands[starts[1]:])
        self.assertEqual(commands[starts[1] - 1], "QUIT")

    def test_passive(self):
        self.run_client(True)

    def test_active(self):
        self.run_client(False)


if __name__ == "__main__":
    harness.main()
