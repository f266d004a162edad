"""End-to-end harness: real programs in a private tmux server, real FTP servers on 127.0.0.1.

Everything a test starts (tmux servers, FTP servers, temporary trees) is stopped or removed
when the test process ends, by PID, whether the test passed or not.
"""

import atexit
import collections
import os
import pwd
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

SOURCE_DIR = os.environ.get(
    "ZELK_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
)
BUILD_DIR = os.environ.get("ZELK_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))

_cleanups = []


def _run_cleanups():
    while _cleanups:
        fn = _cleanups.pop()
        try:
            fn()
        except Exception:  # cleanup must go on whatever one step does
            pass


atexit.register(_run_cleanups)


def build_path(name):
    """Path of a program built into the build directory."""
    path = os.path.join(BUILD_DIR, name)
    if not os.path.exists(path):
        raise FileNotFoundError("not built: " + path)
    return path


def source_path(*parts):
    return os.path.join(SOURCE_DIR, *parts)


def tempdir(prefix="zelk-e2e-"):
    """A fresh temporary directory, removed when the test process ends."""
    d = tempfile.mkdtemp(prefix=prefix)
    _cleanups.append(lambda: shutil.rmtree(d, ignore_errors=True))
    return d


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value, for at most timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(interval)


def process_state(pid):
    """The kernel's state letter of process pid (R, S, D, Z ...), or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError, TypeError):
        return None


def _alive(pid):
    """Whether pid still runs: an exited child of ours is reaped here, and an exited process
    that its parent has not reaped yet (a zombie) counts as gone."""
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return False
    except ChildProcessError:
        pass  # not our child
    return process_state(pid) not in (None, "Z", "X")


def _kill_pid(pid, sig=signal.SIGTERM, grace=2.0):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        if not _alive(pid):
            return
        time.sleep(0.005)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    _alive(pid)


class Tmux:
    """One program in a pane of its own tmux server (-L unique), rows x cols cells.

    The program runs inside a small shell wrapper that records `stty -g` of the pane's
    terminal before the program starts and after it ends, its PID and its exit status,
    and then keeps the pane open so its last screen can still be read.
    """

    def __init__(self, argv, cwd=None, env=None, rows=25, cols=80, term="tmux-256color",
                 record=False):
        self.argv = [str(a) for a in argv]
        self.rows = rows
        self.cols = cols
        self.work = tempdir("zelk-tmux-")
        self.home = os.path.join(self.work, "home")
        os.mkdir(self.home)
        self.cwd = cwd or self.home
        self.socket = "zelk-" + uuid.uuid4().hex[:12]
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        if env:
            self.env.update(env)
        self.term = term
        self.record = record  # every byte the program writes goes to output() as well
        self._server_pid = None

    # --- files the wrapper writes
    def _f(self, name):
        return os.path.join(self.work, name)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _tmux(self, *args, check=True, capture=True):
        cmd = ["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args)
        r = subprocess.run(cmd, env=self._tmux_env(), capture_output=capture, text=True)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], r.stderr.strip()))
        return r

    def _tmux_env(self):
        e = dict(self.env)
        e.pop("TMUX", None)
        return e

    def start(self):
        wrapper = self._f("run.sh")
        with open(wrapper, "w") as w:
            w.write(
                "#!/bin/sh\n"
                'D="$1"; shift\n'
                'stty -g > "$D/stty.tmp"; mv "$D/stty.tmp" "$D/stty.before"\n'
                # The program starts once the harness says so (its output may be recorded).
                'i=0; while [ ! -e "$D/go" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n'
                "sh -c 'echo $$ > \"$0/pid.tmp\"; mv \"$0/pid.tmp\" \"$0/pid\"; exec \"$@\"'"
                ' "$D" "$@"\n'
                'echo $? > "$D/status.tmp"; mv "$D/status.tmp" "$D/status"\n'
                'stty -g > "$D/stty.tmp"; mv "$D/stty.tmp" "$D/stty.after"\n'
                "exec sleep 3600\n"
            )
        os.chmod(wrapper, 0o755)
        self._tmux(
            "new-session", "-d", "-s", "main", "-x", str(self.cols), "-y", str(self.rows),
            "-c", self.cwd, "sh", wrapper, self.work, *self.argv,
        )
        # Keep the pane's size fixed whatever clients attach, and keys unmolested.
        self._tmux("set-option", "-g", "status", "off", check=False)
        self._tmux("set-option", "-s", "escape-time", "0", check=False)
        self._tmux("set-option", "-g", "default-terminal", self.term, check=False)
        # Each bell the program rings adds a line to a file of its own (see bells()).
        self._tmux("set-option", "-g", "monitor-bell", "on", check=False)
        self._tmux("set-option", "-g", "bell-action", "any", check=False)
        self._tmux("set-hook", "-g", "alert-bell",
                   "run-shell 'echo >> %s'" % shlex.quote(self._f("bells")), check=False)
        r = self._tmux("display-message", "-p", "#{pid}", check=False)
        if r.returncode == 0 and r.stdout.strip().isdigit():
            self._server_pid = int(r.stdout.strip())
        _cleanups.append(self.stop)
        if self.record:
            self._tmux("pipe-pane", "-O", "-t", "main",
                       "cat >> %s" % shlex.quote(self._f("output")))
        with open(self._f("go"), "w"):
            pass
        wait_until(lambda: os.path.exists(self._f("pid")), 10, what="program start")

    def stop(self):
        pid = self.pid(wait=False)
        if pid and not self.exited():
            _kill_pid(pid)
        self._tmux("kill-server", check=False)
        if self._server_pid:
            _kill_pid(self._server_pid, grace=1.0)
            self._server_pid = None

    # --- what the program is doing
    def pid(self, wait=True):
        path = self._f("pid")
        if wait:
            wait_until(lambda: os.path.exists(path), 10, what="pid file")
        try:
            with open(path) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def exited(self):
        return os.path.exists(self._f("status"))

    def wait_exit(self, timeout=10):
        """Waits until the program ends; returns its exit status (128 + n for signal n)."""
        try:
            wait_until(self.exited, timeout, what="program exit")
        except TimeoutError:
            raise TimeoutError("program did not exit; screen:\n" + "\n".join(self.capture()))
        wait_until(lambda: os.path.exists(self._f("stty.after")), 5, what="stty after exit")
        with open(self._f("status")) as f:
            return int(f.read().strip())

    def output(self):
        """Every byte the program has written to the terminal (Tmux(record=True)), once the
        stream has stood still for a moment."""
        path = self._f("output")

        def settled():
            sizes = []
            for _ in range(3):
                sizes.append(os.path.getsize(path) if os.path.exists(path) else -1)
                time.sleep(0.05)
            return sizes[0] >= 0 and len(set(sizes)) == 1

        wait_until(settled, 10, interval=0, what="the recorded output to settle")
        with open(path, "rb") as f:
            return f.read()

    def bells(self):
        """How many bells the program has rung since it started. tmux counts a bell when it
        looks, so bells that come closer together than that count once, and a bell is counted
        a moment after it rang: to tell that a key rang none, ring one after it on purpose
        and wait for that one (no_bell_from)."""
        try:
            with open(self._f("bells")) as f:
                return f.read().count("\n")
        except OSError:
            return 0

    def no_bell_from(self, send, probe=("Right",)):
        """Whether send() (keys given to the program) rang no bell: after it a probe key that
        rings one (Right, in the panels of zelk) is sent, and once that bell is counted no
        other may be."""
        before = self.bells()
        send()
        self.send_keys(*probe)
        wait_until(lambda: self.bells() > before, 10, what="the probe's bell")
        time.sleep(0.2)  # a bell rung before the probe's would be counted by now
        return self.bells() == before + 1

    def kill(self, sig):
        os.kill(self.pid(), sig)

    @property
    def stty_before(self):
        wait_until(lambda: os.path.exists(self._f("stty.before")), 5, what="stty before")
        with open(self._f("stty.before")) as f:
            return f.read().strip()

    def stty_after(self):
        """The terminal mode (`stty -g`) after the program ended."""
        path = self._f("stty.after")

        def recorded():
            try:
                with open(path) as f:
                    return f.read().strip()
            except OSError:
                return None

        return wait_until(recorded, 10, what="stty after the program")

    def check_given_back(self):
        """Fails unless the program left the terminal in the mode it found it in."""
        after, before = self.stty_after(), self.stty_before
        if after != before:
            raise AssertionError("terminal mode after the program %r, before it %r"
                                 % (after, before))

    def exit_zelk(self):
        """Leaves zelk as a user does (F10, then y); fails unless it ended with status 0 and
        gave the terminal back as it found it."""
        self.send_keys("F10")
        self.wait_for("Exit ZELK ?")
        self.send_keys("y")
        status = self.wait_exit()
        if status != 0:
            raise AssertionError("zelk ended with status %d; screen:\n%s" % (status, self.screen()))
        self.check_given_back()

    def close_chooser(self, shows="No bookmarks found"):
        """zelk started without a host opens the bookmark chooser, which says so in a box when
        there is no bookmarks file: waits for the box (shows: what a narrow screen leaves of
        its text) and closes it."""
        self.wait_for(shows)
        self.send_keys("Enter")
        self.wait_for(shows, absent=True)

    def asleep(self):
        """Whether the program sleeps in the kernel now (waiting for input, say)."""
        return process_state(self.pid()) == "S"

    def resize(self, cols, rows):
        """Resizes the pane, as a user resizes the terminal window."""
        self._tmux("resize-window", "-t", "main", "-x", str(cols), "-y", str(rows))
        self.cols, self.rows = cols, rows

    # --- keys and screen
    def send_keys(self, *keys):
        """Each argument is a tmux key name (Enter, Escape, F1, S-F1, C-Left, M-z, a ...)."""
        for k in keys:
            self._tmux("send-keys", "-t", "main", k)

    def send_literal(self, text):
        self._tmux("send-keys", "-t", "main", "-l", "--", text)  # text may begin with '-'

    def send_bytes(self, data):
        """Raw bytes, each sent as its hex code."""
        if isinstance(data, str):
            data = data.encode()
        if data:
            self._tmux("send-keys", "-t", "main", "-H", *["%02x" % b for b in data])

    def capture(self, escapes=False):
        """The pane as a list of rows strings (trailing blanks kept)."""
        args = ["capture-pane", "-p", "-N", "-t", "main"]
        if escapes:
            args.append("-e")
        out = self._tmux(*args).stdout
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        while len(lines) < self.rows:
            lines.append("")
        return lines[: self.rows]

    def screen(self):
        return "\n".join(self.capture())

    def wait_for(self, text, row=None, timeout=10, absent=False):
        """Polls the screen until text appears (anywhere, or on the given row); with
        absent=True until it is gone. Returns the screen lines."""

        def matches(lines):
            hay = lines[row] if row is not None else "\n".join(lines)
            return (text in hay) != absent

        def check():
            # The program may still be drawing when the text shows: the screen counts once
            # it stands still for a moment (or, with a screen that never rests, at once).
            lines = self.capture()
            if not matches(lines):
                return None
            for _ in range(20):
                time.sleep(0.02)
                again = self.capture()
                if again == lines:
                    return lines
                if not matches(again):
                    return None
                lines = again
            return lines

        try:
            return wait_until(check, timeout, what=repr(text))
        except TimeoutError:
            raise AssertionError(
                "timed out waiting for %r%s%s; screen:\n%s"
                % (text, " to vanish" if absent else "", "" if row is None else " on row %d" % row,
                   self.screen())
            )


# Colours read back from tmux capture-pane -e. A cell's colours are PC colour numbers 0-15
# (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey, +8 bright) or None
# for the terminal's default; a 256-colour number past 15 stays as it is (16-255), a direct
# colour is ("rgb", r, g, b).

ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]  # ANSI colour order -> PC colour order


def ansi_colour(n):
    """The PC colour of an ANSI colour code or number: 30-37, 90-97 (foreground), 40-47,
    100-107 (background) or 0-15 (the first sixteen of 38;5;n and 48;5;n)."""
    if 30 <= n <= 37 or 40 <= n <= 47:
        return ANSI_TO_PC[n % 10]
    if 90 <= n <= 97 or 100 <= n <= 107:
        return ANSI_TO_PC[n % 10] + 8
    if 0 <= n <= 15:
        return ANSI_TO_PC[n & 7] + (n & 8)
    raise ValueError("not an ANSI colour: %d" % n)


Cell = collections.namedtuple("Cell", "char fg bg bold")  # one character cell


_ESCAPE = re.compile(
    r"\x1b\[([0-?]*)[ -/]*([@-~])"  # CSI: an SGR when it ends in m
    r"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)?"  # OSC
    r"|\x1b[ -/]*[0-~]?"  # any other escape
    r"|(.)", re.S)


def _extended_colour(params, j):
    """The colour of 38/48 at params[j] and the index of its last parameter."""
    if j + 2 < len(params) and params[j + 1] == 5:
        n = params[j + 2]
        return (ansi_colour(n) if n < 16 else n), j + 2
    if j + 4 < len(params) and params[j + 1] == 2:
        return ("rgb",) + tuple(params[j + 2:j + 5]), j + 4
    return None, len(params)


def sgr_cells(lines):
    """The cells ([Cell] per line) of lines captured with capture-pane -e; a single string is
    one line. Escapes other than SGR take no cell. tmux writes only the changes from the
    previous cell, so the colours in force at the end of one line hold on into the next."""
    if isinstance(lines, str):
        lines = [lines]
    fg = bg = None
    bold = False
    out = []
    for line in lines:
        cells = []
        for m in _ESCAPE.finditer(line):
            if m.group(3) is not None:
                cells.append(Cell(m.group(3), fg, bg, bold))
                continue
            if m.group(2) != "m" or not re.fullmatch(r"[0-9;]*", m.group(1)):
                continue
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    fg = bg = None
                    bold = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = ansi_colour(p)
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = ansi_colour(p)
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif p == 38:
                    fg, j = _extended_colour(params, j)
                elif p == 48:
                    bg, j = _extended_colour(params, j)
                j += 1
        out.append(cells)
    return out


def bells_in(data):
    """The bells (BEL bytes) in terminal output; a BEL that ends an OSC string is none."""
    return re.sub(rb"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)", b"", data).count(b"\x07")


def cells_text(cells):
    """The characters of a line of cells."""
    return "".join(c.char for c in cells)


def install_zelk(settings=None):
    """zelk and zelk-opt in a fresh directory, with a zelk.ini made from the sample with the
    given options set (each must stand in the sample exactly once); the path of zelk."""
    d = tempdir("zelk-install-")
    for prog in ("zelk", "zelk-opt"):
        shutil.copy2(build_path(prog), os.path.join(d, prog))
    with open(source_path("zelk.ini")) as f:
        text = f.read()
    for key, value in (settings or {}).items():
        text, n = re.subn(r"(?m)^%s\s*=.*$" % re.escape(key), "%s = %s" % (key, value), text)
        if n != 1:
            raise ValueError("the sample zelk.ini holds %s %d times" % (key, n))
    with open(os.path.join(d, "zelk.ini"), "w") as f:
        f.write(text)
    return os.path.join(d, "zelk")


class _Server:
    def __init__(self, kind, root, port, proc, user, password):
        self.kind = kind
        self.root = root
        self.port = port
        self.proc = proc
        self.user = user  # None where the server offers anonymous sessions only
        self.password = password
        self.anon_dir = os.path.join(root, "pub")
        self.user_dir = os.path.join(root, "home")
        self.host = "127.0.0.1"

    def stop(self):
        """Ends the server and whatever sessions it forked (its own process group)."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=2)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def _make_tree(root):
    """Anonymous area pub/ (read-only for anonymous) and the user's home/."""
    pub = os.path.join(root, "pub")
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(pub, "dir one"), exist_ok=True)
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(pub, "readme.txt"), "w") as f:
        f.write("Files for testing.\n")
    with open(os.path.join(pub, "dir one", "inner.txt"), "w") as f:
        f.write("inner\n")
    return pub, home


