"""Bookmarks as a user meets them: zelk in tmux against pyftpdlib on 127.0.0.1. Started
without a host it shows the bookmark window; Enter on an anonymous bookmark logs in and
lists the directory, a named one asks for the password (masked) and the start directory,
Esc starts unconnected. F4 saves the current place, logoff with save-bookmark-at-logoff
asks and appends, Ctrl-B while connected logs off and logs in to the chosen site; Ins and
Del change the list, which is written back when the user says so. A bookmarks file that
cannot be used (a FIFO, a symbolic link) is told and the client goes on; a file with CR LF
line ends, a line of 100 KB and a NUL loses nothing when rewritten."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_ftp_session import ROWS, COLS, FIRST, INFO, Session, in_order, install  # noqa: E402

TITLE = " Current bookmarks "
POINTER_BG, BACKGROUND_BG = 3, 7  # bookmark-pointer 30, bookmark-background 70 in the sample
DIRECTORY_PROMPT = " Select starting directory (press ENTER to accept) : "
FIELD = ROWS - 5  # the prompt's entry field


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Bookmarks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.srv = harness.pyftpdlib_server(ls_options=True)
        os.makedirs(os.path.join(cls.srv.user_dir, "work"))
        with open(os.path.join(cls.srv.user_dir, "work", "notes.txt"), "w") as f:
            f.write("notes\n")

    def zelk(self, marks, extra=None, argv=()):
        """A tmux session of zelk started with argv in a fresh directory whose zelk.mrk holds
        marks (bytes or text; None: no file; a function: makes the file from its path), and
        that path. zelk logs in to the test server's port by default."""
        settings = {"default-port": str(self.srv.port)}
        settings.update(extra or {})
        zelk = install(True, settings)
        d = os.path.dirname(zelk)
        self.mrk = os.path.join(d, "zelk.mrk")
        if callable(marks):
            marks(self.mrk)
        elif marks is not None:
            with open(self.mrk, "wb") as f:
                f.write(marks.encode() if isinstance(marks, str) else marks)
        return harness.Tmux([zelk] + list(argv), cwd=d, rows=ROWS, cols=COLS)

    def wait_file(self, content):
        harness.wait_until(lambda: read(self.mrk) == content, 10,
                           what="zelk.mrk holding %r (it holds %r)" % (content, read(self.mrk)))

    def background_of_row(self, t, row):
        cells = harness.sgr_cells(t.capture(escapes=True))[row]
        return {c.bg for c in cells[6:COLS - 6]}

    def choose_anonymous(self, s, directory):
        s.keys("Enter")
        lines = s.wait(DIRECTORY_PROMPT)
        self.assertIn(directory, lines[FIELD])
        s.keys("Enter")
        return s.remote_panel(directory)

    def into_dir_one(self, s, t):
        """From the window over "* 127.0.0.1 : /": logs in and changes to "dir one"."""
        s.wait(TITLE, row=2)
        self.choose_anonymous(s, "/")
        s.keys("M-c")
        s.wait(" Change directory on remote to : ")
        t.send_literal("dir one")
        s.keys("Enter")
        s.remote_panel("/dir one")

    def test_an_anonymous_bookmark_logs_in_and_lists_the_directory(self):
        marks = "* 127.0.0.1 : /dir one\n%s 127.0.0.1 : /work\n" % self.srv.user
        with self.zelk(marks) as t:
            s = Session(self, t)
            lines = s.wait(TITLE, row=2)
            self.assertEqual(lines[3][4:6], "\u2502 ")
            self.assertEqual(lines[3][6:].rstrip().rstrip("\u2502").rstrip(),
                             "* 127.0.0.1 : /dir one")
            self.assertIn("%s 127.0.0.1 : /work" % self.srv.user, lines[4])
            self.assertEqual(self.background_of_row(t, 3), {POINTER_BG})
            self.assertEqual(self.background_of_row(t, 4), {BACKGROUND_BG})
            lines = self.choose_anonymous(s, "/dir one")
            self.assertRegex(lines[FIRST], r"inner\.txt")
            s.leave()

    def test_a_named_bookmark_asks_the_password_masked_and_the_start_directory(self):
        password = self.srv.password
        with self.zelk("%s 127.0.0.1 : /work\n" % self.srv.user) as t:
            s = Session(self, t)
            s.wait(TITLE, row=2)
            s.keys("Enter")
            s.wait(" Enter your password : ")
            t.send_literal(password)
            lines = s.wait("*" * len(password), row=FIELD)
            s.keys("Enter")
            lines = s.wait(DIRECTORY_PROMPT)
            self.assertIn("/work", lines[FIELD])
            s.keys("Enter")
            lines = s.remote_panel("/work")
            self.assertRegex(lines[FIRST], r"notes\.txt")
            history = s.history()
            in_order(self, history, [r"USER %s" % self.srv.user, r"PASS \*", r"230 .*"])
            s.leave()
            for screen in s.screens:
                self.assertNotIn(password, "\n".join(screen))

    def test_esc_starts_unconnected(self):
        with self.zelk("* 127.0.0.1 : /dir one\n") as t:
            s = Session(self, t)
            s.wait(TITLE, row=2)
            s.keys("Escape")
            lines = s.wait(TITLE, absent=True)
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            self.assertEqual(lines[2].rstrip(), "init() done......")
            s.leave()

    def test_f4_saves_the_current_place_once(self):
        with self.zelk("* 127.0.0.1 : /\n") as t:
            s = Session(self, t)
            self.into_dir_one(s, t)
            for _ in range(2):
                s.keys("F4")
                lines = s.wait("as a bookmark?")
                self.assertIn("anonymous 127.0.0.1 : /dir one", "\n".join(lines))
                s.keys("y")
                self.wait_file(b"* 127.0.0.1 : /\n* 127.0.0.1 : /dir one\n")
            # The question again: the second save has run, and wrote nothing.
            s.keys("F4")
            s.wait("as a bookmark?")
            self.assertEqual(read(self.mrk), b"* 127.0.0.1 : /\n* 127.0.0.1 : /dir one\n")
            s.keys("n")
            s.wait("as a bookmark?", absent=True)
            s.leave()

    def test_logoff_with_save_bookmark_at_logoff_asks_and_appends(self):
        with self.zelk("* 127.0.0.1 : /\n", {"save-bookmark-at-logoff": "yes"}) as t:
            s = Session(self, t)
            self.into_dir_one(s, t)
            s.keys("C-k")
            s.wait("Logoff from 127.0.0.1 ?")
            s.keys("y")
            lines = s.wait("as a bookmark?")
            self.assertIn("anonymous 127.0.0.1 : /dir one", "\n".join(lines))
            s.keys("y")
            self.wait_file(b"* 127.0.0.1 : /\n* 127.0.0.1 : /dir one\n")
            s.wait("Press Shift+F1 for general information", row=INFO)  # logged off
            s.leave()

    def test_ctrl_b_while_connected_logs_off_and_logs_in_to_the_chosen_site(self):
        marks = "* 127.0.0.1 : /dir one\n%s 127.0.0.1 : /work\n" % self.srv.user
        with self.zelk(marks, argv=["127.0.0.1:%d" % self.srv.port]) as t:
            s = Session(self, t)
            s.remote_panel("/")
            s.keys("C-b")
            s.wait("Logoff from 127.0.0.1 ?")
            s.keys("y")
            s.wait(TITLE, row=2)
            s.keys("Down")
            harness.wait_until(lambda: self.background_of_row(t, 4) == {POINTER_BG}, 10,
                               what="cursor on the second bookmark")
            s.keys("Enter")
            s.wait(" Enter your password : ")
            t.send_literal(self.srv.password)
            s.keys("Enter")
            s.wait(DIRECTORY_PROMPT)
            s.keys("Enter")
            lines = s.remote_panel("/work")
            self.assertRegex(lines[FIRST], r"notes\.txt")
            in_order(self, s.history(), [r"USER anonymous", r"QUIT", r"221 .*",
                                         r"USER %s" % self.srv.user, r"PASS \*"])
            s.leave()

    def test_insert_and_delete_are_written_back_when_the_user_says_so(self):
        with self.zelk("# my sites\n* 127.0.0.1 : /dir one\n") as t:
            s = Session(self, t)
            s.wait(TITLE, row=2)
            s.keys("IC")
            s.wait(" Enter ftp server name or IP address: ")
            t.send_literal(self.srv.user)
            s.keys("Tab")
            t.send_literal("127.0.0.1")
            s.keys("Tab")
            t.send_literal("/work")
            s.keys("Enter")
            lines = s.wait("%s 127.0.0.1 : /work" % self.srv.user, row=3)
            self.assertIn("* 127.0.0.1 : /dir one", lines[4])
            s.keys("Down")
            s.keys("DC")
            lines = s.wait("  Delete bookmark  ")
            self.assertIn("  * 127.0.0.1 : /dir one ?  ", "\n".join(lines))
            s.keys("y")
            s.wait("* 127.0.0.1 : /dir one", absent=True)
            s.keys("Escape")
            s.wait("Save new bookmark list?")
            s.keys("y")
            self.wait_file(("# my sites\n%s 127.0.0.1 : /work\n" % self.srv.user).encode())
            s.wait(" Control Connection : ", row=0)
            s.leave()

    def test_a_file_that_cannot_be_used_is_told_and_the_client_goes_on(self):
        def target_path(mrk):
            return os.path.join(os.path.dirname(mrk), "elsewhere.mrk")

        def link(mrk):
            with open(target_path(mrk), "w") as f:
                f.write("* 127.0.0.1 : /dir one\n")
            os.symlink(target_path(mrk), mrk)

        cases = [("a FIFO", os.mkfifo, "it is not a regular file"),
                 ("a symbolic link", link, "it is a symbolic link")]
        for what, make, reason in cases:
            with self.subTest(what), self.zelk(make) as t:
                s = Session(self, t)
                lines = s.wait(reason)
                self.assertIn("cannot open bookmarks file [", "\n".join(lines))
                s.keys("Enter")
                lines = s.wait(reason, absent=True)
                self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
                s.leave()
        self.assertEqual(read(target_path(self.mrk)), b"* 127.0.0.1 : /dir one\n")

    def test_crlf_a_long_line_and_a_nul_are_kept_through_a_rewrite(self):
        long_line = b"x : " + b"y" * (100 * 1024)
        marks = (b"* 127.0.0.1 : /dir one\r\n" + long_line + b"\r\nbin\x00ary : /\r\n"
                 + b"* 127.0.0.1 : /\r\n")
        with self.zelk(marks) as t:
            s = Session(self, t)
            lines = s.wait(TITLE, row=2)
            self.assertIn("* 127.0.0.1 : /dir one", lines[3])
            self.assertIn("* 127.0.0.1 : /", lines[4])
            self.assertNotIn("yyyy", "\n".join(lines))
            self.assertEqual(lines[5][6:COLS - 6].strip(), "")
            s.keys("DC")
            s.wait("  Delete bookmark  ")
            s.keys("y")
            s.wait("* 127.0.0.1 : /dir one", absent=True)
            s.keys("Escape")
            s.wait("Save new bookmark list?")
            s.keys("y")
            self.wait_file(b"* 127.0.0.1 : /\r\n" + long_line + b"\r\nbin\x00ary : /\r\n")
            s.wait(" Control Connection : ", row=0)
            s.leave()


if __name__ == "__main__":
    harness.main()
