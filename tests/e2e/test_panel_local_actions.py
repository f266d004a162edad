"""The local panel's rows by their default keys in tmux, without a site (only the upload
needs one; its question is met in test_panel_remote_actions): select and the filters with
the lines' colours and the status line, the six sorts, re-read, entering directories and
going up with the cursor on the directory left, mkdir with the cursor on the new directory
(and a re-read after Esc), deletes of the cursor file and of marked files, the drive chooser,
views of a directory and the upload doing nothing, help, movement and go-root."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from panel_steps import (CTRL_BACKSLASH, DELETE, FILES, Steps, bar_name, fill,  # noqa: E402
                         status)
from test_ftp_session import FIRST, INFO, RULE, STATUS, Session, install  # noqa: E402


class LocalPanelActions(unittest.TestCase):
    def test_every_row_without_a_site(self):
        local = os.path.join(harness.tempdir("zelk-local-"), "here")
        fill(local)
        zelk = install(True, {"default-download-path": local})
        info = "/" + local.lstrip("/")
        with harness.Tmux([zelk], cwd=local) as t, harness.Checks(self) as c:
            s = Session(self, t)
            p = Steps(c, s, ["..", "sub", "zdir"], local)
            t.close_chooser()
            s.wait(" Control Connection : ", row=0)
            s.keys("Tab")
            lines = s.wait(info, row=INFO)
            c.assertEqual(lines[1], RULE)
            c.assertRegex(lines[STATUS], status(0))
            c.assertEqual(s.names(lines), p.by_name)
            c.assertRegex(lines[FIRST + p.by_name.index("a.txt")],
                          r"^       300 \u2502  3 Mar 1995 \u2502 12:00 \u2502 a\.txt\s*$")
            s.wait_cursor(FIRST)

            # --- movement
            for key, name in (("Down", "sub"), ("End", "noext"), ("Up", "c.txt"),
                              ("Home", ".."), ("PageDown", "noext"), ("PageUp", "..")):
                s.keys(key)
                s.wait_cursor(p.row(name))

            p.marks()
            p.sorts()

            p.reread()

            # --- the drive chooser: the one drive, and the list read again
            p.make_file("b2.dat")
            s.keys("F2")
            lines = s.wait("Choose drive")
            c.assertTrue(any(line.strip("\u2502 ") == "C" for line in lines), "\n".join(lines))
            s.keys("Enter")
            s.wait("Choose drive", absent=True)
            s.wait(bar_name("b2.dat"))
            c.assertEqual(s.screen()[INFO].rstrip(), info)
            os.remove(os.path.join(local, "b2.dat"))
            s.keys("C-r")
            p.wait_names(p.by_name, "b2.dat gone")

            # --- directories: in, up, with the cursor on the directory left
            p.put_cursor("sub")
            s.keys("Enter")
            lines = s.wait(info + "/sub", row=INFO)
            s.wait_cursor(FIRST)
            c.assertEqual(s.names(lines), ["..", "inner.txt"])
            s.keys("C-PPage")
            s.wait(info + " ", row=INFO)
            s.wait_cursor(p.row("sub"))
            s.keys("C-NPage")
            s.wait(info + "/sub", row=INFO)
            s.keys("Enter")  # on ".."
            s.wait(info + " ", row=INFO)
            s.wait_cursor(p.row("sub"))
            p.put_cursor("a.txt")
            p.quiet(lambda: s.keys("Enter"), "Enter on a file")
            p.quiet(lambda: s.keys("C-NPage"), "Ctrl-PgDn on a file")

            # --- views of a directory and the upload without a site do nothing
            p.put_cursor("sub")
            for key in ("F3", "M-F3", "S-F5"):
                p.quiet(lambda key=key: s.keys(key), key)

            # --- mkdir: the cursor on the new directory; Esc and a path make none
            s.keys("F7")
            s.wait(" Enter name of the directory to be created : ")
            t.send_literal("made dir")
            s.keys("Enter")
            s.wait(bar_name("made dir"))
            c.assertTrue(os.path.isdir(os.path.join(local, "made dir")))
            s.wait_cursor(p.row("made dir"))
            p.make_file("late.dat")
            for typed, end in (("not made", "Escape"), ("sub/deeper", "Enter")):
                p.put_cursor("c.txt")
                s.keys("F7")
                s.wait(" Enter name of the directory to be created : ")
                t.send_literal(typed)
                s.keys(end)
                s.wait(bar_name("late.dat"))  # read again
                s.wait_cursor(FIRST)
                c.assertFalse(os.path.exists(os.path.join(local, typed)), typed)
            os.remove(os.path.join(local, "late.dat"))
            os.rmdir(os.path.join(local, "made dir"))
            s.keys("C-r")
            p.wait_names(p.by_name, "late.dat and made dir gone")

            # --- delete: No, a directory (asked, then nothing), the cursor file, marked files
            p.put_cursor("c.txt")
            p.asked_for_nothing("F8", DELETE, "n", "No to F8")
            p.put_cursor("sub")
            p.asked_for_nothing("F8", DELETE, "y", "F8 on a directory")
            c.assertTrue(os.path.isdir(os.path.join(local, "sub")))
            p.put_cursor("c.txt")
            p.question("F8", DELETE, "y")
            s.wait(bar_name("c.txt"), absent=True)
            c.assertFalse(os.path.exists(os.path.join(local, "c.txt")))
            for name in ("a.txt", "noext"):
                p.put_cursor(name)
                s.keys("IC")
            s.wait("Marked     2 file(s)", row=STATUS)
            p.put_cursor("b.zip")
            p.question("F8", DELETE, "y")
            s.wait("Marked     0 file(s)", row=STATUS)
            c.assertEqual(s.names(), ["..", "sub", "zdir", "b.zip"])
            for name in FILES:
                c.assertEqual(os.path.exists(os.path.join(local, name)), name == "b.zip", name)

            # --- help
            s.keys("F1")
            s.wait(" This is local directory.")
            s.wait(" Shift-F5   - upload file under cursor or marked files (if any)")
            s.keys("Escape")
            s.wait(" This is local directory.", absent=True)
            c.assertEqual(s.screen()[INFO].rstrip(), info)

            # --- go-root, and go-up there stays in the root
            t.send_bytes(CTRL_BACKSLASH)
            lines = s.wait("/ ", row=INFO)
            c.assertEqual(lines[INFO].rstrip(), "/")
            s.wait_cursor(FIRST)
            c.assertNotIn("..", s.names(lines))
            c.assertIn("etc", s.names(lines))
            s.keys("C-PPage")
            c.assertTrue(t.no_bell_from(lambda: None))
            c.assertEqual(s.screen()[INFO].rstrip(), "/")

            s.keys("Tab")
            s.wait(" ZELK 0.70  Press Shift+F1 for general information", row=INFO)
            s.leave()


if __name__ == "__main__":
    harness.main()