_PYFTPD_SCRIPT = r'''
import os, sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
from pyftpdlib.handlers import ThrottledDTPHandler
port, pub, home, user, password, portfile = sys.argv[1:7]
extras = sys.argv[7:]
ls_options = "ls-options" in extras
max_rate = [int(e.split("=", 1)[1]) for e in extras if e.startswith("max-rate=")]
logging.basicConfig(level=logging.ERROR)
auth = DummyAuthorizer()
auth.add_user(user, password, home, perm="elradfmwMT")
auth.add_anonymous(pub, perm="elradfmw" if "anon-write" in extras else "elr")
class Throttled(ThrottledDTPHandler):
    read_limit = write_limit = max_rate[0] if max_rate else 0
class Handler(FTPHandler):
    authorizer = auth
    banner = "test server ready."
    if max_rate:
        dtp_handler = Throttled
    def pre_process_command(self, line, cmd, arg):
        # As servers that run ls do: leading "-flags" of LIST and NLST are ls options,
        # and NLST with -l lists in the long form.
        if ls_options and cmd in ("LIST", "NLST") and arg.startswith("-"):
            flags, _, arg = arg.partition(" ")
            if cmd == "NLST" and "l" in flags:
                cmd = "LIST"
            line = (cmd + " " + arg).strip()
        return super().pre_process_command(line, cmd, arg)
server = FTPServer(("127.0.0.1", int(port)), Handler)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
'''


