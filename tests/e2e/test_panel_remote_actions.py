"""The remote panel's rows by their default keys in tmux, against pyftpdlib (a named login
that may write) and vsftpd (anonymous and read-only, so that it refuses the writes), each in
passive and in active mode: select and the filters with the lines' colours and the status
line, the six sorts, re-read, the directory changes, mkdir (re-read even after Esc), deletes
of the cursor file and of marked files, the questions of the transfers, views and deletes of
a directory doing nothing, help, the dialogue in the history; after a logoff every row does
nothing and rings no bell, while the sorts, the switches and help still work."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from panel_steps import (CTRL_BACKSLASH, CTRL_NUMMINUS, CTRL_NUMPLUS, DIRS, FILES,  # noqa: E402
                         DELETE, Steps, bar_name, fill, status)
from test_ftp_session import (FIRST, INFO, RULE, STATUS, Session,  # noqa: E402
                              commands_answered, in_order, install)


class RemotePanelActions(unittest.TestCase):
    servers = {}

    def server(self, kind):
        if kind not in self.servers:
            if kind == "pyftpdlib":
                self.servers[kind] = harness.pyftpdlib_server(ls_options=True)
            else:
                self.servers[kind] = harness.vsftpd_server()
        return self.servers[kind]

    def scenario(self, kind, passive):
        srv = self.server(kind)
        writable = kind == "pyftpdlib"  # a named login; vsftpd's anonymous one reads only
        work = os.path.join(srv.user_dir if writable else srv.anon_dir, "work")
        fill(work, world_readable=not writable)
        local = harness.tempdir("zelk-local-")
        zelk = install(passive, {"default-download-path": local, "transfer-bell": "no",
                                 "transfer-pause": "no"})
        argv = [zelk, "127.0.0.1:%d/work" % srv.port] + ([srv.user] if writable else [])
        dots = [] if writable else [".."]  # vsftpd lists "..", pyftpdlib does not
        dirs = dots + DIRS
        by_name = dirs + sorted(FILES)
        with harness.Tmux(argv, cwd=local) as t, harness.Checks(self) as c:
            s = Session(self, t)

            p = Steps(c, s, dirs, work)
            put_cursor, quiet = p.put_cursor, p.quiet

            if writable:
                s.wait(" Enter your password : ")
                t.send_literal(srv.password)
                s.keys("Enter")
            lines = s.remote_panel("/work")
            c.assertRegex(lines[STATUS], status(0))
            c.assertEqual(s.names(lines), by_name)

            p.marks()
            p.sorts()

            p.reread()

            # --- directories
            put_cursor("sub")
            s.keys("Enter")
            lines = s.remote_panel("/work/sub")
            c.assertIn("inner.txt", s.names(lines))
            s.keys("C-PPage")
            s.remote_panel("/work")
            put_cursor("sub")
            s.keys("C-NPage")
            s.remote_panel("/work/sub")
            t.send_bytes(CTRL_BACKSLASH)
            lines = s.remote_panel("/")
            put_cursor("work")
            s.keys("Enter")
            s.remote_panel("/work")
            p.wait_names(by_name, "back in /work")
            put_cursor("a.txt")
            quiet(lambda: s.keys("Enter"), "Enter on a file")
            quiet(lambda: s.keys("C-NPage"), "Ctrl-PgDn on a file")

            # --- views and the download question on a directory, the upload question
            put_cursor("sub")
            quiet(lambda: s.keys("F3"), "F3 on a directory")
            quiet(lambda: s.keys("M-F3"), "Alt-F3 on a directory")
            p.asked_for_nothing("F5", "    Transfer file(s) FROM remote ?    ", "n", "No to F5")
            s.keys("Tab")
            s.wait("/" + local.lstrip("/"), row=INFO)
            p.asked_for_nothing("S-F5", "    Transfer file(s) TO remote ?    ", "Escape",
                                "Esc to Shift-F5")
            s.keys("Tab")
            s.remote_panel("/work")

            # --- mkdir: MKD, then the directory read again, also after Esc
            s.keys("F7")
            s.wait(" Enter name of the directory to be created : ")
            t.send_literal("made dir")
            s.keys("Enter")
            s.wait(" Enter name of the directory to be created : ", absent=True)
            if writable:
                s.wait(bar_name("made dir"))
                c.assertTrue(os.path.isdir(os.path.join(work, "made dir")))
            p.make_file("late.dat")
            s.keys("F7")
            s.wait(" Enter name of the directory to be created : ")
            t.send_literal("not made")
            s.keys("Escape")
            lines = s.wait(bar_name("late.dat"))
            c.assertNotIn("not made", s.names(lines))
            c.assertEqual(s.names(lines).count("made dir"), 1 if writable else 0)
            os.remove(os.path.join(work, "late.dat"))
            s.keys("C-r")
            s.wait(bar_name("late.dat"), absent=True)

            # --- delete: No, a directory (asked, then nothing), the cursor file, marked files
            put_cursor("c.txt")
            p.asked_for_nothing("F8", DELETE, "n", "No to F8")
            put_cursor("sub")
            p.asked_for_nothing("F8", DELETE, "y", "F8 on a directory")
            put_cursor("c.txt")
            p.question("F8", DELETE, "y")
            if writable:
                s.wait(bar_name("c.txt"), absent=True)
            s.wait_cursor(FIRST)  # read again
            c.assertEqual(os.path.exists(os.path.join(work, "c.txt")), not writable)
            put_cursor("a.txt")
            s.keys("IC")
            put_cursor("noext")
            s.keys("IC")
            s.wait("Marked     2 file(s)", row=STATUS)
            put_cursor("b.zip")
            p.question("F8", DELETE, "y")
            s.wait("Marked     0 file(s)", row=STATUS)
            s.wait_cursor(FIRST)
            left = s.names()
            for name in ("a.txt", "noext"):
                c.assertEqual(name in left, not writable, name)
                c.assertEqual(os.path.exists(os.path.join(work, name)), not writable, name)
            c.assertIn("b.zip", left)

            # --- help
            s.keys("F1")
            s.wait(" This is remote directory. If you're not connected, you see just a black")
            s.keys("Escape")
            # The info row stays in view under the help window: wait for the window to go.
            s.wait("Help - Esc to exit", absent=True)
            s.remote_panel("/work")
            c.assertEqual(s.screen()[1], RULE)

            history = s.history()
            s.keys("Space")
            s.remote_panel("/work")
            listing = [r"PWD", r'257 "/work".*', r"PASV" if passive else r"PORT .*", r".*",
                       r"NLST -lLa", r"1\d\d .*", r"226 .*"]
            refused = r"5\d\d .*"
            in_order(c, history, [
                r"MKD made dir", r"257 .*" if writable else refused,
            ] + listing + [
                r"DELE c\.txt", r"250 .*" if writable else refused,
            ] + listing + [
                r"DELE a\.txt", r"250 .*" if writable else refused,
                r"DELE noext", r"250 .*" if writable else refused,
            ] + listing)
            for line in history:
                c.assertNotRegex(line, r"^(DELE sub|MKD not made|RETR|STOR|CWD a\.txt)")
            commands_answered(c, history)

            # --- without a site: the rows do nothing and ring no bell
            s.keys("C-k")
            s.wait("Logoff from 127.0.0.1 ?")
            s.keys("y")
            s.wait(" ZELK 0.70  Press Shift+F1 for general information", row=INFO)
            for keys in (["F5"], ["F8"], ["F7"], ["F3"], ["M-F3"], ["IC"], ["+"], ["-"],
                         ["C-r"], ["Enter"], ["C-NPage"], ["C-PPage"], ["Down"], ["End"]):
                quiet(lambda keys=keys: s.keys(*keys), "%s without a site" % keys)
            quiet(lambda: t.send_bytes(CTRL_NUMPLUS + CTRL_NUMMINUS + CTRL_BACKSLASH),
                  "Ctrl-Num+, Ctrl-Num- and Ctrl-\\ without a site")
            quiet(lambda: s.keys("C-F6", "C-F8", "C-F3"), "the sorts without a site")
            s.keys("F1")
            s.wait(" This is remote directory.")
            s.keys("Escape")
            s.wait(" This is remote directory.", absent=True)
            s.keys("Tab")
            s.wait("/" + local.lstrip("/"), row=INFO)
            s.keys("Tab")
            s.wait(" ZELK 0.70  Press Shift+F1 for general information", row=INFO)
            s.keys("Space")
            s.wait(" Control Connection : ", row=0)
            s.leave()


def _add_cases():
    for kind, _ in harness.ftp_servers():
        for passive in (True, False):
            def case(self, kind=kind, passive=passive):
                self.scenario(kind, passive)
            case.__name__ = "test_%s_%s" % (kind, "passive" if passive else "active")
            setattr(RemotePanelActions, case.__name__, case)


_add_cases()

if __name__ == "__main__":
    harness.main()
