#!/usr/bin/python3
"""Every performance figure of zelk beside its peers, in one run (started by scripts/bench.sh).

Each figure is measured round by round: in every round each program of every figure takes
its turn (the order turns round by round), so that zelk and its peers meet the same state of
the machine. The table gives per program the median with min and max over the rounds, and on
zelk's row the ratio of zelk's median to the best peer's (below 1: zelk is ahead).

How things are timed:
- Screens are read through one tmux control-mode client: tmux reports each output of a pane
  as it arrives, stamped here on arrival. A program's screen counts as drawn at its last
  output before it falls quiet, once capture-pane shows the whole screen that is wanted;
  the clock is read from the outputs, never from the capture, so the capture's own time is
  not counted and an early reading is impossible.
- zelk's start is the moment the new-window command goes to tmux (tmux then forks and execs
  it); a peer that prints a listing runs as a plain process with its output in a pipe, from
  the fork to its exit. The "floor" rows give what each way costs with a program that
  does nothing, and a window's cost for as many bytes as a whole zelk screen, so the
  figures can be read against them.
- Bytes are counted on a pseudo-terminal of their own, up to the program's falling quiet.
- The micro-benchmarks (Google Benchmark, bench/micro_bench.cpp) run in process, repeated.

Figures: `--list` names them; `--only a,b` runs some. To add one (a transfer against its
peers, a window's opening time), write a Figure subclass below and append it to FIGURES.
"""

import argparse
import fcntl
import io
import json
import os
import queue
import random
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import harness  # noqa: E402

QUIET = 0.15  # seconds without output after which a screen counts as done
GIVE_UP = 5.0  # seconds without output after which a screen that is not the wanted one fails
SKIP_AFTER = 2  # failed samples after which a program sits out the rest of a figure


# --- the programs under test --------------------------------------------------------------


class Zelk:
    """zelk and zelk-opt in a directory of their own with a current zelk.bin (so that no run
    includes the converter): passive mode, no login bell, and the settings of extra."""

    def __init__(self, build, extra=None):
        self.dir = harness.tempdir("zelk-bench-")
        for p in ("zelk", "zelk-opt"):
            shutil.copy2(os.path.join(build, p), self.dir)
        with open(os.path.join(SOURCE, "zelk.ini")) as f:
            text = f.read()
        settings = {"anonymous-password": "bench@example.org", "use-PASV-mode": "1",
                    "login-bell": "no"}
        settings.update(extra or {})
        for key, value in settings.items():
            text, n = re.subn(r"(?m)^%s\s*=.*$" % re.escape(key), "%s = %s" % (key, value), text)
            assert n == 1, key
        with open(os.path.join(self.dir, "zelk.ini"), "w") as f:
            f.write(text)
        os.chmod(os.path.join(self.dir, "zelk.ini"), 0o600)
        subprocess.run([os.path.join(self.dir, "zelk-opt"), os.path.join(self.dir, "zelk.ini"),
                        os.path.join(self.dir, "zelk.bin")], check=True,
                       stdout=subprocess.DEVNULL)
        self.path = os.path.join(self.dir, "zelk")


class Site:
    """The tests' vsftpd over directories of n files each (big<n>/), made on first use."""

    def __init__(self):
        self.srv = harness.vsftpd_server()
        self.port = self.srv.port

    def directory(self, files, name=None):
        d = os.path.join(self.srv.anon_dir, name or "big%d" % files)
        if not os.path.isdir(d):
            os.mkdir(d)
            for i in range(files):
                with open(os.path.join(d, "file-%06d.txt" % i), "w") as f:
                    f.write("x" * (i % 997))
            os.chmod(d, 0o755)
        return d

    def url(self, files):
        self.directory(files)
        return "ftp://127.0.0.1:%d/big%d/" % (self.port, files)


class TransferSite:
    """A vsftpd of its own for the transfer figures (passive data, anonymous, writable in
    incoming/): down/ holds the file to fetch; a directory of the bench's holds the file to
    store and the copies that come down."""

    def __init__(self, down_bytes, up_bytes):
        self.srv = harness.vsftpd_server(writable=True)
        self.port = self.srv.port
        down = os.path.join(self.srv.anon_dir, "down")
        os.makedirs(down, exist_ok=True)
        os.chmod(down, 0o755)
        self.down_bytes, self.up_bytes = down_bytes, up_bytes
        self.remote = os.path.join(down, "fetch.bin")
        write_random(self.remote, down_bytes)
        os.chmod(self.remote, 0o644)
        self.local = harness.tempdir("zelk-bench-xfer-")
        self.dl = os.path.join(self.local, "dl")
        self.up = os.path.join(self.local, "up")
        os.mkdir(self.dl)
        os.mkdir(self.up)
        self.upfile = os.path.join(self.up, "store.bin")
        write_random(self.upfile, up_bytes)
        self.stored = os.path.join(self.srv.anon_dir, "incoming", "store.bin")

    def fresh_download(self):
        """The target of a download, removed so that each run writes the whole file."""
        path = os.path.join(self.dl, "fetch.bin")
        if os.path.exists(path):
            os.remove(path)
        return path

    def fresh_upload(self):
        if os.path.exists(self.stored):
            os.remove(self.stored)