def pyftpdlib_server(user="tester", password="secret-pw", root=None, ls_options=False,
                     max_rate=None, writable=False):
    """A pyftpdlib server on a free port of 127.0.0.1 (system python, Debian's package).

    With ls_options it takes leading "-flags" of LIST and NLST as ls options (NLST -l gives
    the long listing), as servers that run ls do; pyftpdlib itself takes them as a path.
    max_rate limits each data connection to that many bytes a second; writable lets
    anonymous sessions store and delete files (in pub/ and below)."""
    root = root or tempdir("zelk-ftp-")
    pub, home = _make_tree(root)
    script = os.path.join(root, "server.py")
    with open(script, "w") as f:
        f.write(_PYFTPD_SCRIPT)
    portfile = os.path.join(root, "port")
    if os.path.exists(portfile):  # an earlier server's, on the same root
        os.remove(portfile)
    log_path = os.path.join(root, "server.log")
    with open(log_path, "w") as log:
        proc = subprocess.Popen(
            ["/usr/bin/python3", script, "0", pub, home, user, password, portfile]
            + (["ls-options"] if ls_options else [])
            + (["max-rate=%d" % max_rate] if max_rate else [])
            + (["anon-write"] if writable else []),
            stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
        )
    srv = _Server("pyftpdlib", root, None, proc, user, password)
    _cleanups.append(srv.stop)

    def started():
        if os.path.exists(portfile):  # written whole, then renamed
            with open(portfile) as f:
                return int(f.read())
        if proc.poll() is not None:
            with open(log_path) as f:
                raise RuntimeError("pyftpdlib ended at once: " + f.read().strip())
        return None

    srv.port = wait_until(started, 15, interval=0.01, what="pyftpdlib start")
    return srv


