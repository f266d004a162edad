"""Transfers with the real client in tmux, driven by their keys, against pyftpdlib and vsftpd
(passive and active) and a scripted server: downloads in both types (sha256 equal to the
server's, the listing's time on the file, the transfer log), the status screen with Space,
S and Q, the resume questions (Continue after a killed server, Rename), uploads, a remote
delete, the internal and the external views; a server that refuses REST, a server that
stalls in the middle of a file, and a 5 GiB sparse file by its sizes."""

import hashlib
import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import scripted_ftp  # noqa: E402
from test_ftp_session import ANON_PASSWORD, FIRST, INFO, LAST, ROWS, Session, install  # noqa: E402

GIB5 = 5 << 30
MIB = 1 << 20
FULL, SHADE = "\u2588", "\u2591"
LOG_LINE = r"\d\d/\d\d/\d\d \d\d:\d\d +%d \( *\d+ B/s\) %s 127\.0\.0\.1:%s"


def sha256(path, start=0):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        f.seek(start)
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def text_file(lines):
    return "".join("line %d of the text file, with some words on it\n" % i
                   for i in range(lines)).encode()


class Run(Session):
    """One zelk in tmux, with the keys a transfer takes."""

    def __init__(self, test, t, dl):
        super().__init__(test, t)
        self.dl = dl

    def goto(self, name):
        """Puts the cursor of the panel shown on the entry of that name."""
        lines = self.wait(name)
        rows = [r for r in range(FIRST, LAST + 1) if re.search(r"(^| )%s\s*$" % re.escape(name),
                                                               lines[r])]
        self.test.assertEqual(len(rows), 1, "one row of %r:\n%s" % (name, "\n".join(lines)))
        self.keys("Home")
        self.wait_cursor(FIRST)
        for _ in range(rows[0] - FIRST):
            self.keys("Down")
        self.wait_cursor(rows[0])

    def panel(self, path, timeout=15):
        """Waits for the remote panel of path."""
        return self.wait(" 127.0.0.1:%s" % path, row=INFO, timeout=timeout)

    def download(self, name):
        self.goto(name)
        self.keys("F5")
        self.wait("Transfer file(s) FROM remote ?")
        self.keys("y")

    def wait_status(self, pattern, timeout=15):
        """Waits for the panel's status line to match pattern."""
        return harness.wait_until(lambda: re.search(pattern, self.t.capture()[0]), timeout,
                                  what="status line %r; screen:\n%s" % (pattern, self.t.screen()))

    def status_screen(self):
        return self.wait(" Total transfer statistics", row=6)

    def local_size(self, name):
        try:
            return os.path.getsize(os.path.join(self.dl, name))
        except OSError:
            return -1


def start_zelk(test, port, directory, passive, dl, extra=None):
    settings = {"transfer-pause": "no", "transfer-bell": "no", "default-download-path": dl,
                "log-transfers": "yes", "log-transfers-name": "zelk.fls"}
    settings.update(extra or {})
    zelk = install(passive, settings)
    t = harness.Tmux([zelk, "127.0.0.1:%d%s" % (port, directory)], cwd=os.path.dirname(zelk),
                     rows=ROWS, env={"TZ": "UTC"})
    t.start()
    test.addCleanup(t.stop)
    return Run(test, t, dl), os.path.join(os.path.dirname(zelk), "zelk.fls")


def t_rows(s):
    return s.t.capture()


def log_lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except OSError:
        return []


def viewer_script(d):
    """A text viewer that records the name it got and what the file held."""
    script = os.path.join(d, "viewer.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s' \"$1\" > '%s/name'\ncat -- \"$1\" > '%s/seen'\n"
                % (d, d))
    os.chmod(script, 0o700)
    return script


