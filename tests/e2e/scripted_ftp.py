"""A small scripted FTP server over plain sockets (python3 stdlib only) for end-to-end tests.

It listens on a free port of 127.0.0.1 and can play a firewall host: the client must log in
with the firewall account (USER, PASS), then name the site (SITE host), then log in to the
site (USER, PASS), in exactly that order; anything else is refused with 530, noted in
`errors`, and the session ends. Without a firewall account it is a plain site. After the
login it serves a fixed tree from memory: SYST, TYPE, PWD, CWD, CDUP, NOOP, PASV, PORT,
LIST, NLST, RETR (from the REST offset), STOR, DELE, MKD, REST, ABOR, QUIT. Data connections go only to and from
127.0.0.1. Every command line is recorded in `commands` (passwords as sent: it is a test
server and the accounts are made up).

Use from a test:
    srv = scripted_ftp.ScriptedFtp(user="site", password="pw",
                                   firewall=("fw", "fwpw"), site_host="ftp.example.org")
    srv.start()            # srv.port is the port
    ...
    srv.stop(); assert not srv.errors

Faults on purpose: `greeting` is the text of the greeting (it may hold any byte, e.g. a
terminal escape), `refuse_rest` answers REST with 502, `stall_after` makes RETR send that
many bytes and then nothing until the next command (an ABOR then gets 426 and 226), and
`close_at` makes the server drop the control connection at one point of each session:
"greeting" (before any byte), "mid-reply" (after the first line of a
multi-line greeting and half of the second), "after-login" (right after the last login
reply) or "listing" (after the preliminary reply of LIST/NLST and part of the listing).
`stall_at` makes it fall silent, the connections left open, until the client goes:
"greeting" (accepts and never greets), "reply" (SYST after the login is never answered),
"pasv" (PASV is never answered), "silent-data" (the listing's data connection opens and
nothing comes) or "half-listing" (part of the listing, then nothing). `reset_at="listing"`
sends part of the listing, resets the data connection and answers 426, the control
connection kept. `refuse_flags` answers NLST with ls flags as servers that know none do.

From the command line (for a gtest or a shell):
    python3 scripted_ftp.py --serve [--firewall U:P --site-host H] [--user U:P]
                            [--sessions N]
prints the port on its first line, serves N sessions (1 by default), prints every command
received as "CMD <line>", then "OK" or "ERROR <text>" lines, and exits 0 when no error
was noted. `python3 scripted_ftp.py --self-test` checks the server with ftplib.
"""

import argparse
import socket
import struct
import sys
import threading
import time

TIMEOUT = 10.0
# How long a stalled session waits for the client to go before it ends on its own.
STALL_TIMEOUT = 120.0

DEFAULT_TREE = {
    "/": {"readme.txt": b"Files for testing.\r\n", "pub": None},
    "/pub": {"inner.txt": b"inner\n"},
}


def _tcp_queues(local, remote):
    """(send queue, receive queue) in bytes of the IPv4 TCP socket of this machine bound to
    local and connected to remote, from the kernel's table; None when there is none."""
    def key(addr):
        host, port = addr
        return "%08X:%04X" % (struct.unpack("<I", socket.inet_aton(host))[0], port)
    want = (key(local), key(remote))
    try:
        with open("/proc/net/tcp") as f:
            rows = f.read().splitlines()[1:]
    except OSError:
        return None
    for row in rows:
        fields = row.split()
        if (fields[1], fields[2]) == want:
            tx, rx = fields[4].split(":")
            return int(tx, 16), int(rx, 16)
    return None


def wait_read_by_peer(conn, timeout=10.0):
    """Waits until every byte sent on conn was taken by the program at the other end (its
    socket on this machine holds none unread): a reset after that loses nothing it was sent."""
    mine, theirs = conn.getsockname(), conn.getpeername()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ours, peers = _tcp_queues(mine, theirs), _tcp_queues(theirs, mine)
        if ours is None or peers is None or (ours[0] == 0 and peers[1] == 0):
            return
        time.sleep(0.005)


def unix_line(name, size, is_dir):
    kind = "d" if is_dir else "-"
    return "%srwxr-xr-x   1 owner    group    %8d Jan  5 12:30 %s" % (kind, size, name)


