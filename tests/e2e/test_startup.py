"""zelk's start-up as a user meets it: the banner, the usage text, finding zelk.ini, loading
zelk.bin or running zelk-opt first (beside the program or along PATH), the messages of the
failed start-ups, and the terminal given back exactly as it was at exit."""

import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


TITLE = "ZELK : a full-screen FTP client for the text terminal"
VERSION = "Version 0.70 of Apr 30 1996, 13:26:26"
VIEW = " Control Connection : "
CONVERTED = "zelk-opt : ok"
READ = "Options from "
CONVERTING = "Converting it into "
FAILED = "Failed to read/convert zelk.ini."
SYSTEM_PATH = "/usr/bin:/bin"
IS_ROOT = os.geteuid() == 0
UNPRIVILEGED = "nobody"  # the account zelk runs as where root would read any file


def sample_ini(password="someone@example.org", extra=""):
    with open(harness.source_path("zelk.ini")) as f:
        text = f.read()
    assert "fill-in-own-contact" in text
    return text.replace("fill-in-own-contact", password) + extra


def write(path, text, mode=0o600):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def text_after(lines, first):
    """The non-empty lines from the one that contains first on."""
    for i, line in enumerate(lines):
        if first in line:
            return [x.rstrip() for x in lines[i:] if x.strip()]
    return []


class Install:
    """zelk (and zelk-opt) copied into a directory whose name has blanks; with current, the
    ini and beside it a current zelk.bin, made once for the whole file."""

    _current_bin = None

    def __init__(self, with_converter=True, ini=None, name="my programs", current=False):
        self.dir = os.path.join(harness.tempdir(), name)
        os.makedirs(self.dir)
        self.zelk = os.path.join(self.dir, "zelk")
        shutil.copy2(harness.build_path("zelk"), self.zelk)
        if with_converter:
            shutil.copy2(harness.build_path("zelk-opt"), os.path.join(self.dir, "zelk-opt"))
        self.ini = self.zelk + ".ini"
        self.bin = self.zelk + ".bin"
        if current:
            ini = sample_ini()
        if ini is not None:
            write(self.ini, ini)
        if current:
            shutil.copyfile(self.current_bin(), self.bin)  # written after the ini: newer
            os.chmod(self.bin, 0o600)

    def give_to_unprivileged_account(self):
        """Makes the installation an unprivileged account's own (run as root): the argv
        that runs zelk as that account."""
        try:
            pw = pwd.getpwnam(UNPRIVILEGED)
        except KeyError:
            raise AssertionError("these cases run zelk as the unprivileged account %r when the "
                                 "tests run as root, and there is no such account" % UNPRIVILEGED)
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            raise AssertionError("these cases run zelk as %r through setpriv (util-linux), "
                                 "which is missing" % UNPRIVILEGED)
        top = self.dir
        while top != "/" and os.path.dirname(top) != tempfile.gettempdir():
            top = os.path.dirname(top)
        os.chmod(top, 0o755)  # the way down to the installation
        for d, _, files in os.walk(self.dir):
            os.chown(d, pw.pw_uid, pw.pw_gid)
            for f in files:
                os.chown(os.path.join(d, f), pw.pw_uid, pw.pw_gid)
        return [setpriv, "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid, "--clear-groups",
                "--", self.zelk]

    @classmethod
    def current_bin(cls):
        """A zelk.bin that zelk-opt made from sample_ini()."""
        if cls._current_bin is None:
            d = harness.tempdir()
            write(os.path.join(d, "zelk.ini"), sample_ini())
            out = os.path.join(d, "zelk.bin")
            r = subprocess.run([harness.build_path("zelk-opt"), os.path.join(d, "zelk.ini"), out],
                               capture_output=True, text=True, timeout=30)
            assert r.returncode == 0 and os.path.getsize(out) == 3736, r.stdout
            cls._current_bin = out
        return cls._current_bin