def descendants(pid):
    """The processes below pid (vsftpd's sessions leave its process group)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def kill_server(srv):
    """Ends the server at once, with every session process it started."""
    for pid in [srv.proc.pid] + descendants(srv.proc.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    srv.proc.wait(timeout=5)


SERVERS = [("pyftpdlib", True), ("pyftpdlib", False), ("vsftpd", True), ("vsftpd", False)]


def server(kind, **kw):
    if kind == "pyftpdlib":
        return harness.pyftpdlib_server(ls_options=True, **kw)
    return harness.vsftpd_server(**kw)


def incoming(srv):
    """The anonymous area the tests may write to, as a local path (its remote path is
    /incoming)."""
    d = os.path.join(srv.anon_dir, "incoming")
    os.makedirs(d, exist_ok=True)
    return d


def put(srv, name, data, mode=0o644):
    path = os.path.join(incoming(srv), name)
    write(path, data)
    os.chmod(path, mode)
    return path


class Transfers(unittest.TestCase):

    def test_downloads_uploads_deletes_and_views(self):
        for kind, passive in SERVERS:
            with self.subTest(server=kind, passive=passive):
                self.everyday(kind, passive)

    def everyday(self, kind, passive):
        srv = server(kind, writable=True)
        blob = put(srv, "blob.bin", os.urandom(3 * MIB + 12345))
        notes = put(srv, "notes.txt", text_file(3000))
        dl = harness.tempdir("zelk-dl-")
        tools = harness.tempdir("zelk-tools-")
        up = os.path.join(dl, "up.bin")
        write(up, os.urandom(2 * MIB + 7))
        s, log = start_zelk(self, srv.port, "/incoming", passive, dl,
                            {"text-viewer": viewer_script(tools)})
        with harness.Checks(self) as c:
            s.remote_panel("/incoming")

            # The internal view: the file's lines, then the marker line; Esc leaves it.
            s.goto("notes.txt")
            s.keys("F3")
            lines = s.wait("notes.txt", row=0)
            c.assertEqual(lines[1].rstrip(), "line 0 of the text file, with some words on it")
            s.keys("End")
            lines = s.wait(" =========== END OF FILE =========== ")
            c.assertIn("line 2999 of the text file", "\n".join(lines))
            s.keys("Escape")
            s.remote_panel("/incoming")

            # The external view: an ASCII copy of its own, shown and then removed.
            s.keys("M-F3")
            harness.wait_until(lambda: os.path.exists(os.path.join(tools, "seen")), 15,
                               what="the external viewer")
            s.remote_panel("/incoming")
            with open(os.path.join(tools, "seen"), "rb") as f:
                c.assertEqual(f.read(), open(notes, "rb").read())
            c.assertFalse(os.path.exists(os.path.join(dl, "notes.txt")))

            # Binary download of the cursor file: every byte, the listing's minute.
            s.download("blob.bin")
            s.remote_panel("/incoming")
            harness.wait_until(lambda: s.local_size("blob.bin") == os.path.getsize(blob), 30,
                               what="blob.bin downloaded")
            c.assertEqual(sha256(os.path.join(dl, "blob.bin")), sha256(blob))
            c.assertEqual(int(os.stat(os.path.join(dl, "blob.bin")).st_mtime),
                          int(os.stat(blob).st_mtime) // 60 * 60)

            # ASCII download of a text (Ctrl-T switches the type): the server's bytes.
            s.keys("C-t")
            s.wait("[ASC]", row=0)
            s.download("notes.txt")
            s.remote_panel("/incoming")
            harness.wait_until(lambda: s.local_size("notes.txt") == os.path.getsize(notes), 30,
                               what="notes.txt downloaded")
            c.assertEqual(sha256(os.path.join(dl, "notes.txt")), sha256(notes))
            s.keys("C-t")
            s.wait("[BIN]", row=0)

            # Rename: the old local file moves aside, the download takes the name.
            mine = os.urandom(1000)
            write(os.path.join(dl, "blob.bin"), mine)
            s.download("blob.bin")
            lines = s.wait("It is SMALLER than remote file.")
            c.assertIn(" (Local file: 1000 bytes, remote file: %d bytes) " % os.path.getsize(blob),
                       "\n".join(lines))
            s.keys("Right", "Right", "Enter")
            s.wait(" Please rename local file : ")
            s.t.send_literal("blob.old")
            s.keys("Enter")
            s.remote_panel("/incoming")
            harness.wait_until(lambda: s.local_size("blob.bin") == os.path.getsize(blob), 30,
                               what="blob.bin downloaded again")
            with open(os.path.join(dl, "blob.old"), "rb") as f:
                c.assertEqual(f.read(), mine)
            c.assertEqual(sha256(os.path.join(dl, "blob.bin")), sha256(blob))

            # Upload from the local panel (Shift-F5): the server holds every byte.
            s.keys("Tab")
            s.wait("/" + dl.lstrip("/"), row=INFO)
            s.goto("up.bin")
            s.keys("S-F5")
            s.wait("Transfer file(s) TO remote ?")
            s.keys("y")
            stored = os.path.join(incoming(srv), "up.bin")
            harness.wait_until(lambda: os.path.exists(stored) and
                               os.path.getsize(stored) == os.path.getsize(up), 30,
                               what="up.bin stored")
            s.wait("/" + dl.lstrip("/"), row=INFO)
            c.assertEqual(sha256(stored), sha256(up))

            # The remote delete (F8) of the uploaded file; the panel is read again.
            s.keys("Tab")
            s.remote_panel("/incoming")
            s.keys("C-r")
            s.goto("up.bin")
            s.keys("F8")
            s.wait("Delete file(s) ?")
            s.keys("y")
            s.wait("up.bin", absent=True)
            harness.wait_until(lambda: not os.path.exists(stored), 10, what="up.bin deleted")

            history = s.history()
            text = "\n".join(history)
            c.assertEqual(text.count("Transfer done; average speed is "), 4, text)
            c.assertIn("TYPE A", history)
            logged = log_lines(log)
            c.assertEqual(len(logged), 5, logged)
            expected = [(os.path.getsize(notes), "-", "/incoming/notes.txt"),
                        (os.path.getsize(blob), "-", "/incoming/blob.bin"),
                        (os.path.getsize(notes), "-", "/incoming/notes.txt"),
                        (os.path.getsize(blob), "-", "/incoming/blob.bin"),
                        (os.path.getsize(up), r"\+", "/incoming/up.bin")]
            for line, (size, sign, path) in zip(logged, expected):
                c.assertRegex(line, "^" + LOG_LINE % (size, sign, re.escape(path)) + "$")
            s.leave()

    def test_status_screen_skip_and_abort(self):
        for kind, passive in SERVERS:
            with self.subTest(server=kind, passive=passive):
                self.watched(kind, passive)

    def watched(self, kind, passive):
        srv = server(kind, max_rate=256 * 1024)
        for name in ("a.bin", "c.bin"):
            put(srv, name, os.urandom(100 * 1024))
        for name in ("b.bin", "z.bin"):
            put(srv, name, os.urandom(4 * MIB))
        dl = harness.tempdir("zelk-dl-")
        s, log = start_zelk(self, srv.port, "/incoming", passive, dl)
        with harness.Checks(self) as c:
            s.remote_panel("/incoming")
            s.download("z.bin")
            lines = s.status_screen()
            c.assertEqual(lines[0], "\u2500" * 80)
            c.assertRegex(lines[2].rstrip(), r"^ +1 Files to transfer {10}Transfer mode is BINARY$")
            c.assertEqual(lines[13].rstrip(), " Current file is  z.bin")
            c.assertRegex(lines[15], r"^ +4,194,304 bytes to transfer")
            c.assertEqual(lines[22].rstrip(), " Press Q to abort transfer, S to skip current file")
            harness.wait_until(lambda: s.local_size("z.bin") > 0, 15, what="bytes arriving")
            # Space: the control-connection view; Space again: the status screen.
            s.keys("Space")
            s.wait(" Control Connection : ", row=0)
            s.keys("Space")
            lines = s.status_screen()
            c.assertIn(FULL, lines[18])
            # S skips: the file is aborted on the server and not logged.
            s.keys("s")
            s.remote_panel("/incoming")
            c.assertLess(s.local_size("z.bin"), 4 * MIB)
            c.assertEqual(log_lines(log), [])

            # Q during the second of three marked files: that one is aborted and its mark
            # cleared, the third is not tried and keeps its mark.
            s.goto("a.bin")
            s.keys("IC", "IC", "IC")  # each marks its file and moves down
            s.wait_status(r"Marked +3 file\(s\)")
            s.keys("F5")
            s.wait("Transfer file(s) FROM remote ?")
            s.keys("y")
            lines = s.wait(" Current file is  b.bin", row=13)
            c.assertRegex(lines[2], r"^ +3 Files to transfer")
            c.assertRegex(lines[3], r"^ +1 Files transferred")
            harness.wait_until(lambda: s.local_size("b.bin") > 0, 15, what="b.bin arriving")
            s.keys("q")
            s.remote_panel("/incoming")
            s.wait_status(r"Marked +1 file\(s\)")
            c.assertEqual(s.local_size("a.bin"), 100 * 1024)
            c.assertLess(s.local_size("b.bin"), 4 * MIB)
            c.assertEqual(s.local_size("c.bin"), -1)
            logged = log_lines(log)
            c.assertEqual(len(logged), 1, logged)
            c.assertRegex(logged[0] if logged else "", LOG_LINE % (100 * 1024, "-",
                                                                  "/incoming/a.bin"))
            # The next batch (the file still marked) starts afresh and goes through.
            s.keys("F5")
            s.wait("Transfer file(s) FROM remote ?")
            s.keys("y")
            s.wait_status(r"Marked +0 file\(s\)")
            harness.wait_until(lambda: s.local_size("c.bin") == 100 * 1024, 15, what="c.bin")
            c.assertEqual(len(log_lines(log)), 2)
            history = s.history()
            c.assertEqual(history.count("ABOR"), 2, "\n".join(history))
            # The dialogue is in step: NOOP (Alt-N) gets its own reply, at the end of the
            # control-connection view.
            s.keys("End", "M-n")
            harness.wait_until(lambda: re.search(r"\nNOOP\n200 ", "\n".join(
                l.rstrip() for l in t_rows(s)[-8:])), 10, what="NOOP and its reply")
            s.leave()

    def test_continue_after_a_killed_server(self):
        for kind, passive in SERVERS:
            with self.subTest(server=kind, passive=passive):
                self.killed(kind, passive)

    def killed(self, kind, passive):
        srv = server(kind, max_rate=512 * 1024)
        data = os.urandom(6 * MIB)
        remote = put(srv, "cut.bin", data)
        dl = harness.tempdir("zelk-dl-")
        s, log = start_zelk(self, srv.port, "/incoming", passive, dl)
        with harness.Checks(self) as c:
            s.remote_panel("/incoming")
            s.download("cut.bin")
            s.status_screen()
            harness.wait_until(lambda: s.local_size("cut.bin") > MIB, 20, what="a part")
            kill_server(srv)
            # The client runs on unconnected, and takes nothing cut short for a file.
            s.wait("Press Shift+F1 for general information", row=INFO, timeout=20)
            c.assertEqual(log_lines(log), [])
            got = s.local_size("cut.bin")
            c.assertLess(got, len(data))
            with open(os.path.join(dl, "cut.bin"), "rb") as f:
                c.assertEqual(f.read(), data[:got])
            s.leave()

        srv = server(kind, root=srv.root)
        s, log = start_zelk(self, srv.port, "/incoming", passive, dl)
        with harness.Checks(self) as c:
            s.remote_panel("/incoming")
            s.download("cut.bin")
            lines = s.wait("It is SMALLER than remote file.")
            c.assertIn(" (Local file: %d bytes, remote file: %d bytes) " % (got, len(data)),
                       "\n".join(lines))
            s.keys("Enter")  # Continue
            s.remote_panel("/incoming")
            harness.wait_until(lambda: s.local_size("cut.bin") == len(data), 30,
                               what="cut.bin continued")
            c.assertEqual(sha256(os.path.join(dl, "cut.bin")), sha256(remote))
            history = s.history()
            c.assertIn("REST %d" % got, history)
            s.leave()

    def test_a_scripted_server_refusing_rest_and_stalling(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                self.scripted(passive)

    def scripted(self, passive):
        body = os.urandom(300 * 1024)
        tree = {"/": {"data.bin": body, "stall.bin": body, "stall2.bin": body}}
        srv = scripted_ftp.ScriptedFtp(user="anonymous", password=ANON_PASSWORD, tree=tree,
                                       refuse_rest=True, stall_after=64 * 1024)
        srv.start()
        self.addCleanup(srv.stop)
        dl = harness.tempdir("zelk-dl-")
        write(os.path.join(dl, "data.bin"), b"old content " * 1000)
        s, log = start_zelk(self, srv.port, "", passive, dl)
        with harness.Checks(self) as c:
            s.remote_panel("/")
            # A server that stalls in the middle of a file: S ends the transfer.
            s.download("stall.bin")
            s.status_screen()
            harness.wait_until(lambda: s.local_size("stall.bin") == 64 * 1024, 15,
                               what="the part before the stall")
            s.keys("s")
            s.panel("/", timeout=5)
            # ... and Q too.
            s.download("stall2.bin")
            s.status_screen()
            s.keys("q")
            s.panel("/", timeout=5)
            c.assertEqual(log_lines(log), [])
            c.assertEqual(srv.commands.count("ABOR"), 2, srv.commands)

            # REST refused: the file starts from 0 and holds the server's bytes only.
            srv.stall_after = None
            s.download("data.bin")
            s.wait("It is SMALLER than remote file.")
            s.keys("Enter")  # Continue
            s.remote_panel("/")
            harness.wait_until(lambda: s.local_size("data.bin") == len(body), 20,
                               what="data.bin")
            with open(os.path.join(dl, "data.bin"), "rb") as f:
                c.assertEqual(f.read(), body)
            c.assertIn("REST 12000", srv.commands)
            c.assertEqual(len(log_lines(log)), 1)
            # F10 ends the client as ever.
            s.leave()

    def test_a_five_gibibyte_file(self):
        for kind, passive in SERVERS:
            with self.subTest(server=kind, passive=passive):
                self.huge(kind, passive)

    def huge(self, kind, passive):
        srv = server(kind, max_rate=512 * 1024)
        remote = os.path.join(incoming(srv), "huge.img")
        tail = os.urandom(MIB)
        with open(remote, "wb") as f:  # sparse but for its last megabyte
            f.seek(GIB5 - MIB)
            f.write(tail)
        os.chmod(remote, 0o644)
        dl = harness.tempdir("zelk-dl-")
        local = os.path.join(dl, "huge.img")
        s, log = start_zelk(self, srv.port, "/incoming", passive, dl)
        with harness.Checks(self) as c:
            s.remote_panel("/incoming")
            # The first bytes, then S; the rest of the copy is made sparse up to the last MiB.
            s.download("huge.img")
            lines = s.status_screen()
            harness.wait_until(lambda: s.local_size("huge.img") > 0, 15, what="bytes")
            s.keys("s")
            s.remote_panel("/incoming")
            os.truncate(local, GIB5 - MIB)

            s.download("huge.img")
            lines = s.wait("It is SMALLER than remote file.")
            c.assertIn(" (Local file: %d bytes, remote file: %d bytes) " % (GIB5 - MIB, GIB5),
                       "\n".join(lines))
            s.keys("Enter")  # Continue
            lines = s.wait(" Current file is  huge.img", row=13)
            # Sizes past the separators' room keep the field's width, without them.
            c.assertEqual(lines[8][:30], "  5368709120 bytes to transfer")
            c.assertEqual(lines[15][:30], "  5368709120 bytes to transfer")
            # The resume offset counts as done: both bars at 69 of 70 cells or more.
            c.assertGreaterEqual(lines[11].count(FULL), 69, lines[11])
            c.assertGreaterEqual(lines[18].count(FULL), 69, lines[18])
            s.panel("/incoming", timeout=30)
            c.assertEqual(os.path.getsize(local), GIB5)
            c.assertEqual(sha256(local, GIB5 - MIB), hashlib.sha256(tail).hexdigest())
            logged = log_lines(log)
            c.assertEqual(len(logged), 1, logged)
            c.assertRegex(logged[0] if logged else "",
                          "^" + LOG_LINE % (GIB5, "-", "/incoming/huge.img") + "$")
            c.assertIn("REST %d" % (GIB5 - MIB), s.history())
            s.leave()


if __name__ == "__main__":
    harness.main()
