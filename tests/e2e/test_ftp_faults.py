"""Servers that misbehave, against the real client in tmux: a server that drops the control
connection at the greeting, in the middle of a reply, right after the login or during a
listing leaves the client running and unconnected, with a notice in the history; a reply
or a listing line holding terminal control bytes shows them as glyphs and never reaches
the terminal raw."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import scripted_ftp  # noqa: E402
from test_ftp_session import ANON_PASSWORD, FIRST, INFO, ROWS, Session, install  # noqa: E402

# How the console shows the bytes ESC and BEL: their code-page 437 glyphs.
ESC_GLYPH, BEL_GLYPH = "\u2190", "\u2022"
NOT_CONNECTED = " ZELK 0.70  Press Shift+F1 for general information"


def start(test, **kwargs):
    srv = scripted_ftp.ScriptedFtp(user="anonymous", password=ANON_PASSWORD, **kwargs)
    srv.start()
    test.addCleanup(srv.stop)
    return srv


class DroppedConnection(unittest.TestCase):
    def test_drop_points(self):
        cases = [
            # (where the server drops, what the history shows last from the server)
            ("greeting", None),
            ("mid-reply", "220-Welcome"),
            ("after-login", "230 Logged in to the site"),
            ("listing", "150 Opening data connection"),
        ]
        for where, last_reply in cases:
            for passive in (True, False):
                with self.subTest(where=where, passive=passive):
                    self.dropped(where, last_reply, passive)

    def dropped(self, where, last_reply, passive):
        srv = start(self, close_at=where)
        zelk = install(passive)
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port], cwd=os.path.dirname(zelk),
                          rows=ROWS) as t:
            s = Session(self, t)
            lines = s.wait("Connection ", row=None)
            lines = s.wait(" Control Connection : ", row=0)
            text = "\n".join(l.rstrip() for l in lines)
            self.assertRegex(text, r"\nConnection (closed by the server|lost) while reading a "
                                   r"reply")
            if last_reply is not None:
                self.assertIn("\n" + last_reply + "\n", text + "\n")
            # Unconnected: the remote panel shows the version line, the status zeros.
            s.keys("Space")
            lines = s.wait(NOT_CONNECTED, row=INFO)
            self.assertRegex(lines[0], r"^ Total +0 file\(s\)")
            self.assertFalse(t.exited())
            s.leave()


class ControlBytes(unittest.TestCase):
    def test_reply_and_listing_lines_show_glyphs(self):
        evil = "evil\x1b[2J\x07name.txt"
        tree = {"/": {evil: b"12345", "plain.txt": b"1"}}
        srv = start(self, greeting="220 hello \x1b[2J\x07 there", tree=tree)
        zelk = install(True, {"default-sort": "1"})
        with harness.Tmux([zelk, "127.0.0.1:%d" % srv.port], cwd=os.path.dirname(zelk),
                          rows=ROWS) as t:
            s = Session(self, t)
            shown = "evil%s[2J%sname.txt" % (ESC_GLYPH, BEL_GLYPH)
            lines = s.remote_panel("/")
            self.assertTrue(lines[FIRST].rstrip().endswith(shown), lines[FIRST])
            self.assertTrue(lines[FIRST + 1].rstrip().endswith("plain.txt"), lines[FIRST + 1])
            # Raw mode shows the listing line as sent, with the same glyphs.
            s.keys("C-w")
            harness.wait_until(lambda: t.capture()[FIRST].startswith("-rwx"), 10,
                               what="raw lines")
            lines = s.screen()
            self.assertTrue(lines[FIRST].rstrip().endswith(shown), lines[FIRST])
            # A clear-screen that reached the terminal would leave only what was drawn after
            # it: the frame and the info line stand, every row as drawn.
            self.assertEqual(lines[1], "\u2500" * 80)
            self.assertIn(" 127.0.0.1:/", lines[INFO])

            s.keys("Space")
            lines = s.wait(" Control Connection : ", row=0)
            text = "\n".join(lines)
            self.assertIn("220 hello %s[2J%s there" % (ESC_GLYPH, BEL_GLYPH), text)
            self.assertIn("Looking up \"127.0.0.1\"", text)
            s.keys("Space")
            s.remote_panel("/")
            s.leave()


if __name__ == "__main__":
    harness.main()