class Session:
    def __init__(self, server, conn):
        self.server = server
        self.conn = conn
        self.rfile = conn.makefile("rb")
        self.cwd = "/"
        self.pasv_sock = None
        self.port_addr = None
        self.step = 0  # position in the login sequence
        self.rest = 0  # offset of the next RETR, from REST
        self.logged_in = False

    # --- plumbing

    def reply(self, text):
        self.conn.sendall(text.encode("latin-1") + b"\r\n")

    def refuse(self, why):
        self.server.note(why)
        self.reply("530 " + why)
        return False

    def data_connection(self):
        if self.pasv_sock is not None:
            self.pasv_sock.settimeout(TIMEOUT)
            try:
                c, peer = self.pasv_sock.accept()
            finally:
                self.pasv_sock.close()
                self.pasv_sock = None
            if peer[0] != "127.0.0.1":
                c.close()
                raise OSError("data connection from " + peer[0])
            c.settimeout(TIMEOUT)
            return c
        if self.port_addr is not None:
            host, port = self.port_addr
            self.port_addr = None
            if host != "127.0.0.1":
                raise OSError("PORT names " + host)
            c = socket.create_connection((host, port), timeout=TIMEOUT)
            return c
        raise OSError("no PASV or PORT before the data command")

    def send_data(self, data, stall_after=None):
        """RETR, LIST and NLST: the preliminary reply, the data, the final reply. With
        stall_after only that many bytes go, then nothing until the client's next command; an
        ABOR is answered as RFC 959 has it (426 for the transfer, then 226)."""
        self.reply("150 Opening data connection")
        try:
            c = self.data_connection()
        except OSError as e:
            self.reply("425 Cannot open data connection: %s" % e)
            return
        with c:
            if stall_after is None:
                c.sendall(data)
            else:
                c.sendall(data[:stall_after])
                raw = self.rfile.readline()
        if stall_after is None:
            self.reply("226 Transfer complete")
            return
        line = raw.rstrip(b"\r\n").decode("latin-1").lstrip("\xff\xf4\xf2")
        self.server.record(line)
        self.reply("426 Transfer aborted")
        self.reply("226 Abort successful" if line.upper() == "ABOR" else "500 Expected ABOR")

    def path_of(self, arg):
        if arg.startswith("/"):
            p = arg
        else:
            p = self.cwd.rstrip("/") + "/" + arg
        parts = []
        for part in p.split("/"):
            if part in ("", "."):
                continue
            if part == "..":
                if parts:
                    parts.pop()
                continue
            parts.append(part)
        return "/" + "/".join(parts)

    # --- the login sequence

    def login_sequence(self):
        s = self.server
        seq = []
        if s.firewall is not None:
            seq += [("USER", s.firewall[0], "331 Firewall password required"),
                    ("PASS", s.firewall[1], "230 Firewall login accepted"),
                    ("SITE", s.site_host, "220 Connected to %s" % s.site_host)]
        seq += [("USER", s.user, "331 Password required for site"),
                ("PASS", s.password, "230 Logged in to the site")]
        return seq

    def login_command(self, verb, arg):
        seq = self.login_sequence()
        want_verb, want_arg, answer = seq[self.step]
        if verb != want_verb or arg != want_arg:
            wanted = want_arg if want_verb != "PASS" else "*"
            shown = arg if verb != "PASS" else "*"
            return self.refuse("step %d: expected %s %s, got %s %s" % (
                self.step + 1, want_verb, wanted, verb, shown))
        self.step += 1
        if self.step == len(seq):
            self.logged_in = True
        self.reply(answer)
        return True

    def stall(self):
        """Says nothing more and waits until the client closes the connection."""
        self.conn.settimeout(STALL_TIMEOUT)
        try:
            while self.conn.recv(4096):
                pass
        except OSError:
            pass

    def listing_fault(self, mode):
        """The preliminary reply, part of the listing (or nothing), then the fault."""
        self.reply("150 Opening data connection")
        c = self.data_connection()
        part = unix_line("half.txt", 3, False).encode("latin-1") + b"\r\n-rw"
        if mode == "silent-data":
            part = b""
        c.sendall(part)
        if mode == "reset":
            wait_read_by_peer(c)  # what was sent is shown before the reset comes
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()
            self.reply("426 Connection reset; transfer aborted")
            return
        self.stall()
        c.close()

    # --- after the login

    def command(self, verb, arg):
        tree = self.server.tree
        if verb == "SYST":
            self.reply("215 UNIX Type: L8")
        elif verb == "TYPE":
            self.reply("200 Type set to " + arg)
        elif verb == "PWD":
            self.reply('257 "%s" is the current directory' % self.cwd)
        elif verb in ("CWD", "CDUP"):
            p = self.path_of(".." if verb == "CDUP" else arg)
            if p in tree:
                self.cwd = p
                self.reply("250 Directory changed to " + p)
            else:
                self.reply("550 No such directory")
        elif verb == "NOOP":
            self.reply("200 NOOP ok")
        elif verb == "PASV":
            if self.pasv_sock is not None:
                self.pasv_sock.close()
            self.pasv_sock = socket.socket()
            self.pasv_sock.bind(("127.0.0.1", 0))
            self.pasv_sock.listen(1)
            port = self.pasv_sock.getsockname()[1]
            self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
        elif verb == "PORT":
            try:
                n = [int(x) for x in arg.split(",")]
                if len(n) != 6 or any(x < 0 or x > 255 for x in n):
                    raise ValueError
            except ValueError:
                self.reply("501 Bad PORT")
                return
            self.port_addr = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
            self.reply("200 PORT command successful")
        elif verb == "NLST" and arg.startswith("-") and self.server.refuse_flags:
            self.reply("550 Can't check for file existence")
        elif verb in ("LIST", "NLST"):
            entries = tree.get(self.cwd, {})
            lines = []
            for name in sorted(entries):
                body = entries[name]
                if verb == "NLST" and not arg.startswith("-"):
                    lines.append(name)
                else:
                    lines.append(unix_line(name, 0 if body is None else len(body), body is None))
            self.send_data("".join(l + "\r\n" for l in lines).encode("latin-1"))
        elif verb == "RETR":
            body = tree.get(self.cwd, {}).get(arg)
            offset, self.rest = self.rest, 0
            if body is None:
                self.reply("550 No such file")
            else:
                self.send_data(body[offset:], self.server.stall_after)
        elif verb == "STOR":
            self.reply("150 Ready to receive")
            try:
                c = self.data_connection()
            except OSError as e:
                self.reply("425 Cannot open data connection: %s" % e)
                return
            chunks = []
            with c:
                while True:
                    b = c.recv(65536)
                    if not b:
                        break
                    chunks.append(b)
            tree.setdefault(self.cwd, {})[arg] = b"".join(chunks)
            self.reply("226 Transfer complete")
        elif verb == "DELE":
            if tree.get(self.cwd, {}).pop(arg, None) is None:
                self.reply("550 No such file")
            else:
                self.reply("250 Deleted")
        elif verb == "MKD":
            p = self.path_of(arg)
            tree.setdefault(p, {})
            tree.setdefault(self.cwd, {})[arg] = None
            self.reply('257 "%s" created' % p)
        elif verb == "REST":
            if self.server.refuse_rest:
                self.reply("502 REST not implemented")
            else:
                self.rest = int(arg)
                self.reply("350 Restarting at " + arg)
        elif verb == "ABOR":
            self.reply("226 Abort successful")
        else:
            self.reply("502 Command not implemented")

    def run(self):
        close_at = self.server.close_at
        stall_at = self.server.stall_at
        if stall_at == "greeting":
            self.stall()
            return
        if close_at == "greeting":
            return
        if close_at == "mid-reply":
            self.conn.sendall(b"220-Welcome\r\n220 sc")
            return
        self.reply(self.server.greeting)
        while True:
            raw = self.rfile.readline()
            if not raw:
                return
            line = raw.rstrip(b"\r\n").decode("latin-1")
            # Telnet interrupt bytes before ABOR are not part of the command.
            line = line.lstrip("\xff\xf4\xf2")
            self.server.record(line)
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            if verb == "QUIT":
                self.reply("221 Goodbye")
                return
            if not self.logged_in:
                if not self.login_command(verb, arg):
                    return
                if self.logged_in and close_at == "after-login":
                    return
                continue
            if stall_at == "reply" and verb == "SYST":
                self.stall()
                return
            if stall_at == "pasv" and verb == "PASV":
                self.stall()
                return
            if verb in ("LIST", "NLST") and not (verb == "NLST" and arg.startswith("-")
                                                  and self.server.refuse_flags):
                if stall_at in ("silent-data", "half-listing"):
                    self.listing_fault(stall_at)
                    return
                if self.server.reset_at == "listing":
                    self.listing_fault("reset")
                    continue
            if close_at == "listing" and verb in ("LIST", "NLST"):
                self.reply("150 Opening data connection")
                c = self.data_connection()
                with c:
                    c.sendall(unix_line("half.txt", 3, False).encode("latin-1") + b"\r\n-rw")
                return
            self.command(verb, arg)


