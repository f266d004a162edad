"""The client in odd situations of a real terminal: Ctrl-D repairing a screen another program
garbled, the terminal given back on a stop and taken again on a continue, a terminal that
cannot place the cursor, odd terminal types and sizes."""

import concurrent.futures
import fcntl
import os
import re
import select
import shlex
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_client_view import ini_with_colours, install  # noqa: E402


class Repaint(unittest.TestCase):
    def test_ctrl_d_repairs_a_screen_another_program_garbled(self):
        zelk = install(ini_with_colours())
        with harness.Tmux([zelk], rows=25, cols=80) as t:
            t.stty_before
            t.close_chooser()
            t.wait_for("init() done......", row=2)
            t.send_keys("Tab")  # the local panel
            good = t.wait_for("Marked", row=0)
            # Another program writes over the screen through the same terminal.
            with open(harness.pane_flag(t, "pane_tty"), "w") as tty:
                tty.write("\x1b[5;10HGARBLED BY SOMEONE ELSE\x1b[12;1H\x1b[2K\x1b[20;30Hxxxx")
            t.wait_for("GARBLED")
            t.send_keys("C-d")
            self.assertEqual(t.wait_for("GARBLED", absent=True), good)
            t.send_keys("F10")
            t.wait_for("Exit ZELK ?")
            t.send_keys("y")
            self.assertEqual(t.wait_exit(), 0)


