"""keyprobe in a real terminal: the banner, the line of each key, the end on Esc, and the
terminal given back as it was found. Also: the end of input (terminal gone, stdin at end)
ends the program instead of spinning."""

import os
import select
import signal
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BANNER_ROWS = 10  # blank, title, blank, rule, four lines of instructions, blank, heading


def expected(name):
    with open(harness.source_path("tests", "fixtures", "keys", name), encoding="utf-8") as f:
        return f.read().rstrip("\n").split("\n")


def read_until(fd, marker, timeout=10):
    """Reads from fd until marker has come (or the time is up, or the other end closed)."""
    out = b""
    deadline = time.monotonic() + timeout
    while marker not in out and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.2)[0]:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
    return out


def screen_lines(t):
    lines = [l.rstrip() for l in t.capture()]
    while lines and lines[-1] == "":
        lines.pop()
    return lines


# xterm's save and restore of the DEC private modes that keyprobe changes.
SAVE_MODES = b"\x1b[?1;7;12;25;66;1036s"
RESTORE_MODES = b"\x1b[?1;7;12;25;66;1036r"

class KeyprobeInTmux(unittest.TestCase):
    def run_keys(self, keys, args=()):
        """Starts keyprobe, sends each key once its predecessor's line is on the screen,
        Esc last; returns the screen and checks the exit status and the terminal mode."""
        with harness.Tmux([harness.build_path("keyprobe")] + list(args), rows=25, cols=80) as t:
            t.wait_for("Code :         :", row=BANNER_ROWS - 1)
            for n, key in enumerate(keys + [("key", "Escape")]):
                kind, value = key
                if kind == "key":
                    t.send_keys(value)
                else:
                    t.send_literal(value)
                # One line per key: wait until the cursor has moved past it.
                harness.wait_until(
                    lambda: len(screen_lines(t)) >= BANNER_ROWS + n + 1, 10,
                    what="line of key %r" % (value,))
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.stty_after(), t.stty_before)
            return screen_lines(t)

    def test_banner_and_keys(self):
        keys = [("key", k) for k in
                ["F1", "S-F1", "C-F5", "C-Left", "M-z", "M-1", "a", "Enter", "BSpace", "C-c",
                 "Tab", "BTab", "F12"]]
        self.assertEqual(self.run_keys(keys, args=["ignored", "--arguments"]),
                         expected("keyprobe.expected"))

    def test_more_keys(self):
        keys = [("key", k) for k in
                ["Home", "End", "DC", "Up", "KP5", "KP+", "M-BSpace", "M-Enter", "Z", "5"]]
        # Typed text: e-acute is CP437 0x82; alpha is CP437 0xE0, a character (code 256)
        # that must not swallow the b after it.
        keys += [("text", "\u00e9"), ("text", "\u03b1"), ("text", "b")]
        self.assertEqual(self.run_keys(keys), expected("keyprobe-more.expected"))


class KeyprobeWithoutATerminal(unittest.TestCase):
    def test_input_at_end(self):
        r = subprocess.run([harness.build_path("keyprobe")], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"Hit Esc to exit", r.stdout)
        self.assertTrue(r.stdout.endswith(b"Code :         :\n"), r.stdout[-40:])

    def test_keys_from_a_pipe(self):
        r = subprocess.run([harness.build_path("keyprobe")], input=b"a\x1b[A\x1b",
                           capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.endswith(
            b"  97 :         : a\n"
            b" 328 : 256+ 72 : [up] \n"
            b"  27 :         : [esc] [ctrl-lrbracket] [ctrl-lcbracket] \n"), r.stdout[-120:])
        self.assertNotIn(b"\x1b", r.stdout, "no terminal modes are sent into a pipe")

    def test_key_modes_switched_on_and_off(self):
        master, slave = os.openpty()
        before = termios.tcgetattr(slave)
        p = subprocess.Popen([harness.build_path("keyprobe")], stdin=slave, stdout=slave,
                             stderr=slave, start_new_session=True)
        out = read_until(master, b"Code :         :\r\n")
        during = termios.tcgetattr(slave)
        os.write(master, b"a\x1b")
        self.assertEqual(p.wait(timeout=10), 0)
        out += read_until(master, RESTORE_MODES)
        after = termios.tcgetattr(slave)
        os.close(master)
        os.close(slave)
        # The modes it changes saved first (XTSAVE) and put back last (XTRESTORE), after the
        # resets that stand where a terminal cannot save them.
        on = SAVE_MODES + b"\x1b[?1h\x1b=\x1b[?1036h\x1b[>4;1m"
        off = b"\x1b[?1l\x1b>\x1b[?1036l\x1b[>4m" + RESTORE_MODES
        self.assertTrue(out.startswith(on), out[:40])
        self.assertTrue(out.endswith(b"[esc] [ctrl-lrbracket] [ctrl-lcbracket] \r\n" + off),
                        out[-80:])
        lflag = during[3]
        self.assertEqual(lflag & (termios.ECHO | termios.ICANON | termios.ISIG), 0)
        self.assertEqual(during[0] & (termios.ICRNL | termios.IXON), 0)
        self.assertTrue(during[1] & termios.OPOST, "output processing stays on")
        self.assertEqual(after, before)

    def test_signals_give_the_terminal_back(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                master, slave = os.openpty()
                before = termios.tcgetattr(slave)
                p = subprocess.Popen([harness.build_path("keyprobe")], stdin=slave,
                                     stdout=slave, stderr=slave, start_new_session=True)
                read_until(master, b"Code :         :\r\n")
                p.send_signal(sig)
                self.assertEqual(p.wait(timeout=10), -sig)
                out = read_until(master, RESTORE_MODES, timeout=2)
                after = termios.tcgetattr(slave)
                os.close(master)
                os.close(slave)
                self.assertTrue(out.endswith(b"\x1b[?1l\x1b>\x1b[?1036l\x1b[>4m" + RESTORE_MODES),
                                out[-40:])
                self.assertEqual(after, before)

    def test_terminal_gone(self):
        master, slave = os.openpty()
        p = subprocess.Popen([harness.build_path("keyprobe")], stdin=slave, stdout=slave,
                             stderr=slave, start_new_session=True)
        os.close(slave)
        self.assertIn(b"Code :", read_until(master, b"Code :"))
        os.close(master)  # the terminal goes away
        try:
            status = p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            self.fail("keyprobe kept running after its terminal was gone")
        self.assertEqual(status, 1)


if __name__ == "__main__":
    harness.main()