class ScriptedFtp:
    def __init__(self, user="site", password="site-pw", firewall=None, site_host="site",
                 tree=None, sessions=None, greeting="220 scripted server ready", close_at=None,
                 stall_at=None, reset_at=None, refuse_flags=False, refuse_rest=False,
                 stall_after=None):
        self.user = user
        self.password = password
        self.firewall = firewall
        self.site_host = site_host
        self.tree = {k: dict(v) for k, v in (tree or DEFAULT_TREE).items()}
        self.sessions = sessions  # None: until stopped
        self.greeting = greeting
        self.close_at = close_at
        self.stall_at = stall_at
        self.reset_at = reset_at
        self.refuse_flags = refuse_flags
        self.refuse_rest = refuse_rest
        self.stall_after = stall_after
        self.commands = []
        self.errors = []
        self._lock = threading.Lock()
        self._sock = socket.socket()
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(4)
        self.port = self._sock.getsockname()[1]
        self._thread = None
        self._stopping = False

    def record(self, line):
        with self._lock:
            self.commands.append(line)

    def note(self, why):
        with self._lock:
            self.errors.append(why)

    def _serve(self):
        served = 0
        self._sock.settimeout(0.2)
        while not self._stopping and (self.sessions is None or served < self.sessions):
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(TIMEOUT)
            try:
                with conn:
                    Session(self, conn).run()
            except (OSError, IndexError) as e:
                self.note("session ended: %s" % e)
            served += 1

    def start(self):
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()
        return self

    def wait(self, timeout=None):
        if self._thread is not None:
            self._thread.join(timeout)

    def stop(self):
        self._stopping = True
        self.wait(5)
        self._sock.close()