def write_random(path, size):
    block = os.urandom(16 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)


def cpu_seconds(pid):
    """User plus system time of a process so far (its threads included)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_timed(argv):
    """Runs a peer; (its wall time from the fork to its exit, its user + system time)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    took = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode("utf-8", "replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (argv[0], proc.returncode, err.strip()[:300]))
    return took, usage.ru_utime + usage.ru_stime


# --- the tmux control client --------------------------------------------------------------


class Tmux:
    """A tmux server of its own with one control-mode client: runs commands, and stamps every
    output of a pane with the moment it arrives."""

    def __init__(self):
        self.socket = "zelk-bench-%d" % os.getpid()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                    "LC_ALL": "C.UTF-8", "HOME": harness.tempdir("zelk-bench-home-"),
                    "TERM": "xterm-256color"}
        base = ["tmux", "-L", self.socket, "-f", "/dev/null"]
        subprocess.run(base + ["new-session", "-d", "-s", "bench", "-x", "80", "-y", "25",
                               "sleep", "100000"], check=True, env=self.env)
        for option in (["-g", "status", "off"], ["-s", "escape-time", "0"],
                       ["-g", "default-size", "80x25"],
                       ["-g", "default-terminal", "tmux-256color"],
                       ["-g", "remain-on-exit", "off"]):
            subprocess.run(base + ["set-option"] + option, check=True, env=self.env)
        self.proc = subprocess.Popen(base + ["-C", "attach-session", "-t", "bench"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=self.env, bufsize=0)
        self.replies = queue.Queue()
        self.lock = threading.Lock()
        self.outputs = {}  # pane id -> [arrival times]
        self.arrived = threading.Condition(self.lock)
        threading.Thread(target=self._read, daemon=True).start()
        self.replies.get(timeout=30)  # the attach command's own reply block comes first

    def _read(self):
        reply, inside = [], False
        # Buffered: a raw pipe's readline reads one byte per system call, and the stamp of
        # a screen's last output would then wait for every byte before it to be read here.
        out = io.open(self.proc.stdout.fileno(), "rb", buffering=1 << 16, closefd=False)
        for raw in out:
            when = time.perf_counter()
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if line.startswith("%output "):
                pane = line.split(" ", 2)[1]
                with self.lock:
                    self.outputs.setdefault(pane, []).append(when)
                    self.arrived.notify_all()
            elif line.startswith("%begin "):
                reply, inside = [], True
            elif line.startswith("%end ") or line.startswith("%error "):
                if inside:
                    self.replies.put((line.startswith("%error "), reply))
                inside = False
            elif inside:
                reply.append(line)
        self.replies.put((True, ["control client ended"]))

    def command(self, text):
        """Runs one tmux command; (the moment it was sent, its reply lines)."""
        sent = time.perf_counter()
        self.proc.stdin.write((text + "\n").encode())
        failed, reply = self.replies.get(timeout=60)
        if failed:
            raise RuntimeError("tmux %s: %s" % (text, " ".join(reply)))
        return sent, reply

    def start(self, argv, cwd=None, env=None):
        """A new window running argv; (the moment the command was sent, pane id)."""
        words = " ".join(quote(a) for a in argv)
        envs = " ".join("-e %s" % quote("%s=%s" % kv) for kv in (env or {}).items())
        sent, reply = self.command("new-window -d -P -F '#{pane_id}' %s -c %s -- %s" % (
            envs, quote(cwd or self.env["HOME"]), words))
        return sent, reply[0].strip()

    def capture(self, pane):
        return self.command("capture-pane -p -t %s" % pane)[1]

    def pane_pid(self, pane):
        return int(self.command("display-message -p -t %s '#{pane_pid}'" % pane)[1][0])

    def kill(self, pane):
        self.command("kill-pane -t %s" % pane)

    def count(self, pane):
        with self.lock:
            return len(self.outputs.get(pane, []))

    def drawn(self, pane, since_index, done, timeout=60):
        """The arrival time of the pane's last output before it fell quiet with done(screen)
        true; outputs before since_index do not count."""
        deadline = time.perf_counter() + timeout
        while True:
            with self.lock:
                times = self.outputs.get(pane, [])[since_index:]
                if not times:
                    self.arrived.wait(0.05)
                    times = self.outputs.get(pane, [])[since_index:]
            if times and time.perf_counter() - times[-1] >= QUIET:
                last = len(times)
                if done(self.capture(pane)) and self.count(pane) - since_index == last:
                    return times[-1]
            # Quiet for long and still not the wanted screen: it will not come.
            stuck = times and time.perf_counter() - times[-1] > GIVE_UP
            if stuck or time.perf_counter() > deadline:
                screen = self.capture(pane)
                raise TimeoutError("never showed the wanted screen; it shows %r ...:\n%s" % (
                    (screen or [""])[0].strip(), "\n".join(screen)))
            time.sleep(0.01)

    def after(self, pane, command, done=lambda lines: True):
        """The time from sending command (%s: the pane) to the pane's output after it with
        done(screen) true."""
        before = self.count(pane)
        sent, _ = self.command(command % pane)
        return self.drawn(pane, before, done) - sent

    def close(self):
        try:
            self.command("kill-server")
        except RuntimeError:
            pass
        self.proc.wait(timeout=10)


def quote(word):
    return "'" + str(word).replace("'", "'\\''") + "'"


def run_process(argv, stdin_text=None, lines_at_least=0):
    """Runs a peer with its output in a pipe; its wall time from the fork to its exit."""
    start = time.perf_counter()
    r = subprocess.run(argv, input=stdin_text, capture_output=True, text=True)
    took = time.perf_counter() - start
    if r.returncode != 0 or r.stdout.count("\n") < lines_at_least:
        raise RuntimeError("%s failed (%d, %d lines): %s" % (
            argv[0], r.returncode, r.stdout.count("\n"), r.stderr.strip()[:300]))
    return took


# --- figures ------------------------------------------------------------------------------


class Figure:
    """One row group of the table: setup() once, then sample(program) once per round for
    each program (zelk first in `programs`), teardown() at the end."""

    name = ""
    unit = "ms"
    programs = ["zelk"]
    scale = 1000.0  # seconds to ms

    def __init__(self, ctx):
        self.ctx = ctx

    def setup(self):
        pass

    def sample(self, program):
        raise NotImplementedError

    def teardown(self):
        pass


def shown_count(n):
    """A file count as zelk's status line shows it in its five places: the digits when they
    fit, else rounded to the nearest thousand (100K), million, ..."""
    for unit in ("", "K", "M", "G"):
        text = "%d%s" % (n, unit)
        if len(text) <= 5:
            return text
        n = (n + 500) // 1000
    return text


def panel_done(files, path):
    """A screen that is zelk's remote panel of that directory, whole."""

    def done(lines):
        return (len(lines) >= 25
                and re.match(r" Total +%s file\(s\)" % shown_count(files), lines[0])
                and (" 127.0.0.1:%s" % path) in lines[24] and "\u2502" in lines[2])
    return done


def mc_done(lines):
    """mc's panels with the first file of a bench directory in them."""
    return "file-000000" in "\n".join(lines)


class Listing(Figure):
    """Login and list a directory of n files: zelk from its start to its whole panel drawn;
    each peer a whole run (login, the same directory listed, quit)."""

    programs = ["zelk", "ncftpls -l", "curl LIST", "tnftp ls", "lftp cls -l"]

    def __init__(self, ctx, files):
        super().__init__(ctx)
        self.files = files
        self.name = "login, list %s files" % format(files, ",")

    def sample(self, program):
        port, n = self.ctx.site.port, self.files
        url, path = self.ctx.site.url(n), "/big%d" % n
        if program == "zelk":
            return self.ctx.timed_window(*self.ctx.zelk_at(n))[0]
        if program == "ncftpls -l":
            return run_process(["ncftpls", "-l", url], lines_at_least=n)
        if program == "curl LIST":
            return run_process(["curl", "-s", url], lines_at_least=n)
        if program == "tnftp ls":
            return run_process(["tnftp", "-a", url], "ls\nquit\n", lines_at_least=n)
        if program == "lftp cls -l":
            return run_process(["lftp", "-c", "open -p %d 127.0.0.1 && cls -l %s" % (port, path)],
                               lines_at_least=n)
        raise KeyError(program)


# About the bytes of one whole zelk screen (80x25, colours, line drawing): 3.6-4.3 KB.
SCREEN_BYTES = 4096


class Floor(Figure):
    """What the ways of timing cost by themselves: a program that does nothing, as a tmux
    window (to its output) and as a process with a pipe (to its exit); the window of one
    that writes as many bytes as a whole screen of zelk's (tmux takes a while to pass them
    on: a full-screen program pays it on its first screen, a listing in a pipe not); and a
    key sent to a window until its echo comes back (what a key-to-screen figure pays before
    the program does anything)."""

    name = "floor: a program that does nothing"
    programs = ["tmux window", "process", "tmux window, 4 KB", "tmux key to echo"]
    echo_pane = None

    def sample(self, program):
        if program == "process":
            return run_process(["/bin/true"])
        if program == "tmux key to echo":
            t = self.ctx.tmux
            if self.echo_pane is None:
                # cat in a terminal: the kernel's line discipline echoes the key.
                _, self.echo_pane = t.start(["/bin/cat"])
                time.sleep(0.2)
            return t.after(self.echo_pane, "send-keys -t %s x")
        text = "x" * (SCREEN_BYTES if program != "tmux window" else 1)
        # The shell's own printf: no other program is started in between.
        return self.ctx.timed_window(["/bin/sh", "-c", "printf %s; exec sleep 1000" % text],
                                     lambda lines: lines[0].startswith("x"))[0]

    def teardown(self):
        if self.echo_pane is not None:
            self.ctx.tmux.kill(self.echo_pane)


class Panels(Figure):
    """A figure over windows that stay open for the whole run, one per program: zelk logged
    in to a directory of `files` files, mc in the same directory on disk."""

    programs = ["zelk", "mc"]
    windows = ["zelk", "mc"]
    files = 1000

    def setup(self):
        self.panes = {}
        for program in self.windows:
            if program == "zelk":
                argv, done, cwd, env = self.ctx.zelk_at(self.files)
            else:
                argv, done, cwd, env = self.ctx.mc_at(self.files)
            _, self.panes[program] = self.ctx.tmux.start(argv, cwd=cwd, env=env)
            self.ctx.tmux.drawn(self.panes[program], 0, done)

    def after(self, program, command, done=lambda lines: True):
        """The time from sending a tmux command to the program's window drawn after it."""
        return self.ctx.tmux.after(self.panes[program], command, done)

    def teardown(self):
        for pane in self.panes.values():
            self.ctx.tmux.kill(pane)


class Refresh(Panels):
    """Reading the directory again in the same session: zelk's Ctrl-R from the key to the
    panel drawn again; curl's second listing of two in one run (its own time_total). Before
    each sample a file that sorts last comes or goes in the directory (a directory of its
    own), so that the fresh listing shows (the count on the status line): a listing that
    comes back the same as the screen shows changes no cell, and nothing would be seen."""

    programs = ["zelk", "curl 2nd LIST"]
    windows = ["zelk"]

    def __init__(self, ctx, files):
        super().__init__(ctx)
        self.files = files
        self.name = "refresh, %s files" % format(files, ",")
        self.dirname = "refresh%d" % files

    def setup(self):
        d = self.ctx.site.directory(self.files, self.dirname)
        self.mark = os.path.join(d, "zzzz-refresh-mark.txt")
        path = "/" + self.dirname
        argv = [self.ctx.zelk.path, "127.0.0.1:%d%s" % (self.ctx.site.port, path)]
        _, pane = self.ctx.tmux.start(argv, cwd=self.ctx.zelk.dir)
        self.panes = {"zelk": pane}
        self.ctx.tmux.drawn(pane, 0, panel_done(self.files, path))

    def toggle(self):
        """Adds the mark file or takes it away; the count of files then listed."""
        if os.path.exists(self.mark):
            os.unlink(self.mark)
            return self.files
        with open(self.mark, "w") as f:
            f.write("x")
        os.chmod(self.mark, 0o644)
        return self.files + 1

    def sample(self, program):
        files = self.toggle()
        if program == "zelk":
            return self.after("zelk", "send-keys -t %s C-r",
                              panel_done(files, "/" + self.dirname))
        url = "ftp://127.0.0.1:%d/%s/" % (self.ctx.site.port, self.dirname)
        r = subprocess.run(["curl", "-s", "-w", "%{time_total}\\n", "-o", "/dev/null", url,
                            "-o", "/dev/null", url], capture_output=True, text=True, check=True)
        return float(r.stdout.split()[1])


class KeyToScreen(Panels):
    """Cursor down (and back up, alternately) in a panel of 3,000 files: from the key to the
    screen drawn. zelk's remote panel; mc's panel of the same directory on disk."""

    files = 3000
    name = "key to screen, cursor down, 3,000 files"

    def setup(self):
        super().setup()
        self.down = {p: True for p in self.programs}

    def sample(self, program):
        key = "Down" if self.down[program] else "Up"
        self.down[program] = not self.down[program]
        return self.after(program, "send-keys -t %s " + key)


class Resize(Panels):
    """A resize from 80x25 to 200x60: from the resize to the screen drawn anew."""

    name = "resize redraw, 80x25 to 200x60"

    def sample(self, program):
        took = self.after(program, "resize-window -t %s -x 200 -y 60",
                          lambda lines: len(lines) == 60)
        self.after(program, "resize-window -t %s -x 80 -y 25", lambda lines: len(lines) == 25)
        return took


class StartUp(Figure):
    """Start to the first screen without a server: zelk's control-connection view with the
    bookmark chooser's box over it (there is no bookmarks file), mc's panels; and each one's
    resident memory then (KB)."""

    programs = ["zelk", "mc"]
    name = "start to first screen, no server"

    def setup(self):
        self.rss = {p: [] for p in self.programs}

    def sample(self, program):
        if program == "zelk":
            window = ([self.ctx.zelk.path], zelk_start_done, self.ctx.zelk.dir, None)
        else:
            window = self.ctx.mc_at(10)
        took, rss = self.ctx.timed_window(*window)
        self.rss[program].append(rss)
        return took

    def extra_rows(self):
        return [("resident memory after start", "KB", self.rss)]


class Transfer(Figure):
    """One file moved by each program, interleaved: zelk from its start with the site and
    directory on the command line; the time is its own (the start to the panel drawn, then
    the confirming key to the panel drawn again once the file is complete), without the
    harness's waits between; each peer a whole run (login, the file, quit). Also the CPU time
    (user + system) of each run, per GiB."""

    def __init__(self, ctx, upload, control_view=False):
        super().__init__(ctx)
        self.upload = upload
        self.control_view = control_view
        site = ctx.transfer_site
        size = site.up_bytes if upload else site.down_bytes
        self.bytes = size
        what = "%d MiB upload" % (size >> 20) if upload else "%d MiB download" % (size >> 20)
        if size >= 1 << 30 and size % (1 << 30) == 0:
            what = what.replace("%d MiB" % (size >> 20), "%d GiB" % (size >> 30))
        if control_view:
            self.name = what + ": status screen vs control view"
            self.programs = ["zelk", "zelk, control view"]
        elif upload:
            self.name = what + ", vsftpd, passive"
            self.programs = ["zelk", "ncftpput", "curl -T", "lftp put"]
        else:
            self.name = what + ", vsftpd, passive"
            self.programs = ["zelk", "lftp get", "curl -o", "ncftpget"]
        self.unit = "s"
        self.scale = 1.0
        self.cpu = {p: [] for p in self.programs}
        self.zelk = Zelk(ctx.build, {"transfer-pause": "no", "transfer-bell": "no",
                                     "log-transfers": "no",
                                     "default-download-path": site.up if upload else site.dl})

    def sample(self, program):
        site = self.ctx.transfer_site
        if self.upload:
            site.fresh_upload()
        else:
            target = site.fresh_download()
        if program.startswith("zelk"):
            took, cpu = self.zelk_run(site, program != "zelk")
        elif program == "lftp get":
            took, cpu = run_timed(["lftp", "-c", "set ftp:passive-mode on; open -p %d 127.0.0.1 "
                                   "&& get down/fetch.bin -o %s" % (site.port, target)])
        elif program == "curl -o":
            took, cpu = run_timed(["curl", "-s", "-o", target,
                                   "ftp://127.0.0.1:%d/down/fetch.bin" % site.port])
        elif program == "ncftpget":
            took, cpu = run_timed(["ncftpget", "-V", "-P", str(site.port), "127.0.0.1", site.dl,
                                   "down/fetch.bin"])
        elif program == "ncftpput":
            took, cpu = run_timed(["ncftpput", "-V", "-P", str(site.port), "127.0.0.1",
                                   "incoming", site.upfile])
        elif program == "curl -T":
            took, cpu = run_timed(["curl", "-s", "-T", site.upfile,
                                   "ftp://127.0.0.1:%d/incoming/" % site.port])
        elif program == "lftp put":
            took, cpu = run_timed(["lftp", "-c", "set ftp:passive-mode on; open -p %d 127.0.0.1 "
                                   "&& put %s -o incoming/store.bin" % (site.port, site.upfile)])
        else:
            raise KeyError(program)
        done = site.stored if self.upload else target
        if os.path.getsize(done) != self.bytes:
            raise RuntimeError("%s moved %d of %d bytes" % (program, os.path.getsize(done),
                                                             self.bytes))
        self.cpu[program].append(cpu * (1 << 30) / self.bytes)
        return took

    def zelk_run(self, site, control_view):
        t = self.ctx.tmux
        directory = "/incoming" if self.upload else "/down"
        sent, pane = t.start([self.zelk.path, "127.0.0.1:%d%s" % (site.port, directory)],
                             cwd=self.zelk.dir)
        try:
            remote = lambda lines: len(lines) >= 25 and (" 127.0.0.1:%s" % directory) in lines[24]
            local = lambda lines: len(lines) >= 25 and ("/" + site.up.lstrip("/")) in lines[24]
            logged_in = t.drawn(pane, 0, remote) - sent
            keys = ["Tab", "End", "S-F5"] if self.upload else ["End", "F5"]
            for k in keys[:-1]:
                before = t.count(pane)
                t.command("send-keys -t %s %s" % (pane, k))
                t.drawn(pane, before, lambda lines: True)
            before = t.count(pane)
            t.command("send-keys -t %s %s" % (pane, keys[-1]))
            t.drawn(pane, before, lambda lines: "Transfer file(s)" in "\n".join(lines))
            before = t.count(pane)
            path = site.stored if self.upload else os.path.join(site.dl, "fetch.bin")
            complete = lambda: os.path.exists(path) and os.path.getsize(path) == self.bytes
            panel = local if self.upload else remote
            yes, _ = t.command("send-keys -t %s y%s" % (pane, " Space" if control_view else ""))
            end = t.drawn(pane, before, lambda lines: panel(lines) and complete(), timeout=300)
            cpu = cpu_seconds(int(t.command("display-message -p -t %s '#{pane_pid}'" % pane)[1][0]))
            return logged_in + (end - yes), cpu
        finally:
            t.kill(pane)

    def extra_rows(self):
        if self.control_view:
            return []
        return [(self.name + ", CPU per GiB", "s", self.cpu)]


def zelk_start_done(lines):
    text = "\n".join(lines)
    return "init() done......" in text and "No bookmarks found" in text


BOOKMARKS = ["* host%03d.example.org : /pub/directory/number/%03d" % (i, i) for i in range(512)]


def bookmarks_shown(lines):
    """zelk's bookmark window whole over the bench's bookmarks: its title, its first and its
    last list row."""
    return (len(lines) >= 25 and " Current bookmarks " in lines[2] and BOOKMARKS[0] in lines[3]
            and BOOKMARKS[18] in lines[21])


class BookmarkWindow(Panels):
    """Opening the bookmark window over a bookmarks file of 512 lines (the window's limit):
    zelk unconnected in its control-connection view, from the bookmarks key (Ctrl-B) to the
    window drawn whole. It covers the view drawn again first, the file read and split, and
    the window. Esc closes it after each sample. The goal is under 5 ms."""

    programs = ["zelk"]
    windows = []
    name = "bookmark window, 512 bookmarks"

    def setup(self):
        self.dir = harness.tempdir("zelk-bench-marks-")
        with open(os.path.join(self.dir, "zelk.mrk"), "w") as f:
            f.write("".join(line + "\n" for line in BOOKMARKS))
        t = self.ctx.tmux
        _, pane = t.start([self.ctx.zelk.path], cwd=self.dir)
        self.panes = {"zelk": pane}
        t.drawn(pane, 0, bookmarks_shown)  # the chooser at start
        self.close()

    def close(self):
        self.after("zelk", "send-keys -t %s Escape",
                   lambda lines: " Current bookmarks " not in lines[2])

    def sample(self, program):
        took = self.after(program, "send-keys -t %s C-b", bookmarks_shown)
        self.close()
        return took


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Pty:
    """A program on a pseudo-terminal of rows x cols; counts what it writes."""

    def __init__(self, argv, rows, cols, cwd=None, env=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        e = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        e.update(env or {})
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                     env=e, start_new_session=True)
        os.close(slave)
        self.application = False

    def read_quiet(self, quiet=QUIET, first=2.0, limit=30.0):
        """Every byte until the program has written nothing for `quiet` seconds (waiting at
        most `first` seconds for the first byte)."""
        data = b""
        start = time.monotonic()
        while time.monotonic() - start < limit:
            wait = quiet if data else max(0.0, first - (time.monotonic() - start))
            if not select.select([self.master], [], [], wait)[0]:
                break
            try:
                chunk = os.read(self.master, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        # Cursor keys as the program asked for them: SS3 in application mode, else CSI.
        on, off = data.rfind(b"\x1b[?1h"), data.rfind(b"\x1b[?1l")
        if on != off:
            self.application = on > off
        return data

    def key(self, name):
        """Bytes written in answer to a key: Down, Home, PgDn or raw bytes."""
        cursor = {"Down": b"B", "Home": b"H"}
        if name in cursor:
            data = (b"\x1bO" if self.application else b"\x1b[") + cursor[name]
        elif name == "PgDn":
            data = b"\x1b[6~"
        else:
            data = name
        os.write(self.master, data)
        return len(self.read_quiet())

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


class Bytes(Figure):
    """Bytes written to the terminal (a pty) at rows x cols, in a panel of 3,000 lines: a full
    repaint (zelk Ctrl-D, mc Ctrl-L), a one-line scroll (the costliest of the cursor-down
    keys from the top of the list to past its last row) and PgDn."""

    programs = ["zelk", "mc"]
    unit = "bytes"
    scale = 1.0
    files = 3000

    def __init__(self, ctx, rows, cols):
        super().__init__(ctx)
        self.rows, self.cols = rows, cols
        self.name = "bytes at %dx%d" % (cols, rows)
        self.values = {}

    def measure(self, program):
        path = "/big%d" % self.files
        self.ctx.site.directory(self.files)
        if program == "zelk":
            p = Pty([self.ctx.zelk.path, "127.0.0.1:%d%s" % (self.ctx.site.port, path)],
                    self.rows, self.cols, cwd=self.ctx.zelk.dir)
            repaint = b"\x04"
        else:
            d = self.ctx.site.directory(self.files)
            p = Pty(["mc", "-u", "-d", d, d], self.rows, self.cols,
                    env={"HOME": self.ctx.tmux.env["HOME"]})
            repaint = b"\x0c"
        try:
            p.read_quiet(quiet=1.0, first=10.0)  # the first screen, whole
            full = p.key(repaint)
            moves = [p.key("Down") for _ in range(self.rows + 2)]
            p.key("Home")
            pgdn = p.key("PgDn")
            return {"full repaint": full, "one-line scroll": max(moves), "PgDn": pgdn}
        finally:
            p.close()

    def sample(self, program):
        values = self.measure(program)
        for what, n in values.items():
            self.values.setdefault(what, {}).setdefault(program, []).append(n)
        return None

    def extra_rows(self):
        return [("%s, %s" % (self.name, what), "bytes", by_program)
                for what, by_program in self.values.items()]


class BoxBytes(Figure):
    """Bytes of a message box over a full 80x25 screen (dialog_demo box): opening and closing
    it, and drawing the unchanged screen again."""

    name = "bytes of a message box at 80x25"
    unit = "bytes"
    scale = 1.0

    def setup(self):
        self.values = {}

    def sample(self, program):
        results = os.path.join(harness.tempdir("zelk-bench-box-"), "results.txt")
        p = Pty([os.path.join(self.ctx.build, "dialog_demo"), results, "box"], 25, 80)
        try:
            p.read_quiet(quiet=0.5, first=10.0)
            steps = {"open + close": p.key(b"x") + p.key(b"\r"),
                     "unchanged redraw": p.key(b"x")}
            p.key(b"x")
        finally:
            p.close()
        for what, n in steps.items():
            self.values.setdefault(what, []).append(n)
        return None

    def extra_rows(self):
        return [("message box bytes, %s" % what, "bytes", {"zelk": v})
                for what, v in self.values.items()]


class KeyprobeLatency(Figure):
    """keyprobe on a pty: from writing a key's bytes to its line read back (an ordinary key,
    F1, Ctrl-Left); the median of 20 keys per round."""

    name = "keyprobe key to line"

    def sample(self, program):
        p = Pty([os.path.join(self.ctx.build, "keyprobe")], 25, 80)
        try:
            if b"Code :" not in p.read_quiet(first=10.0):
                raise RuntimeError("keyprobe showed no banner")
            took = []
            keys = [(b"a", b"  97 :"), (b"\x1bOP", b" 315 :"), (b"\x1b[1;5D", b" 371 :")]
            for i in range(20):
                data, line = keys[i % len(keys)]
                start = time.perf_counter()
                os.write(p.master, data)
                out = b""
                while line not in out:
                    select.select([p.master], [], [], 1)
                    out += os.read(p.master, 4096)
                took.append(time.perf_counter() - start)
            return statistics.median(took)
        finally:
            p.close()


class ZelkOpt(Figure):
    """zelk-opt's process time (user + system) on the sample zelk.ini and on a 64 KB ini of
    key lines (its slow case)."""

    name = "zelk-opt process time"

    def setup(self):
        self.dir = harness.tempdir("zelk-bench-opt-")
        self.sample_ini = os.path.join(SOURCE, "zelk.ini")
        self.big_ini = os.path.join(self.dir, "keys.ini")
        with open(self.big_ini, "w") as f:
            f.write("[keys]\n")
            n = 0
            while f.tell() < 64 * 1024:
                f.write("nothing = f%d, alt-%s\n" % (n % 12 + 1, chr(97 + n % 26)))
                n += 1
        self.big = []

    def run(self, ini):
        pid = os.fork()
        if pid == 0:
            fd = os.open(os.devnull, os.O_WRONLY)
            os.dup2(fd, 1)
            os.execv(os.path.join(self.ctx.build, "zelk-opt"),
                     ["zelk-opt", ini, os.path.join(self.dir, "out.bin")])
        _, _, usage = os.wait4(pid, 0)
        return usage.ru_utime + usage.ru_stime

    def sample(self, program):
        self.big.append(self.run(self.big_ini) * self.scale)
        return self.run(self.sample_ini)

    def extra_rows(self):
        return [("zelk-opt process time, 64 KB of keys", "ms", {"zelk": self.big})]


FIGURES = {
    "floor": lambda ctx: [Floor(ctx)],
    "listing": lambda ctx: [Listing(ctx, n) for n in ctx.sizes],
    "refresh": lambda ctx: [Refresh(ctx, 1000)],
    "keys": lambda ctx: [KeyToScreen(ctx)],
    "resize": lambda ctx: [Resize(ctx)],
    "startup": lambda ctx: [StartUp(ctx)],
    "bookmarks": lambda ctx: [BookmarkWindow(ctx)],
    "bytes": lambda ctx: [Bytes(ctx, 25, 80), Bytes(ctx, 60, 200)],
    "box": lambda ctx: [BoxBytes(ctx)],
    "keyprobe": lambda ctx: [KeyprobeLatency(ctx)],
    "zelk-opt": lambda ctx: [ZelkOpt(ctx)],
    "download": lambda ctx: [Transfer(ctx, False)],
    "upload": lambda ctx: [Transfer(ctx, True)],
    "status-cost": lambda ctx: [Transfer(ctx, False, control_view=True)],
}


# --- micro-benchmarks ---------------------------------------------------------------------


def micro(build, rounds):
    """{benchmark: [real time in ns, one per repetition]} of bench/micro_bench.cpp."""
    r = subprocess.run([os.path.join(build, "micro_bench"), "--benchmark_format=json",
                        "--benchmark_repetitions=%d" % rounds, "--benchmark_min_time=0.05"],
                       capture_output=True, text=True, check=True)
    out = {}
    for b in json.loads(r.stdout)["benchmarks"]:
        if b.get("run_type") == "iteration":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            out.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    return out


# --- the run and the table ----------------------------------------------------------------


class Context:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.sizes = args.sizes
        self.zelk = Zelk(self.build)
        self._site = None
        self._transfer_site = None
        self.download_bytes = args.download_mib << 20
        self.upload_bytes = args.upload_mib << 20
        self.tmux = Tmux()

    @property
    def site(self):
        if self._site is None:
            self._site = Site()
        return self._site

    @property
    def transfer_site(self):
        if self._transfer_site is None:
            self._transfer_site = TransferSite(self.download_bytes, self.upload_bytes)
        return self._transfer_site

    def zelk_at(self, files):
        """(argv, done, cwd, env) of a zelk window logged in to the directory of n files."""
        self.site.directory(files)
        path = "/big%d" % files
        return ([self.zelk.path, "127.0.0.1:%d%s" % (self.site.port, path)],
                panel_done(files, path), self.zelk.dir, None)

    def mc_at(self, files):
        """(argv, done, cwd, env) of an mc window in the directory of n files on disk."""
        d = self.site.directory(files)
        return ["mc", "-u", "-d", d, d], mc_done, None, {"TERM": "tmux-256color"}

    def timed_window(self, argv, done, cwd=None, env=None):
        """Starts argv in a new window until done(screen), then closes it; (the time from the
        start to the screen drawn, the program's resident memory then in KB)."""
        sent, pane = self.tmux.start(argv, cwd=cwd, env=env)
        try:
            took = self.tmux.drawn(pane, 0, done) - sent
            return took, resident_kb(self.tmux.pane_pid(pane))
        finally:
            self.tmux.kill(pane)


def stats(values):
    v = sorted(values)
    return statistics.median(v), v[0], v[-1], len(v)


def table(rows, failures):
    """rows: (figure, unit, {program: [values]}) in the order measured; failures:
    {(figure, program): [reasons]}."""
    out = ["%-50s %-14s %10s %10s %10s %3s  %s" % (
        "figure", "program", "median", "min", "max", "n", "zelk/best peer")]
    for name, unit, by_program in rows:
        medians = {p: stats(v)[0] for p, v in by_program.items() if v}
        peers = [m for p, m in medians.items() if p != "zelk" and m > 0]
        first = True
        for program, values in by_program.items():
            label = ("%s (%s)" % (name, unit)) if first else ""
            first = False
            if not values:
                why = failures.get((name, program), ["no value"])
                out.append("%-50s %-14s %10s  %s" % (label, program, "FAILED", why[0][:60]))
                continue
            med, lo, hi, n = stats(values)
            fmt = "%10.2f" if unit == "ms" else "%10.3f" if unit == "s" else "%10.0f"
            ratio = ""
            if program == "zelk" and peers:
                ratio = "%.2f" % (med / min(peers))
            out.append(("%-50s %-14s " + fmt + " " + fmt + " " + fmt + " %3d  %s") % (
                label, program, med, lo, hi, n, ratio))
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(SOURCE, "build-bench"),
                    help="the build tree of the programs measured (default: build-bench/)")
    ap.add_argument("--rounds", type=int, default=9,
                    help="rounds of every figure (default 9; the medians want at least 9)")
    ap.add_argument("--sizes", type=lambda s: [int(x) for x in s.split(",")],
                    default=[10, 1000, 10000, 100000], help="listing sizes (files)")
    ap.add_argument("--download-mib", type=int, default=1024, help="size of the download")
    ap.add_argument("--upload-mib", type=int, default=100, help="size of the upload")
    ap.add_argument("--only", help="comma-separated figure groups (see --list)")
    ap.add_argument("--list", action="store_true", help="name the figure groups")
    args = ap.parse_args()
    groups = list(FIGURES) + ["micro"]
    if args.list:
        print(" ".join(groups))
        return
    chosen = args.only.split(",") if args.only else groups
    for g in chosen:
        if g not in groups:
            sys.exit("bench.py: no figure group %r (there are: %s)" % (g, " ".join(groups)))
    if args.rounds < 1:
        sys.exit("bench.py: --rounds must be at least 1")

    os.environ["ZELK_BUILD_DIR"] = os.path.abspath(args.build)
    ctx = Context(args)
    try:
        figures = [f for g in chosen if g in FIGURES for f in FIGURES[g](ctx)]
        for f in figures:
            f.setup()
        results = {id(f): {p: [] for p in f.programs} for f in figures}
        failures = {}
        for rnd in range(args.rounds):
            for f in figures:
                programs = list(f.programs)
                k = rnd % len(programs)
                for program in programs[k:] + programs[:k]:  # the order turns each round
                    if len(failures.get((f.name, program), [])) >= SKIP_AFTER:
                        continue
                    try:
                        value = f.sample(program)
                    except Exception as e:  # noted in the table; the other figures go on
                        failures.setdefault((f.name, program), []).append(
                            "%s: %s" % (type(e).__name__, str(e).split("\n")[0]))
                        continue
                    if value is not None:
                        results[id(f)][program].append(value * f.scale)
            print("round %d of %d done" % (rnd + 1, args.rounds), file=sys.stderr, flush=True)
        rows = []
        for f in figures:
            if any(results[id(f)].values()) or any(k[0] == f.name for k in failures):
                rows.append((f.name, f.unit, results[id(f)]))
            rows += getattr(f, "extra_rows", lambda: [])()
        for f in figures:
            f.teardown()
    finally:
        ctx.tmux.close()
    if "micro" in chosen:
        for name, values in micro(ctx.build, args.rounds).items():
            rows.append(("micro " + name, "ns", {"zelk": values}))
    print(table(rows, failures))
    for (name, program), why in failures.items():
        print("FAILED: %s, %s: %d time(s)%s: %s" % (
            name, program, len(why), ", then left out" if len(why) >= SKIP_AFTER else "", why[0]))


if __name__ == "__main__":
    main()
