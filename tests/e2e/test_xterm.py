"""The terminal given back as found, in a real xterm on a virtual X server with keys pressed
through XTEST: a user's metaSendsEscape (Alt+a sends ESC a) and application cursor keys (Up
sends ESC O A) still hold after keyprobe and after zelk, as they did before."""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_client_view import ini_with_colours, install  # noqa: E402

# Puts the terminal in raw mode, says it is ready, and writes the hex of the bytes of one key
# press (everything that arrives until 0.3 s after the first byte) to its file.
READER = r'''
import os, select, sys, termios, time, tty
path = sys.argv[1]
fd = sys.stdin.fileno()
old = termios.tcgetattr(fd)
tty.setraw(fd)
try:
    open(path + ".ready", "w").close()
    data = b""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.3 if data else 1.0)
        if r:
            data += os.read(fd, 64)
        elif data:
            break
    with open(path + ".tmp", "w") as f:
        f.write(" ".join("%02x" % b for b in data))
    os.rename(path + ".tmp", path)
finally:
    termios.tcsetattr(fd, termios.TCSADRAIN, old)
'''

# The phases inside the xterm; each reader is one key press read back.
SCRIPT = r'''
D="$1"; KEYPROBE="$2"; ZELK="$3"
r() { python3 "$D/reader.py" "$D/$1"; }
r alt_before
printf '\033[?1h'
r up_before
sh -c 'echo $$ > "$0/keyprobe.pid"; exec "$1"' "$D" "$KEYPROBE"
r alt_after_keyprobe
r up_after_keyprobe
sh -c 'echo $$ > "$0/zelk.pid"; exec "$1"' "$D" "$ZELK"
r alt_after_zelk
r up_after_zelk
exec sleep 600
'''

ALT_A = "1b 61"
UP_APPLICATION = "1b 4f 41"


def xdotool(display, *args):
    subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display), check=True,
                   capture_output=True)


class RealXterm(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "xterm", "xdotool"):
            if shutil.which(tool) is None:
                self.fail("%s is not installed (scripts/deps.sh installs it)" % tool)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "800x600x24"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    break
                number += chunk
        self.addCleanup(self.stop, self.xvfb)
        self.assertTrue(number.strip().isdigit(), "Xvfb did not start")
        self.display = ":" + number.decode().strip()

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def press(self, keys):
        xdotool(self.display, "windowfocus", "--sync", self.window)
        xdotool(self.display, "key", "--delay", "60", *keys)

    def read_key(self, work, name, keys):
        path = os.path.join(work, name)
        harness.wait_until(lambda: os.path.exists(path + ".ready"), 20, what=name + " ready")
        self.press(keys)
        harness.wait_until(lambda: os.path.exists(path), 20, what=name)
        with open(path) as f:
            return f.read().strip()

    def wait_raw(self, work, name):
        """The pid of the program the script started, once it reads the keyboard raw."""
        pidfile = os.path.join(work, name + ".pid")

        def written():
            if not os.path.exists(pidfile):
                return None
            with open(pidfile) as f:
                return f.read().strip()

        pid = int(harness.wait_until(written, 20, what=name + " start"))
        tty = os.readlink("/proc/%d/fd/0" % pid)

        def raw():
            r = subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True)
            return r.returncode == 0 and "-icanon" in r.stdout.split()

        harness.wait_until(raw, 20, what=name + " in raw mode")
        return pid

    @staticmethod
    def wait_idle(pid):
        """Until the program has slept (waiting for a key) at three looks in a row."""
        looks = []

        def idle():
            looks.append(harness.process_state(pid) == "S")
            time.sleep(0.03)
            return looks[-3:] == [True] * 3

        harness.wait_until(idle, 20, what="pid %d waiting for a key" % pid)

    def test_the_users_modes_hold_after_keyprobe_and_zelk(self):
        work = harness.tempdir()
        with open(os.path.join(work, "reader.py"), "w") as f:
            f.write(READER)
        with open(os.path.join(work, "script.sh"), "w") as f:
            f.write(SCRIPT)
        zelk = install(ini_with_colours())
        env = dict(os.environ, DISPLAY=self.display, HOME=work, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("TERM", None)
        xterm = subprocess.Popen(
            ["xterm", "-xrm", "XTerm*metaSendsEscape: true", "-geometry", "80x25", "-e", "sh",
             os.path.join(work, "script.sh"), work, harness.build_path("keyprobe"), zelk],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.addCleanup(self.stop, xterm)

        def window():
            r = subprocess.run(["xdotool", "search", "--pid", str(xterm.pid)],
                               env=env, capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[0] if ids else None

        self.window = harness.wait_until(window, 20, what="the xterm window")

        # As the user has it: Alt sends ESC, the cursor keys their application form.
        self.assertEqual(self.read_key(work, "alt_before", ["alt+a"]), ALT_A)
        self.assertEqual(self.read_key(work, "up_before", ["Up"]), UP_APPLICATION)

        pid = self.wait_raw(work, "keyprobe")
        self.press(["Escape"])
        harness.wait_until(lambda: not os.path.exists("/proc/%d" % pid), 10, what="keyprobe end")
        self.assertEqual(self.read_key(work, "alt_after_keyprobe", ["alt+a"]), ALT_A)
        self.assertEqual(self.read_key(work, "up_after_keyprobe", ["Up"]), UP_APPLICATION)

        pid = self.wait_raw(work, "zelk")
        # Its first screen is the bookmark chooser's box, which Return closes; then the exit
        # question. Each key goes once zelk waits for one.
        for key in ("Return", "F10", "y"):
            self.wait_idle(pid)
            self.press([key])
        harness.wait_until(lambda: not os.path.exists("/proc/%d" % pid), 10, what="zelk end")
        self.assertEqual(self.read_key(work, "alt_after_zelk", ["alt+a"]), ALT_A)
        self.assertEqual(self.read_key(work, "up_after_zelk", ["Up"]), UP_APPLICATION)


if __name__ == "__main__":
    harness.main()