def vsftpd_binary():
    """The tests' own vsftpd, unpacked from Debian's package into the source tree's .cache/
    by scripts/vsftpd.sh (on first use); raises with the script's reason when it cannot be had."""
    r = subprocess.run(["sh", source_path("scripts", "vsftpd.sh")], capture_output=True,
                       text=True)
    if r.returncode != 0 or not r.stdout.strip():
        raise RuntimeError("vsftpd is missing: " + (r.stderr.strip() or "scripts/vsftpd.sh failed"))
    return r.stdout.strip()


def _anonymous_account():
    """The unprivileged account vsftpd runs anonymous sessions as. vsftpd changes into the
    account's home before it enters the anonymous root, so the home must exist: Debian's
    nobody has /nonexistent, and then the next account that owns nothing is taken."""
    for name in ("nobody", "bin", "daemon"):
        try:
            pw = pwd.getpwnam(name)
        except KeyError:
            continue
        if pw.pw_uid != 0 and os.path.isdir(pw.pw_dir):
            return name
    raise RuntimeError("vsftpd needs an unprivileged account with an existing home directory "
                       "for its anonymous sessions: none of nobody, bin, daemon has one here")


def _listening_port(pid):
    """The TCP port that process pid listens on, from the kernel's socket table; None while
    it listens on none."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                m = re.fullmatch(r"socket:\[(\d+)\]", os.readlink("/proc/%d/fd/%s" % (pid, fd)))
            except OSError:
                continue
            if m:
                inodes.add(m.group(1))
        with open("/proc/%d/net/tcp" % pid) as f:
            rows = f.read().splitlines()[1:]
    except OSError:
        return None
    for row in rows:
        fields = row.split()
        if len(fields) > 9 and fields[3] == "0A" and fields[9] in inodes:  # 0A: LISTEN
            return int(fields[1].split(":")[1], 16)
    return None


def vsftpd_server(root=None, max_rate=None, writable=False):
    """vsftpd standalone on 127.0.0.1 with a configuration of the tests' own: anonymous
    sessions only, read-only, chrooted into the tree's pub/ as an unprivileged account; no
    system file is read for accounts or PAM. It binds port 0, and the port it got is read
    from the kernel, so no other process can take it in between. Needs root (vsftpd enters
    the chroot and changes to the unprivileged account). max_rate limits each session's data
    to that many bytes a second; writable lets anonymous sessions store and delete files in
    pub/incoming/ (the anonymous root itself stays unwritable, as vsftpd demands). The same
    root may be served again after a server was stopped."""
    binary = vsftpd_binary()
    if os.geteuid() != 0:
        raise RuntimeError("vsftpd needs root: it chroots its anonymous sessions and changes to "
                           "an unprivileged account; run the tests as root")
    account = _anonymous_account()
    root = root or tempdir("zelk-vsftpd-")
    os.chmod(root, 0o755)
    pub, home = _make_tree(root)
    # vsftpd refuses an anonymous root the anonymous user could write to.
    for d, _, files in os.walk(pub):
        os.chmod(d, 0o755)
        for f in files:
            os.chmod(os.path.join(d, f), 0o644)
    if writable:
        incoming = os.path.join(pub, "incoming")
        os.makedirs(incoming, exist_ok=True)
        pw = pwd.getpwnam(account)
        os.chown(incoming, pw.pw_uid, pw.pw_gid)
        os.chmod(incoming, 0o755)
    empty = os.path.join(root, "empty")
    os.makedirs(empty, 0o755, exist_ok=True)
    conf = os.path.join(root, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", "listen_port=0",
            "background=NO",
            "anonymous_enable=YES", "anon_root=" + pub, "no_anon_password=YES",
            "ftp_username=" + account, "nopriv_user=" + account,
            "anon_upload_enable=%s" % ("YES" if writable else "NO"),
            "anon_other_write_enable=%s" % ("YES" if writable else "NO"),
            "anon_mkdir_write_enable=NO", "write_enable=%s" % ("YES" if writable else "NO"),
            "anon_umask=022", "anon_max_rate=%d" % (max_rate or 0),
            "local_enable=NO", "userlist_enable=NO", "tcp_wrappers=NO",
            "secure_chroot_dir=" + empty,
            "seccomp_sandbox=NO", "isolate=NO", "isolate_network=NO",
            "connect_from_port_20=NO", "port_enable=YES", "pasv_enable=YES",
            "pasv_address=127.0.0.1", "pasv_addr_resolve=NO",
            "pasv_promiscuous=NO", "port_promiscuous=NO",
            "xferlog_enable=NO", "vsftpd_log_file=" + os.path.join(root, "vsftpd.log"),
            "dual_log_enable=NO", "syslog_enable=NO",
            "ftpd_banner=test server ready.",
            "",
        ]))
    os.chmod(conf, 0o600)
    log_path = os.path.join(root, "server.log")
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(
        os.path.dirname(os.path.dirname(binary)), "lib", "x86_64-linux-gnu"))
    with open(log_path, "w") as log:
        proc = subprocess.Popen([binary, conf], stdout=log, stderr=subprocess.STDOUT,
                                env=env, start_new_session=True)
    srv = _Server("vsftpd", root, None, proc, None, None)
    _cleanups.append(srv.stop)

    def listening():
        if proc.poll() is not None:
            with open(log_path) as f:
                raise RuntimeError("vsftpd ended at once: " + f.read().strip())
        return _listening_port(proc.pid)

    srv.port = wait_until(listening, 15, interval=0.01, what="vsftpd start")
    return srv


def ftp_servers():
    """Every server the tests run against, as (name, factory) pairs. A server that cannot be
    started here makes its tests fail with the reason; none is left out."""
    return [("pyftpdlib", pyftpdlib_server), ("vsftpd", vsftpd_server)]


class Checks:
    """Checks of a long scenario that do not stop it: `c.assertEqual(...)` and the other
    assertions of the test case record a failure with its line and let the scenario go on;
    when the `with` block ends, every failure is reported at once (together with an error
    that ended the block early)."""

    def __init__(self, test):
        self._test = test
        self._failures = []

    def __getattr__(self, name):
        method = getattr(self._test, name)

        def check(*args, **kwargs):
            try:
                return method(*args, **kwargs)
            except AssertionError as e:
                caller = sys._getframe(1)
                self._failures.append("%s line %d: %s" % (
                    os.path.basename(caller.f_code.co_filename), caller.f_lineno, e))
                return None

        return check

    def __enter__(self):
        return self

    def __exit__(self, kind, exc, tb):
        if not self._failures:
            return False
        text = "%d check(s) failed:\n%s" % (len(self._failures), "\n".join(self._failures))
        if exc is not None:
            text += "\nthen the scenario stopped: %s: %s" % (kind.__name__, exc)
        raise AssertionError(text) from exc


def _cases(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from _cases(t)
        else:
            yield t


def shard_of(cases, shard):
    """The cases of shard "k/n" (ZELK_E2E_SHARD): every n-th in the order of their names,
    from the k-th on, so that the n shards together run every case exactly once."""
    k, n = (int(x) for x in shard.split("/"))
    if not 1 <= k <= n:
        raise ValueError("ZELK_E2E_SHARD=%s: want k/n with 1 <= k <= n" % shard)
    return sorted(cases, key=lambda t: t.id())[k - 1::n]


def main():
    """Runs the unittest cases of the calling module (with ZELK_E2E_SHARD=k/n set, its k-th
    share of them); the exit status says the outcome."""
    shard = os.environ.get("ZELK_E2E_SHARD")
    if not shard:
        prog = unittest.main(module="__main__", exit=False, verbosity=2)
        ok = prog.result.wasSuccessful()
    else:
        cases = list(_cases(unittest.defaultTestLoader.loadTestsFromModule(
            sys.modules["__main__"])))
        mine = shard_of(cases, shard)
        print("shard %s: %s" % (shard, ", ".join(t.id() for t in mine)), flush=True)
        if not mine:  # the shard table of CMakeLists.txt names more shards than cases
            print("shard %s holds no case: the file has only %d" % (shard, len(cases)))
            ok = False
        else:
            ok = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(mine)).wasSuccessful()
    _run_cleanups()
    sys.exit(0 if ok else 1)


def pane_flag(t, name):
    """A tmux format variable of t's pane, such as alternate_on, cursor_x or pane_tty."""
    return t._tmux("display-message", "-p", "-t", "main", "#{%s}" % name).stdout.strip()