class StopAndContinue(unittest.TestCase):
    def test_a_stop_gives_the_shell_its_terminal_and_a_continue_takes_it_again(self):
        zelk = install(ini_with_colours())
        pidfile = os.path.join(harness.tempdir(), "pid")
        # An interactive shell with job control, as a user has it: the stop goes to the shell.
        with harness.Tmux(["bash", "--norc", "--noprofile", "-i"], rows=25, cols=80,
                          env={"PS1": "shell$ "}) as t:
            t.wait_for("shell$")
            shell_mode = subprocess.run(["stty", "-g", "-F", harness.pane_flag(t, "pane_tty")],
                                        capture_output=True, text=True).stdout.strip()
            t.send_literal("sh -c 'echo $$ > %s; exec \"$0\"' %s" % (pidfile, shlex.quote(zelk)))
            t.send_keys("Enter")
            t.close_chooser()
            t.wait_for("init() done......", row=2)
            self.assertEqual(harness.pane_flag(t, "alternate_on"), "1")
            with open(pidfile) as f:  # written before the client started
                pid = f.read().strip()
            os.kill(int(pid), signal.SIGTSTP)
            lines = t.wait_for("Stopped")
            self.assertEqual(harness.pane_flag(t, "alternate_on"), "0")
            self.assertEqual(harness.pane_flag(t, "cursor_flag"), "1")
            self.assertEqual(harness.pane_flag(t, "keypad_cursor_flag"), "0")
            self.assertNotIn("Control Connection", "\n".join(lines))
            mode = subprocess.run(["stty", "-g", "-F", harness.pane_flag(t, "pane_tty")],
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(mode, shell_mode)
            t.send_literal("fg")
            t.send_keys("Enter")
            lines = t.wait_for("init() done......", row=2)
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            self.assertEqual(harness.pane_flag(t, "alternate_on"), "1")
            self.assertEqual(harness.pane_flag(t, "keypad_cursor_flag"), "1")
            # A stop no handler sees (SIGSTOP): the shell writes over the screen meanwhile and
            # may set its own mode; the continue takes the terminal again and sends it whole.
            os.kill(int(pid), signal.SIGSTOP)
            t.wait_for("Stopped")
            t.send_literal("fg")
            t.send_keys("Enter")
            lines = t.wait_for("Stopped", absent=True)
            self.assertEqual(lines[0].rstrip(), " Control Connection : 1 lines")
            self.assertNotIn("shell$", "\n".join(lines))
            # Keys work again: the exit box, and the shell gets its terminal back.
            t.send_keys("F10")
            t.wait_for("Exit ZELK ?")
            t.send_keys("y")
            t.wait_for("shell$", row=None)
            harness.wait_until(lambda: harness.pane_flag(t, "alternate_on") == "0", 5,
                               what="normal screen")
            mode = subprocess.run(["stty", "-g", "-F", harness.pane_flag(t, "pane_tty")],
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(mode, shell_mode)


def run_on_pty(argv, env, rows=25, cols=80, keys=b"", quiet=0.5, limit=10.0):
    """Runs argv on a pty of rows x cols; returns (exit status, every byte it wrote)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    data = b""
    deadline = time.monotonic() + limit
    sent = False
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], quiet)
            if not ready:
                if proc.poll() is not None:
                    break
                if keys and not sent:
                    os.write(master, keys)
                    sent = True
                    continue
                if sent or not keys:
                    break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        try:
            status = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
    finally:
        os.close(master)
    return status, data


class OddTerminals(unittest.TestCase):
    def env(self, term, home):
        e = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
             "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        if term is not None:
            e["TERM"] = term
        return e

    def test_a_terminal_that_cannot_place_the_cursor_gets_one_line(self):
        zelk = install(ini_with_colours())
        status, out = run_on_pty([zelk], self.env("dumb", harness.tempdir()))
        self.assertEqual(status, 1)
        text = out.decode("utf-8", "replace")
        self.assertIn('\nThe terminal type "dumb" cannot place the cursor, so the full-screen '
                      "display cannot start.\r", text)
        # Nothing but plain lines: no escape sequence at all, no key modes switched on.
        self.assertNotIn(b"\x1b", out)
        self.assertEqual(text.count("cannot place the cursor"), 1)
        # keyprobe and zelk-opt work on it in plain lines.
        status, out = run_on_pty([harness.build_path("keyprobe")],
                                 self.env("dumb", harness.tempdir()), keys=b"a\x1b")
        self.assertEqual(status, 0)
        self.assertNotIn(b"\x1b", out)
        self.assertIn(b"  97 :", out)
        self.assertIn(b"  27 :", out)

    def test_narrow_terminals_cut_what_does_not_fit(self):
        zelk = install(ini_with_colours())
        # 12x4: the exit box whole, its question without the blanks, its buttons inside.
        with harness.Tmux([zelk], rows=4, cols=12) as t:
            t.close_chooser("No bookmar")
            t.wait_for("Control", row=0)
            t.send_keys("F10")
            lines = t.wait_for("Exit ZELK", row=1)
            self.assertEqual(lines, ["┌──────────┐", "│Exit ZELK │", "│ Yes  No  │",
                                     "└──────────┘"])
            t.send_keys("y")
            self.assertEqual(t.wait_exit(), 0)
            t.check_given_back()
        # 25 columns: the help title cut at the frame, nothing carried onto the next row.
        with harness.Tmux([zelk], rows=25, cols=25) as t:
            t.close_chooser()
            t.wait_for("Control", row=0)
            t.send_keys("S-F1")
            lines = t.wait_for("Help - Esc", row=1)
            self.assertEqual(lines[1][3:23], "┌───┤ Help - Esc to┐")
            self.assertEqual(lines[2][3], "│")
            self.assertNotIn("exit", lines[2])
            t.send_keys("Escape")
            t.wait_for("Help - Esc", absent=True)
            t.exit_zelk()

    def test_no_terminal_type_or_size_crashes_or_draws_outside(self):
        zelk = install(ini_with_colours())
        types = [None, "", "xterm", "xterm-256color", "tmux-256color", "screen", "linux",
                 "rxvt", "vt100", "vt52", "ansi", "no-such-terminal-type", "../../etc/passwd",
                 "x" * 300, "xterm\x1b[31m\x07"]
        keyprobe = harness.build_path("keyprobe")
        # zelk-opt over wrong key names waits for a key after its report.
        converter = harness.build_path("zelk-opt")
        wrong_keys = harness.source_path("tests", "fixtures", "ini", "keys_wrong.ini")
        cases = [(prog, term, rows, cols) for prog in (zelk, keyprobe, converter)
                 for term in types
                 for rows, cols in ((25, 80), (1, 1), (4, 12), (3, 200), (200, 500))]

        def run(case):
            prog, term, rows, cols = case
            argv, keys = {
                # The chooser's box closed, the local panel and its moves, the remote panel,
                # then F10 and y.
                zelk: ([zelk], b"\r\t\x1bOB\x1b[6~\x1b[5~\t\x1b[21~y"),
                keyprobe: ([keyprobe], b"a\x1b[A\x1b"),
                converter: ([converter, wrong_keys, os.path.join(harness.tempdir(), "zelk.bin")],
                            b"a"),
            }[prog]
            return run_on_pty(argv, self.env(term, harness.tempdir()), rows=rows, cols=cols,
                              keys=keys, quiet=0.3, limit=15)

        # Each run mostly waits for its program to go quiet: several at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(run, cases))
        for (prog, term, rows, cols), (status, out) in zip(cases, results):
            with self.subTest(program=os.path.basename(prog), term=term, size=(rows, cols)):
                self.assertIn(status, (0, 1), "ended by a signal? %d" % status)
                if prog == keyprobe:
                    self.assertEqual(status, 0)
                    self.assertIn(b" 328 : 256+ 72 : [up]", out)
                    continue
                if prog == converter:
                    self.assertEqual(status, 0)
                    self.assertIn(b"f13", out)
                    continue
                if status == 1:
                    self.assertIn(b"cannot place the cursor", out)
                    continue
                # The cursor is never sent past the screen: every absolute position fits.
                for m in re.finditer(rb"\x1b\[(\d+);(\d+)H", out):
                    self.assertLessEqual(int(m.group(1)), rows, m.group(0))
                    self.assertLessEqual(int(m.group(2)), cols, m.group(0))


if __name__ == "__main__":
    harness.main()