def _pair(text):
    u, sep, p = text.partition(":")
    if not sep:
        raise argparse.ArgumentTypeError("expected USER:PASSWORD")
    return (u, p)


def self_test():
    import ftplib

    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    # Through the firewall, in the right order, passive and active.
    srv = ScriptedFtp(user="site", password="pw", firewall=("fw", "fwpw"),
                      site_host="ftp.example.org").start()
    for passive in (True, False):
        f = ftplib.FTP()
        f.connect("127.0.0.1", srv.port, timeout=TIMEOUT)
        f.set_pasv(passive)
        check(f.sendcmd("USER fw").startswith("331"), "firewall USER")
        check(f.sendcmd("PASS fwpw").startswith("230"), "firewall PASS")
        check(f.sendcmd("SITE ftp.example.org").startswith("220"), "SITE")
        check(f.sendcmd("USER site").startswith("331"), "site USER")
        check(f.sendcmd("PASS pw").startswith("230"), "site PASS")
        lines = []
        f.retrlines("LIST", lines.append)
        check(any(l.endswith(" readme.txt") for l in lines), "listing: %r" % lines)
        f.storbinary("STOR up.bin", __import__("io").BytesIO(b"x" * 70000))
        got = bytearray()
        f.retrbinary("RETR up.bin", got.extend)
        check(bytes(got) == b"x" * 70000, "STOR then RETR")
        f.quit()
    check(srv.errors == [], "errors in the right order: %r" % srv.errors)

    # The site's USER before the firewall's: refused and noted.
    f = ftplib.FTP()
    f.connect("127.0.0.1", srv.port, timeout=TIMEOUT)
    try:
        f.sendcmd("USER site")
        check(False, "a wrong order was accepted")
    except ftplib.error_perm as e:
        check(str(e).startswith("530"), "refusal: %s" % e)
    f.close()
    srv.wait(0.5)
    check(srv.errors == ["step 1: expected USER fw, got USER site"],
          "order error noted: %r" % srv.errors)
    srv.stop()

    for f in failures:
        print("FAIL", f)
    print("self-test", "failed" if failures else "passed")
    return 1 if failures else 0


def main(argv):
    ap = argparse.ArgumentParser(description="scripted FTP server for tests")
    ap.add_argument("--serve", action="store_true")
    ap.add_argument("--self-test", action="store_true")
    ap.add_argument("--user", type=_pair, default=("site", "site-pw"))
    ap.add_argument("--firewall", type=_pair, default=None)
    ap.add_argument("--site-host", default="site")
    ap.add_argument("--sessions", type=int, default=1)
    args = ap.parse_args(argv)
    if args.self_test:
        return self_test()
    if not args.serve:
        ap.print_help()
        return 2
    srv = ScriptedFtp(user=args.user[0], password=args.user[1], firewall=args.firewall,
                      site_host=args.site_host, sessions=args.sessions)
    print(srv.port, flush=True)
    srv.start()
    srv.wait()
    srv.stop()
    for c in srv.commands:
        print("CMD", c)
    for e in srv.errors:
        print("ERROR", e)
    if not srv.errors:
        print("OK")
    sys.stdout.flush()
    return 1 if srv.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
