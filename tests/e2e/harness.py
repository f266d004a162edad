"""End-to-end harness: real programs in a private tmux server, real FTP servers on 127.0.0.1.

Everything a test starts (tmux servers, FTP servers, temporary trees) is stopped or removed
when the test process ends, by PID, whether the test passed or not.
"""

import atexit
import collections
import os
import re
import shutil
import signal
import socket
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


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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


def _kill_pid(pid, sig=signal.SIGTERM, grace=2.0):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Tmux:
    """One program in a pane of its own tmux server (-L unique), rows x cols cells.

    The program runs inside a small shell wrapper that records `stty -g` of the pane's
    terminal before the program starts and after it ends, its PID and its exit status,
    and then keeps the pane open so its last screen can still be read.
    """

    def __init__(self, argv, cwd=None, env=None, rows=25, cols=80, term="tmux-256color"):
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
                "sh -c 'echo $$ > \"$0/pid\"; exec \"$@\"' \"$D\" \"$@\"\n"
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
        r = self._tmux("display-message", "-p", "#{pid}", check=False)
        if r.returncode == 0 and r.stdout.strip().isdigit():
            self._server_pid = int(r.stdout.strip())
        _cleanups.append(self.stop)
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

    def kill(self, sig):
        os.kill(self.pid(), sig)

    @property
    def stty_before(self):
        wait_until(lambda: os.path.exists(self._f("stty.before")), 5, what="stty before")
        with open(self._f("stty.before")) as f:
            return f.read().strip()

    def stty_after(self):
        wait_until(lambda: os.path.exists(self._f("stty.after")), 10, what="stty after")
        with open(self._f("stty.after")) as f:
            return f.read().strip()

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


def cells_text(cells):
    """The characters of a line of cells."""
    return "".join(c.char for c in cells)


class _Server:
    def __init__(self, kind, root, port, proc, user, password):
        self.kind = kind
        self.root = root
        self.port = port
        self.proc = proc
        self.user = user
        self.password = password
        self.anon_dir = os.path.join(root, "pub")
        self.user_dir = os.path.join(root, "home")
        self.host = "127.0.0.1"

    def stop(self):
        if self.proc.poll() is None:
            _kill_pid(self.proc.pid)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass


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
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, pub, home, user, password, portfile = sys.argv[1:7]
ls_options = len(sys.argv) > 7 and sys.argv[7] == "ls-options"
logging.basicConfig(level=logging.WARNING)
auth = DummyAuthorizer()
auth.add_user(user, password, home, perm="elradfmwMT")
auth.add_anonymous(pub, perm="elr")
class Handler(FTPHandler):
    authorizer = auth
    banner = "test server ready."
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
with open(portfile, "w") as f:
    f.write(str(server.socket.getsockname()[1]))
server.serve_forever()
'''


def pyftpdlib_server(user="tester", password="secret-pw", root=None, ls_options=False):
    """A pyftpdlib server on a free port of 127.0.0.1 (system python, Debian's package).

    With ls_options it takes leading "-flags" of LIST and NLST as ls options (NLST -l gives
    the long listing), as servers that run ls do; pyftpdlib itself takes them as a path."""
    root = root or tempdir("zelk-ftp-")
    pub, home = _make_tree(root)
    script = os.path.join(root, "server.py")
    with open(script, "w") as f:
        f.write(_PYFTPD_SCRIPT)
    portfile = os.path.join(root, "port")
    log = open(os.path.join(root, "server.log"), "w")
    proc = subprocess.Popen(
        ["/usr/bin/python3", script, "0", pub, home, user, password, portfile]
        + (["ls-options"] if ls_options else []),
        stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
    )
    srv = None
    try:
        wait_until(lambda: os.path.exists(portfile) and open(portfile).read().strip(), 15,
                   what="pyftpdlib start")
    except TimeoutError:
        proc.kill()
        raise
    port = int(open(portfile).read())
    srv = _Server("pyftpdlib", root, port, proc, user, password)
    _cleanups.append(srv.stop)
    return srv


VSFTPD_USER = "zelkftp"
VSFTPD_PASSWORD = "zelk-test-pw"
VSFTPD_PAM = "zelk-vsftpd"


def vsftpd_available():
    return os.path.exists("/usr/sbin/vsftpd") and os.geteuid() == 0 and os.path.exists(
        "/etc/pam.d/" + VSFTPD_PAM)


def vsftpd_server(root=None):
    """vsftpd standalone on a free port of 127.0.0.1 with a generated configuration.

    The named user is the system account that scripts/deps.sh creates for the tests; its
    home for this server is the tree's home/ directory. Needs root (vsftpd logs users in)."""
    root = root or tempdir("zelk-vsftpd-")
    os.chmod(root, 0o755)
    pub, home = _make_tree(root)
    # vsftpd refuses an anonymous root the anonymous user could write to.
    for d, _, files in os.walk(pub):
        os.chmod(d, 0o755)
        for f in files:
            os.chmod(os.path.join(d, f), 0o644)
    subprocess.run(["chown", "-R", VSFTPD_USER, home], check=False)
    port = free_port()
    empty = os.path.join(root, "empty")
    os.mkdir(empty, 0o755)
    conf = os.path.join(root, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
            "listen_port=%d" % port, "background=NO",
            "anonymous_enable=YES", "anon_root=" + pub, "no_anon_password=YES",
            "anon_upload_enable=NO", "anon_mkdir_write_enable=NO",
            "local_enable=YES", "write_enable=YES", "local_root=" + home,
            "chroot_local_user=NO", "userlist_enable=NO",
            "pam_service_name=" + VSFTPD_PAM,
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
    log = open(os.path.join(root, "server.log"), "w")
    proc = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    srv = _Server("vsftpd", root, port, proc, VSFTPD_USER, VSFTPD_PASSWORD)
    _cleanups.append(srv.stop)

    def listening():
        if proc.poll() is not None:
            raise RuntimeError("vsftpd ended: " + open(os.path.join(root, "server.log")).read())
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5) as s:
                return s.recv(100).startswith(b"220")
        except OSError:
            return False

    wait_until(listening, 15, what="vsftpd start")
    return srv


def close_empty_chooser(t):
    """zelk started without a host opens the bookmark chooser, which says so in a box when
    there is no bookmarks file: waits for that box and closes it."""
    t.wait_for("No bookmarks found")
    t.send_keys("Enter")
    t.wait_for("No bookmarks found", absent=True)


def ftp_servers():
    """The servers available here, as (name, factory) pairs."""
    out = [("pyftpdlib", pyftpdlib_server)]
    if vsftpd_available():
        out.append(("vsftpd", vsftpd_server))
    return out


def main():
    """Runs the unittest cases of the calling module; the exit status says the outcome."""
    prog = unittest.main(module="__main__", exit=False, verbosity=2)
    _run_cleanups()
    sys.exit(0 if prog.result.wasSuccessful() else 1)
