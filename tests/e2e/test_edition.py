"""The language edition as its user meets it, in tmux (UTF-8): the bookmark window, a message
box with a long text, the exit question, help topic 0 and the version box of zelk, its
transfer status screen after a download from pyftpdlib, the wrong-key-name lines of zelk-opt and the banner of keyprobe, each held against the golden
screen of the edition the build made (tests/fixtures/editions/<edition>/). Cyrillic,
accented Latin and Chinese must show as characters, the frames as line drawing, and a text
from a file (the bookmark lines) as the code page shows it.

ZELK_UPDATE_GOLDEN=1 writes the goldens from what the programs show instead (look at them
before committing)."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EDITION = os.environ.get("ZELK_EDITION", "en")
GOLDEN = harness.source_path("tests", "fixtures", "editions", EDITION)
UPDATE = os.environ.get("ZELK_UPDATE_GOLDEN") == "1"
ROWS, COLS = 25, 80
RULE = "\u2500" * COLS

# The first bookmark is long, so that asking to delete it makes a wide box.
MARKS = (
    "someone 127.0.0.1 : /srv/projects/archive/2024/release-notes\n"
    "* 127.0.0.1 : /pub\n"
    "tester ftp.example.org : /incoming\n"
)


def trimmed(lines):
    out = [l.rstrip() for l in lines]
    while out and out[-1] == "":
        out.pop()
    return out


def changed(t, before):
    """The screen once it differs from before and stands still."""
    harness.wait_until(lambda: t.capture() != before, 10, what="the screen to change")
    lines = t.capture()
    text = next((l.strip() for l in reversed(lines) if l.strip() and l not in before), "")
    return t.wait_for(text)


def paused(t):
    """A check for the status screen (a rule on top) with the pause line over its bottom rule,
    drawn whole: it holds once two looks in a row see that same screen."""
    seen = [None]

    def check():
        lines = t.capture()
        before, seen[0] = seen[0], lines
        whole = lines[0] == RULE and lines[-1].strip() not in ("", RULE)
        return lines if whole and lines == before else None

    return check


def steady(line):
    """The line with its times and speed as a quick transfer shows them: a slow machine may
    take a second over the file, and nothing else may differ then."""
    return re.sub(r"\b\d+(?::\d\d)+\b|\b[\d,]+(?= \S+/\S)",
                  lambda m: ("0:00" if ":" in m.group() else "0").rjust(len(m.group())), line)


class Edition(unittest.TestCase):
    def golden(self, name, lines):
        """Compares the lines with the edition's golden of that name (or writes it)."""
        path = os.path.join(GOLDEN, name + ".txt")
        text = "\n".join(lines) + "\n"
        if UPDATE:
            os.makedirs(GOLDEN, exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return
        with open(path, encoding="utf-8") as f:
            want = f.read()
        self.assertEqual(text, want, "%s of the %s edition differs:\n%s" % (name, EDITION, text))

    def install(self, settings=None):
        d = harness.tempdir("zelk-edition-")
        for prog in ("zelk", "zelk-opt"):
            shutil.copy2(harness.build_path(prog), os.path.join(d, prog))
        # The build tree's zelk.ini is the edition's sample.
        with open(harness.build_path("zelk.ini"), encoding="utf-8") as f:
            text = f.read()
        settings = dict(settings or {}, **{"anonymous-password": "someone@example.org"})
        for key, value in settings.items():
            text, n = re.subn(r"(?m)^%s\s*=.*$" % re.escape(key), "%s = %s" % (key, value), text)
            self.assertEqual(n, 1, key)
        with open(os.path.join(d, "zelk.ini"), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(d, "zelk.mrk"), "w") as f:
            f.write(MARKS)
        return d

    def test_zelk_screens(self):
        d = self.install()
        with harness.Tmux([os.path.join(d, "zelk")], cwd=d, rows=ROWS, cols=COLS) as t:
            # Started without a host: the bookmark window.
            window = t.wait_for("/incoming")
            self.golden("bookmark_window", trimmed(window))
            t.send_keys("DC")  # Del: asks whether to delete the long one
            self.golden("long_message_box", trimmed(changed(t, window)))
            t.send_keys("n")
            harness.wait_until(lambda: t.capture() == window, 10, what="the question gone")
            t.send_keys("Escape")  # unconnected, in the control-connection view
            t.wait_for("/incoming", absent=True)
            before = t.capture()
            t.send_keys("F10")
            self.golden("exit_question", trimmed(changed(t, before)))
            t.send_keys("n")
            harness.wait_until(lambda: t.capture() == before, 10, what="the question gone")
            t.send_keys("S-F1")
            self.golden("help_topic_0", trimmed(changed(t, before)))
            t.send_keys("Escape")
            harness.wait_until(lambda: t.capture() == before, 10, what="the help gone")
            t.send_keys("C-v")
            self.golden("version_box", trimmed(changed(t, before)))
            t.send_keys("Enter")
            harness.wait_until(lambda: t.capture() == before, 10, what="the box gone")
            t.send_keys("F10")
            harness.wait_until(lambda: t.capture() != before, 10, what="the exit question")
            t.send_keys("y")  # the key of Yes in every edition
            self.assertEqual(t.wait_exit(), 0)

    def test_status_screen_after_a_download(self):
        srv = harness.pyftpdlib_server()
        os.makedirs(os.path.join(srv.anon_dir, "incoming"), exist_ok=True)
        with open(os.path.join(srv.anon_dir, "incoming", "notes.bin"), "wb") as f:
            f.write(bytes(range(256)) * 48 + b"end")  # 12,291 bytes
        dl = harness.tempdir("zelk-edition-dl-")
        d = self.install({"default-download-path": dl, "transfer-pause": "yes",
                          "transfer-bell": "no", "login-bell": "no", "use-PASV-mode": "1"})
        with harness.Tmux([os.path.join(d, "zelk"), "127.0.0.1:%d/incoming" % srv.port], cwd=d,
                          rows=ROWS, cols=COLS) as t:
            panel = t.wait_for("notes.bin")
            t.send_keys("F5")
            changed(t, panel)
            t.send_keys("y")  # the key of Yes in every edition
            # The file went through: the screen stays, with the pause line on its last row,
            # until a key.
            lines = harness.wait_until(paused(t), 15,
                                       what="the pause line under the status screen")
            harness.wait_until(lambda: os.path.exists(os.path.join(dl, "notes.bin")), 10,
                               what="the downloaded file")
            self.assertEqual(os.path.getsize(os.path.join(dl, "notes.bin")), 12291)
            self.golden("status_screen", trimmed(steady(l) for l in lines))
            t.send_keys("Enter")
            t.wait_for("notes.bin")
            t.send_keys("F10")
            harness.wait_until(lambda: t.capture() != lines, 10, what="the exit question")
            t.send_keys("y")
            self.assertEqual(t.wait_exit(), 0)

    def test_zelk_opt_wrong_key_names(self):
        d = harness.tempdir("zelk-edition-opt-")
        r = subprocess.run([harness.build_path("zelk-opt"),
                            harness.source_path("tests", "fixtures", "ini", "keys_wrong.ini"),
                            os.path.join(d, "zelk.bin")],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stdout)
        # Every line is UTF-8 for the terminal, whatever the edition's code page.
        self.golden("zelk_opt_wrong_keys", r.stdout.decode("utf-8").split("\n"))

    def test_keyprobe_banner(self):
        with harness.Tmux([harness.build_path("keyprobe")], rows=ROWS, cols=COLS) as t:
            harness.wait_until(lambda: len(trimmed(t.capture())) >= 10 and t.asleep(), 10,
                               what="the banner")
            t.send_literal("q")
            harness.wait_until(lambda: len(trimmed(t.capture())) >= 11, 10, what="the line of q")
            t.send_keys("Escape")
            self.assertEqual(t.wait_exit(), 0)
            self.golden("keyprobe_banner", trimmed(t.capture()))


if __name__ == "__main__":
    unittest.main()
