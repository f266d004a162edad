#!/usr/bin/python3
"""Reading and parsing a 3,000-file remote directory (about 200 KB of LIST) with zelk
against vsftpd on 127.0.0.1, beside `curl --list-only` and `lftp -c 'cls -l'`.

What is measured:
- zelk, refresh: zelk runs in tmux, logged in to the directory; the time from sending the
  refresh key (Ctrl-R) to the panel's status line showing the new file count (one file is
  added before each refresh, so every refresh has a count of its own to wait for). It
  covers PWD, the data connection, NLST -lLa, parsing, sorting and drawing, read off the
  terminal as a user sees it. The key is sent and the screen read through one tmux
  control-mode client: each output of the pane is reported as it reaches tmux, the status
  row is read after it, and the figure is the time of the output that showed the count,
  so no polling delay is added. Beside it, the time from the refresh's first output (the
  popup drawn as the directory reading starts) to that last one: the reading of the
  directory and the drawing, as tmux sees zelk write them.
- zelk, start to panel: from starting zelk in a new tmux session to the status line with
  the count (process start, options, connect, login, the listing): what the peers do. This
  one polls with tmux capture-pane, so it is late by up to one poll (printed).
- curl and lftp: a whole run of each command (process start, connect, login, listing).
  `curl --list-only` sends NLST and gets names only (the server stats nothing), so it is
  shown beside a plain `curl` of the directory URL, which gets the LIST.
- The memory the cache holds for the directory: its entry array (entries + 1 records of
  file_entry, whose size is compiled from client/dir_cache.h), and zelk's resident set
  before and after logging in to the directory.

Needs root (vsftpd logs in, lftp is installed with apt-get when missing). Usage:
    bench/listing_bench.py [build-dir] [--runs N]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import queue
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

FILES = 3000


def ensure_lftp():
    if shutil.which("lftp"):
        return
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "-qq", "lftp"], check=False, env=env,
                   stdout=subprocess.DEVNULL)
    if not shutil.which("lftp"):
        subprocess.run(["apt-get", "update", "-qq"], check=False, env=env)
        subprocess.run(["apt-get", "install", "-y", "-qq", "lftp"], check=True, env=env,
                       stdout=subprocess.DEVNULL)


def file_entry_size():
    src = tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False)
    src.write('#include <cstdio>\n#include "client/dir_cache.h"\n'
              'int main() { std::printf("%zu %zu\\n", sizeof(file_entry), sizeof(remote_dir)); }\n')
    src.close()
    exe = src.name[:-4]
    subprocess.run(["c++", "-std=c++20", "-I" + SOURCE, src.name, "-o", exe], check=True)
    out = subprocess.run([exe], capture_output=True, text=True, check=True).stdout.split()
    os.remove(src.name)
    os.remove(exe)
    return int(out[0]), int(out[1])


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def install(build, port):
    d = tempfile.mkdtemp(prefix="zelk-bench-")
    for p in ("zelk", "zelk-opt"):
        shutil.copy2(os.path.join(build, p), d)
    with open(os.path.join(SOURCE, "zelk.ini")) as f:
        text = f.read()
    for key, value in {"anonymous-password": "bench@example.org", "use-PASV-mode": "1",
                       "login-bell": "no", "default-sort": "0"}.items():
        text = re.sub(r"(?m)^%s\s*=.*$" % re.escape(key), "%s = %s" % (key, value), text)
    with open(os.path.join(d, "zelk.ini"), "w") as f:
        f.write(text)
    # zelk.bin is made once here, so that no run below includes the converter.
    subprocess.run([os.path.join(d, "zelk-opt"), os.path.join(d, "zelk.ini"),
                    os.path.join(d, "zelk.bin")], check=True, stdout=subprocess.DEVNULL)
    return d


def status_shows(t, count):
    return re.match(r" Total +%d file\(s\)" % count, t.capture()[0]) is not None


def poll_until(predicate, timeout=30.0):
    deadline = time.perf_counter() + timeout
    while not predicate():
        if time.perf_counter() > deadline:
            raise TimeoutError("no panel")
    return time.perf_counter()


class Control:
    """A tmux control-mode client of the session: sends commands, reports pane output."""

    def __init__(self, t):
        self.proc = subprocess.Popen(
            ["tmux", "-L", t.socket, "-f", "/dev/null", "-C", "attach-session", "-t", "main"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=t._tmux_env(), bufsize=0)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.command("refresh-client")  # the attach's own reply block comes first

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.perf_counter(), raw.decode("utf-8", "replace").rstrip("\n")))
        self.lines.put((time.perf_counter(), None))

    def command(self, text):
        """Sends one command; returns (time sent, reply lines, output times seen meanwhile)."""
        sent = time.perf_counter()
        self.proc.stdin.write((text + "\n").encode())
        outputs, reply, inside = [], [], False
        while True:
            when, line = self.lines.get(timeout=30)
            if line is None:
                raise RuntimeError("tmux control client ended")
            if line.startswith("%output "):
                outputs.append(when)
            elif line.startswith("%begin "):
                inside, reply = True, []
            elif line.startswith("%end ") or line.startswith("%error "):
                if inside:
                    return sent, reply, outputs
            elif inside:
                reply.append(line)

    def outputs_waiting(self, timeout):
        """Times of the pane outputs reported within timeout (at least one is waited for)."""
        seen = []
        when, line = self.lines.get(timeout=timeout)
        while True:
            if line is None:
                raise RuntimeError("tmux control client ended")
            if line.startswith("%output "):
                seen.append(when)
            try:
                when, line = self.lines.get_nowait()
            except queue.Empty:
                return seen

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


def timed_refresh(c, count):
    """Ctrl-R; returns (key to the output that showed the count, first to that output)."""
    sent, _, outputs = c.command("send-keys -t main C-r")
    pattern = re.compile(r" Total +%d file\(s\)" % count)
    deadline = sent + 30
    while True:
        if outputs:
            last = outputs[-1]
            _, reply, more = c.command("capture-pane -p -t main -S 0 -E 0")
            if reply and pattern.match(reply[0]):
                return last - sent, last - outputs[0]
            outputs += more
            if more:
                continue
        if time.perf_counter() > deadline:
            raise TimeoutError("no panel")
        outputs += c.outputs_waiting(30)


def timed(cmd):
    start = time.perf_counter()
    r = subprocess.run(cmd, capture_output=True, text=True)
    took = time.perf_counter() - start
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], r.stderr))
    return took, r.stdout


def ms(values):
    values = sorted(values)
    return "median %6.1f ms  min %6.1f  max %6.1f  (n=%d)" % (
        statistics.median(values) * 1000, values[0] * 1000, values[-1] * 1000, len(values))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(SOURCE, "build"))
    ap.add_argument("--runs", type=int, default=15)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    os.environ["ZELK_BUILD_DIR"] = build
    import harness

    if not harness.vsftpd_available():
        sys.exit("listing_bench: vsftpd and root are needed (scripts/deps.sh sets them up)")
    ensure_lftp()

    srv = harness.vsftpd_server()
    big = os.path.join(srv.anon_dir, "big")
    os.mkdir(big)
    os.chmod(big, 0o755)
    for i in range(FILES):
        with open(os.path.join(big, "file-%04d.txt" % i), "w") as f:
            f.write("x" * (i % 5000))
    url = "ftp://127.0.0.1:%d/big/" % srv.port
    _, names = timed(["curl", "-s", "--list-only", url])
    _, long_list = timed(["curl", "-s", url])
    print("directory: %d files, LIST %d bytes, NLST %d bytes" % (
        FILES, len(long_list.encode()), len(names.encode())))

    d = install(build, srv.port)
    zelk = os.path.join(d, "zelk")
    count = FILES

    # Start to panel, a fresh process each time.
    starts = []
    for _ in range(max(3, args.runs // 3)):
        t0 = time.perf_counter()
        with harness.Tmux([zelk, "127.0.0.1:%d/big" % srv.port], cwd=d) as t:
            t1 = poll_until(lambda: status_shows(t, count))
            starts.append(t1 - t0)
            t.send_keys("F10")
            t.wait_for("Exit ZELK ?")
            t.send_keys("y")
            t.wait_exit()

    # Refresh in one session; and the memory before and after logging in.
    refreshes = []
    readings = []
    polls = []
    with harness.Tmux([zelk], cwd=d) as t:
        harness.close_empty_chooser(t)
        t.wait_for("init() done......")
        pid = t.pid()
        before = rss_kb(pid)
        t.send_keys("C-l")
        t.wait_for(" Enter hostname")
        t.send_literal("127.0.0.1:%d/big" % srv.port)
        t.send_keys("Enter")
        poll_until(lambda: status_shows(t, count))
        after = rss_kb(pid)
        c = Control(t)
        for i in range(args.runs):
            count += 1
            with open(os.path.join(big, "new-%04d.txt" % i), "w") as f:
                f.write("y")
            key_to_panel, reading = timed_refresh(c, count)
            refreshes.append(key_to_panel)
            readings.append(reading)
        c.close()
        p0 = time.perf_counter()
        for _ in range(20):
            t.capture()
        polls.append((time.perf_counter() - p0) / 20)
        t.send_keys("F10")
        t.wait_for("Exit ZELK ?")
        t.send_keys("y")
        t.wait_exit()

    curls, curl_lists, lftps = [], [], []
    for _ in range(args.runs):
        took, out = timed(["curl", "-s", "--list-only", url])
        assert out.count("\n") >= FILES
        curls.append(took)
        took, out = timed(["curl", "-s", url])
        assert out.count("\n") >= FILES
        curl_lists.append(took)
        took, out = timed(["lftp", "-c", "open -p %d 127.0.0.1 && cls -l /big" % srv.port])
        assert out.count("\n") >= FILES
        lftps.append(took)

    entry, record = file_entry_size()
    cache = (count + 1) * entry + record
    print("zelk refresh, key to drawn panel:   %s   (control mode: no poll delay)" % ms(refreshes))
    print("  first to last output of it:       %s   (reading the directory + drawing)" %
          ms(readings))
    print("zelk start to drawn panel:          %s   (capture-pane poll: late by up to %.1f ms)" % (
        ms(starts), polls[0] * 1000))
    print("curl --list-only (whole run):       %s   (NLST: names only)" % ms(curls))
    print("curl, LIST (whole run):             %s" % ms(curl_lists))
    print("lftp -c 'cls -l' (whole run):       %s" % ms(lftps))
    print("cache for the directory: %d entries x %d bytes + %d = %.2f MB; zelk RSS %d KB "
          "before the login, %d KB after (+%d KB)" % (
              count + 1, entry, record, cache / 1e6, before, after, after - before))
    shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