class Startup(unittest.TestCase):
    def run_zelk(self, argv, cwd=None, env=None, rows=25, cols=80, on_console=None,
                 hostless=None):
        """Runs zelk until its view shows, leaves it with F10 and y; returns the screen after
        the end. on_console(t) runs first, while zelk still writes lines to the terminal.
        hostless: zelk gets no host (and opens the bookmark chooser); by default, when argv
        is the program alone."""
        cwd = cwd or harness.tempdir()
        with harness.Tmux(argv, cwd=cwd, env=env, rows=rows, cols=cols) as t:
            if on_console:
                on_console(t)
            if hostless if hostless is not None else len(argv) == 1:
                t.close_chooser()
            t.wait_for(VIEW, row=0)
            t.wait_for("init() done......", row=2)
            t.exit_zelk()
            return t.capture()

    def run_failing(self, argv, cwd=None, env=None, cols=200):
        """Runs a start-up that ends by itself; returns (status, screen). Wide, so that lines
        naming long paths stay whole."""
        cwd = cwd or harness.tempdir()
        with harness.Tmux(argv, cwd=cwd, env=env, cols=cols) as t:
            status = t.wait_exit(timeout=15)
            t.check_given_back()
            return status, t.capture()

    # --- the normal start and its converter run

    def test_first_start_converts_then_shows_the_view_and_exits_cleanly(self):
        inst = Install(ini=sample_ini())
        screen = self.run_zelk([inst.zelk])
        after = text_after(screen, TITLE)
        self.assertEqual(after[:5], [TITLE, VERSION, READ + inst.ini, CONVERTING + inst.bin,
                                     CONVERTED], screen)
        self.assertEqual(len(read(inst.bin)), 3736)

    def test_paths_longer_than_the_old_limit(self):
        name = "/".join(["a directory with a long name %d" % i for i in range(12)])
        inst = Install(ini=sample_ini(), name=name)
        self.assertGreater(len(inst.ini), 400)
        screen = self.run_zelk([inst.zelk])
        self.assertIn(CONVERTED, text_after(screen, TITLE))
        self.assertEqual(len(read(inst.bin)), 3736)

    def test_options_file_states(self):
        """Which zelk.bin is used as it is and which one makes zelk run the converter."""

        def flip(at):
            def damage(inst):
                data = bytearray(read(inst.bin))
                data[at] ^= 0x01
                with open(inst.bin, "wb") as f:
                    f.write(data)
                st = os.stat(inst.ini)
                os.utime(inst.bin, (st.st_mtime + 10, st.st_mtime + 10))
            return damage

        def truncate(n):
            def damage(inst):
                data = read(inst.bin)[:n]
                with open(inst.bin, "wb") as f:
                    f.write(data)
            return damage

        def extra(inst):
            with open(inst.bin, "ab") as f:
                f.write(b"\xab" * 300)

        def older(inst):
            # The bin goes back in time, not the ini forward: the converter's fresh bin must
            # come out newer than the ini.
            st = os.stat(inst.ini)
            os.utime(inst.bin, (st.st_mtime - 1, st.st_mtime - 1))

        def same_time(inst):
            st = os.stat(inst.ini)
            os.utime(inst.bin, (st.st_mtime, st.st_mtime))

        def chmod(mode):
            return lambda inst: os.chmod(inst.bin, mode)

        cases = [
            ("current", lambda inst: None, False),
            ("same time as the ini", same_time, False),
            ("extra bytes after the checksum", extra, False),
            ("missing", lambda inst: os.remove(inst.bin), True),
            ("a second older than the ini", older, True),
            ("wrong header", flip(5), True),
            ("no checksum (3732 bytes)", truncate(3732), True),
            ("cut inside the record", truncate(1000), True),
            ("wrong checksum", flip(64 + 200), True),
        ]
        if IS_ROOT:
            # Root may read and write any file: a current, intact one is loaded as it is.
            cases += [("read-only, as root", chmod(0o444), False),
                      ("not readable, as root", chmod(0o200), False)]
        for name, damage, converts in cases:
            with self.subTest(name):
                inst = Install(current=True)
                damage(inst)
                screen = self.run_zelk([inst.zelk])
                after = text_after(screen, TITLE)
                expected = [TITLE, VERSION, READ + inst.ini] + (
                    [CONVERTING + inst.bin, CONVERTED] if converts else [])
                self.assertEqual(after, expected, "\n".join(screen))
                self.assertEqual(len(read(inst.bin)), 3736 + (300 if name.startswith("extra") else 0))

    def test_a_zelk_bin_the_user_may_not_both_read_and_write(self):
        """It is rebuilt, so the converter runs; but the converter writes over the file in
        place and cannot open it, twice, so the start fails with status 1 and leaves the file
        as it was. Run as root, zelk runs as an unprivileged account here, so that the file
        is one the user really may not read or write."""
        for name, mode in (("read-only", 0o444), ("not readable (write-only)", 0o200)):
            with self.subTest(name):
                inst = Install(current=True)
                argv, cwd = [inst.zelk], None
                if IS_ROOT:
                    argv, cwd = inst.give_to_unprivileged_account(), inst.dir
                before = read(inst.bin)
                os.chmod(inst.bin, mode)
                status, screen = self.run_failing(argv, cwd=cwd)
                self.assertEqual(status, 1, "\n".join(screen))
                text = "".join(line.ljust(80) for line in screen)
                refused = "zelk-opt : cannot open file '%s' for writing" % inst.bin
                self.assertEqual(text.count(refused), 2, "\n".join(screen))
                self.assertEqual(text_after(screen, "Failed to read/convert zelk.ini.")[:1],
                                 ["Failed to read/convert zelk.ini."], "\n".join(screen))
                os.chmod(inst.bin, 0o600)
                self.assertEqual(read(inst.bin), before)

    def test_converter_found_only_along_path(self):
        inst = Install(with_converter=False, ini=sample_ini())
        tools = os.path.join(harness.tempdir(), "some tools")
        os.makedirs(tools)
        shutil.copy2(harness.build_path("zelk-opt"), os.path.join(tools, "zelk-opt"))
        screen = self.run_zelk([inst.zelk], env={"PATH": tools + ":" + SYSTEM_PATH})
        self.assertIn(CONVERTED, text_after(screen, TITLE))
        self.assertEqual(len(read(inst.bin)), 3736)

    def test_converter_never_taken_from_the_current_directory(self):
        inst = Install(with_converter=False, ini=sample_ini())
        here = harness.tempdir()
        marker = os.path.join(here, "ran")
        write(os.path.join(here, "zelk-opt"), "#!/bin/sh\necho x >> '%s'\n" % marker, 0o755)
        status, screen = self.run_failing([inst.zelk], cwd=here, env={"PATH": SYSTEM_PATH})
        self.assertEqual(status, 1)
        self.assertFalse(os.path.exists(marker))

    def test_wrong_key_names_wait_for_a_key_before_the_screen(self):
        text = sample_ini()
        self.assertIn("\n[keys]\n", text)
        inst = Install(ini=text.replace("\n[keys]\n", "\n[keys]\nexit = f10, nosuchkey\n"))

        def answer(t):
            t.wait_for("wrong key name: [nosuchkey]")
            t.wait_for("Press any key...")
            self.assertNotIn(VIEW, t.screen())
            t.send_keys("a")

        screen = self.run_zelk([inst.zelk], on_console=answer)
        after = text_after(screen, TITLE)
        self.assertEqual(after[:5], [TITLE, VERSION, READ + inst.ini, CONVERTING + inst.bin,
                                     "wrong key name: [nosuchkey]"])
        self.assertIn(CONVERTED, after)

    # --- finding zelk.ini

    def test_ini_in_the_current_directory_then_along_path(self):
        inst = Install()
        here = os.path.join(harness.tempdir(), "work dir")
        os.makedirs(here)
        conf = os.path.join(harness.tempdir(), "conf dir")
        os.makedirs(conf)
        env = {"PATH": conf + ":" + SYSTEM_PATH}

        write(os.path.join(conf, "zelk.ini"), sample_ini(), 0o644)
        self.run_zelk([inst.zelk], cwd=here, env=env)
        self.assertTrue(os.path.exists(os.path.join(conf, "zelk.bin")))

        write(os.path.join(here, "zelk.ini"), sample_ini(), 0o600)
        self.run_zelk([inst.zelk], cwd=here, env=env)
        self.assertTrue(os.path.exists(os.path.join(here, "zelk.bin")))

    def test_refused_files_beside_the_program_are_named_with_the_reason(self):
        """The trust rule covers the files beside the program too, and a FIFO in the place of
        either file hangs nothing; the converter cannot mend a refused zelk.bin."""

        def ini_others_may_write(inst):
            os.chmod(inst.ini, 0o664)

        def ini_fifo(inst):
            os.remove(inst.ini)
            os.mkfifo(inst.ini, 0o600)

        def bin_others_may_write(inst):
            shutil.copyfile(Install.current_bin(), inst.bin)
            os.chmod(inst.bin, 0o666)

        def bin_fifo(inst):
            os.mkfifo(inst.bin, 0o600)

        check = "check your PATH for old versions of ZELK.EXE and ZELK-OPT.EXE"
        not_found = "Cannot find zelk.ini; terminating"
        cases = [
            # (what, set-up, the last lines, a line somewhere before them)
            ("an ini others may write", ini_others_may_write,
             ["%(ini)s is not used: group or others may write to it", not_found], None),
            ("a FIFO named zelk.ini", ini_fifo,
             ["%(ini)s is not used: it is not a regular file", not_found], None),
            ("a zelk.bin others may write", bin_others_may_write,
             ["%(bin)s: group or others may write to it", FAILED, check], None),
            ("a FIFO named zelk.bin", bin_fifo, ["%(bin)s: it is not a regular file", FAILED, check],
             "zelk-opt : cannot open file '%(bin)s' for writing: it is not a regular file"),
        ]
        for what, prepare, tail, also in cases:
            with self.subTest(what):
                inst = Install(ini=sample_ini())
                prepare(inst)
                status, screen = self.run_failing([inst.zelk], env={"PATH": SYSTEM_PATH})
                self.assertEqual(status, 1)
                names = {"ini": inst.ini, "bin": inst.bin}
                after = text_after(screen, TITLE)
                self.assertEqual(after[-len(tail):], [l % names for l in tail], "\n".join(screen))
                if also:
                    self.assertIn(also % names, after)

    def test_the_build_reads_the_clones_zelk_ini(self):
        """build/zelk finds, beside itself, the clone's own zelk.ini: an edit of it counts."""
        beside = os.path.join(harness.BUILD_DIR, "zelk.ini")
        self.assertEqual(os.path.realpath(beside), os.path.realpath(harness.source_path("zelk.ini")))

    def test_the_users_config_dir_comes_first(self):
        """~/.config/zelk/zelk.ini wins over the one beside the program, and zelk.bin is made
        beside it; XDG_CONFIG_HOME moves the place."""
        inst = Install(ini=sample_ini(password="beside@example.org"))
        home = harness.tempdir()
        conf = os.path.join(home, ".config", "zelk")
        os.makedirs(conf)
        mine = os.path.join(conf, "zelk.ini")
        write(mine, sample_ini(), 0o644)
        screen = self.run_zelk([inst.zelk], env={"HOME": home})
        self.assertEqual(text_after(screen, TITLE)[2:4], [READ + mine, CONVERTING +
                                                          os.path.join(conf, "zelk.bin")])
        self.assertFalse(os.path.exists(inst.bin))
        xdg = harness.tempdir()
        os.makedirs(os.path.join(xdg, "zelk"))
        other = os.path.join(xdg, "zelk", "zelk.ini")
        write(other, sample_ini())
        screen = self.run_zelk([inst.zelk], env={"HOME": home, "XDG_CONFIG_HOME": xdg})
        self.assertEqual(text_after(screen, TITLE)[2], READ + other)

    # --- an installation

    def install_prefix(self, prefix=None):
        """cmake --install of the build into prefix (a fresh one that others may enter when
        none is given); returns the prefix."""
        if prefix is None:
            top = harness.tempdir()
            os.chmod(top, 0o755)
            prefix = os.path.join(top, "prefix")
        r = subprocess.run(["cmake", "--install", harness.BUILD_DIR, "--prefix", prefix],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return prefix

    def test_a_shared_installation_works_for_every_user_and_keeps_its_ini(self):
        """Installed under a prefix the user cannot write (root's, run as nobody; without
        root, a directory made read-only), zelk starts: zelk.bin goes into the user's cache.
        Installing again keeps the edited zelk.ini and puts the sample beside it."""
        prefix = self.install_prefix()
        bindir = os.path.join(prefix, "bin")
        ini = os.path.join(bindir, "zelk.ini")
        self.assertEqual(stat.S_IMODE(os.stat(ini).st_mode), 0o644)
        with open(ini) as f:
            edited = f.read().replace("fill-in-own-contact", "admin@example.org")
        with open(ini, "w") as f:
            f.write(edited)
        home = harness.tempdir()
        argv = [os.path.join(bindir, "zelk")]
        if IS_ROOT:
            os.chmod(home, 0o755)
            os.chown(home, 65534, 65534)
            argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv
        else:
            os.chmod(bindir, 0o555)
        cached = os.path.join(home, ".cache", "zelk", "zelk.bin")
        for converts in (True, False):
            screen = self.run_zelk(argv, cwd=home, env={"HOME": home, "PATH": SYSTEM_PATH},
                                   hostless=True)
            self.assertEqual(text_after(screen, TITLE)[2:], [READ + ini] + (
                [CONVERTING + cached, CONVERTED] if converts else []), "\n".join(screen))
        self.assertEqual(len(read(cached)), 3736)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(cached)).st_mode), 0o700)
        self.assertFalse(os.path.exists(os.path.join(bindir, "zelk.bin")))
        if not IS_ROOT:
            os.chmod(bindir, 0o755)
        # An upgrade: the user's zelk.ini stays as edited; the new sample goes beside it.
        self.install_prefix(prefix)
        with open(ini) as f:
            self.assertEqual(f.read(), edited)
        with open(os.path.join(bindir, "zelk.ini.sample")) as f:
            self.assertIn("fill-in-own-contact", f.read())

    # --- start-ups that end at once

    def test_options_and_urls_are_no_host_names(self):
        """Nothing of these is looked up, not even zelk.ini: the usage text or a one-line
        refusal comes at once."""
        usage = "Usage : zelk [hostname[:[port]directory]] [user id]"
        url = "zelk takes a host name, not a URL: hostname[:[port]directory]"
        cases = [(["--help"], 0, usage), (["-h"], 0, usage), (["-x"], 1, usage),
                 (["--", "host"], 1, usage), (["-"], 1, usage),
                 (["ftp://127.0.0.1/pub"], 1, url), (["FTP://127.0.0.1"], 1, url),
                 (["sftp://user@127.0.0.1:22/x", "user"], 1, url), (["a+b.c-d://x"], 1, url)]
        for args, status, line in cases:
            with self.subTest(args=args):
                inst = Install()
                got, screen = self.run_failing([inst.zelk] + args, env={"PATH": SYSTEM_PATH})
                self.assertEqual(got, status)
                self.assertEqual(text_after(screen, TITLE), [TITLE, VERSION, line])


    def test_start_ups_that_end_at_once(self):
        """Each ends with status 1 and its lines after the banner, the terminal as before,
        and no zelk.bin made anywhere."""

        def ini_others_may_write(here):
            write(os.path.join(here, "zelk.ini"), sample_ini(), 0o666)

        cases = [
            # (what, zelk-opt beside zelk, zelk.ini beside it, arguments, set-up of the
            # current directory, the lines from the title on)
            ("an ini others may write, in the current directory", True, None, [],
             ini_others_may_write, [TITLE, VERSION, "%(here)s/zelk.ini is not used: group or "
                                    "others may write to it", "Cannot find zelk.ini; terminating"]),
            # No zelk.ini anywhere: the arguments are looked at first.
            ("more than two arguments", True, None, ["a", "b", "c"], None,
             [TITLE, VERSION, "Usage : zelk [hostname[:[port]directory]] [user id]"]),
            ("no zelk.ini anywhere", True, None, [], None,
             [TITLE, VERSION, "Cannot find zelk.ini; terminating"]),
            ("no converter anywhere", False, sample_ini(), [], None,
             [TITLE, VERSION, READ + "%(ini)s"] + [CONVERTING + "%(bin)s",
                                                   "zelk-opt could not be started"] * 2 + [
              "%(bin)s: it does not exist", FAILED,
              "check your PATH for old versions of ZELK.EXE and ZELK-OPT.EXE"]),
        ]
        for what, converter, ini, args, prepare, lines in cases:
            with self.subTest(what):
                inst = Install(with_converter=converter, ini=ini)
                here = harness.tempdir()
                if prepare:
                    prepare(here)
                status, screen = self.run_failing([inst.zelk] + args, cwd=here,
                                                  env={"PATH": SYSTEM_PATH})
                self.assertEqual(status, 1)
                names = {"here": here, "ini": inst.ini, "bin": inst.bin}
                self.assertEqual(text_after(screen, TITLE), [l % names if "%(" in l else l
                                                             for l in lines], "\n".join(screen))
                for d in (here, inst.dir):
                    self.assertNotIn("zelk.bin", os.listdir(d))

    def test_a_converter_that_makes_nothing_runs_twice_then_the_start_fails(self):
        inst = Install(with_converter=False, ini=sample_ini())
        log = os.path.join(harness.tempdir(), "runs")
        write(os.path.join(inst.dir, "zelk-opt"),
              '#!/bin/sh\nprintf "%%s|%%s\\n" "$1" "$2" >> "%s"\n' % log, 0o755)
        status, screen = self.run_failing([inst.zelk], env={"PATH": SYSTEM_PATH})
        self.assertEqual(status, 1)
        self.assertEqual(text_after(screen, TITLE), [
            TITLE, VERSION, READ + inst.ini, CONVERTING + inst.bin, CONVERTING + inst.bin,
            inst.bin + ": it does not exist", FAILED,
            "check your PATH for old versions of ZELK.EXE and ZELK-OPT.EXE"])
        with open(log) as f:
            runs = f.read().splitlines()
        # Two runs, each with the two paths as two whole arguments (blanks included).
        self.assertEqual(runs, [inst.ini + "|" + inst.bin] * 2)

    def test_placeholder_password_is_refused_exactly(self):
        inst = Install(ini=sample_ini(password="fill-in-own-contact"))
        status, screen = self.run_failing([inst.zelk])
        self.assertEqual(status, 1)
        after = text_after(screen, TITLE)
        self.assertEqual(after[-2:], ["You have to customize zelk.ini prior to running ZELK.",
                                      "As a minimum, you should set your e-mail address."])
        # Only the exact text is the placeholder.
        inst = Install(ini=sample_ini(password="Fill-In-Own-Contact"))
        self.run_zelk([inst.zelk])
        inst = Install(ini=sample_ini(password=""))
        self.run_zelk([inst.zelk])

    # --- the debug log

    def test_debug_log_is_private_and_holds_the_start(self):
        inst = Install(ini=sample_ini().replace("debug = no", "debug = yes"))
        here = harness.tempdir()
        with harness.Tmux([inst.zelk], cwd=here) as t:
            t.close_chooser()
            t.wait_for("init() done......", row=2)
            log = os.path.join(here, "zelk.dbg.%d" % t.pid())
            harness.wait_until(lambda: os.path.exists(log), 5, what="debug log")
            self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)
            t.exit_zelk()
        with open(log) as f:
            text = f.read()
        self.assertTrue(text.startswith("-------------------starting-----------------\n"), text)
        self.assertIn("argv[1]={(null)}, buf1={}, buf2={}, port=21\n", text)
        self.assertTrue(text.endswith("--------------------- normal end --------------------\n"))

    def test_no_debug_log_without_the_option(self):
        inst = Install(ini=sample_ini())
        here = harness.tempdir()
        self.run_zelk([inst.zelk], cwd=here)
        self.assertEqual([f for f in os.listdir(here) if f.startswith("zelk.dbg")], [])


if __name__ == "__main__":
    harness.main()
