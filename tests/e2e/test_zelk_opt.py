"""zelk-opt as a user runs it: its messages, exit codes and the zelk.bin it writes."""

import os
import resource
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

FIXTURES = harness.source_path("tests", "fixtures", "ini")
USAGE = ("zelk-opt : wrong number of parameters\n"
         "\nzelk-opt : converts zelk.ini into zelk.bin\n"
         "usage: zelk-opt <zelk.ini> <zelk.bin>\n"
         "filenames must be fully qualified, no search is done\n\n")
OK = "\nzelk-opt : ok\n"


def fixture(name):
    return os.path.join(FIXTURES, name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ZelkOpt(unittest.TestCase):
    def setUp(self):
        self.prog = harness.build_path("zelk-opt")
        self.dir = harness.tempdir()

    def run_opt(self, *args, preexec_fn=None):
        """Runs zelk-opt without a terminal on standard input; (status, stdout)."""
        r = subprocess.run([self.prog, *args], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=20, cwd=self.dir, preexec_fn=preexec_fn)
        return r.returncode, r.stdout.decode("latin-1")

    def out(self, name="zelk.bin"):
        return os.path.join(self.dir, name)

    def test_wrong_number_of_arguments(self):
        for args in ([], ["a"], ["a", "b", "c"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_opt(*args), (1, USAGE))

    def test_missing_ini(self):
        missing = os.path.join(self.dir, "no such.ini")
        status, text = self.run_opt(missing, self.out())
        self.assertEqual(status, 2)
        self.assertEqual(text, "zelk-opt : file '%s' does not exist\n" % missing)
        self.assertFalse(os.path.exists(self.out()))

    def test_an_ini_that_is_no_regular_file_is_refused_and_the_output_left_alone(self):
        """A directory, or a FIFO that nobody writes (which would keep an open waiting)."""
        with open(self.out(), "wb") as f:
            f.write(b"old contents")
        fifo = os.path.join(self.dir, "zelk.ini")
        os.mkfifo(fifo)
        for ini in (self.dir, fifo):
            with self.subTest(ini=ini):
                self.assertEqual(self.run_opt(ini, self.out()), (
                    2, "zelk-opt : file '%s' cannot be read: it is not a regular file\n" % ini))
                self.assertEqual(read(self.out()), b"old contents")

    def test_output_that_is_the_input_is_refused(self):
        """zelk-opt X X, also through another path or a hard link to the same file."""
        ini = os.path.join(self.dir, "zelk.ini")
        with open(ini, "wb") as f:
            f.write(read(fixture("all_options.ini")))
        os.makedirs(os.path.join(self.dir, "sub"))
        linked = os.path.join(self.dir, "linked.ini")
        os.link(ini, linked)
        for out in (ini, os.path.join(self.dir, "sub", "..", "zelk.ini"), "zelk.ini", linked):
            with self.subTest(out=out):
                status, text = self.run_opt(ini, out)
                self.assertEqual(status, 3)
                self.assertEqual(text, "zelk-opt : cannot open file '%s' for writing: it is the "
                                       "input file\n" % out)
                self.assertEqual(read(ini), read(fixture("all_options.ini")))

    def test_output_that_cannot_be_opened(self):
        bad = os.path.join(self.dir, "missing dir", "zelk.bin")
        # Reported after the key-definition messages: the output is opened last.
        status, text = self.run_opt(fixture("keys_wrong.ini"), bad)
        self.assertEqual(status, 3)
        self.assertTrue(text.startswith("wrong key name: "), text)
        self.assertTrue(text.endswith("Press any key...\n"
                                      "zelk-opt : cannot open file '%s' for writing: "
                                      "No such file or directory\n" % bad), text)

    def test_new_output_is_private_and_a_planted_link_is_refused(self):
        out = self.out()
        status, _ = self.run_opt(fixture("empty.ini"), out)
        self.assertEqual(status, 0)
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o600)
        # A link in place of zelk.bin is not written through.
        victim = os.path.join(self.dir, "victim")
        with open(victim, "w") as f:
            f.write("keep me\n")
        link = self.out("linked.bin")
        os.symlink(victim, link)
        status, text = self.run_opt(fixture("empty.ini"), link)
        self.assertEqual(status, 3)
        self.assertIn("zelk-opt : cannot open file '%s' for writing" % link, text)
        self.assertEqual(read(victim), b"keep me\n")

    def test_short_writes_are_reported_and_still_ok(self):
        # A file size limit of 100 bytes: the header goes through, the record is cut, the
        # checksum fails.
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        status, text = self.run_opt(fixture("all_options.ini"), self.out(), preexec_fn=limit)
        self.assertEqual(status, 0)
        self.assertEqual(text, "zelk-opt : error writing output file\n" * 2 + OK)
        self.assertEqual(len(read(self.out())), 100)

    def test_never_ok_after_writing_into_what_is_no_regular_file(self):
        fifo = self.out("fifo.bin")
        os.mkfifo(fifo)
        for out in ("/dev/full", "/dev/null", fifo, self.dir):
            with self.subTest(out=out):
                status, text = self.run_opt(fixture("all_options.ini"), out)
                self.assertEqual(status, 3)
                self.assertNotIn("ok", text)
                reason = "Is a directory" if out == self.dir else "it is not a regular file"
                self.assertEqual(text, "zelk-opt : cannot open file '%s' for writing: %s\n"
                                 % (out, reason))

    def test_outputs_match_the_goldens(self):
        for name in ("empty", "all_options", "bad_values", "keys_rebind", "crlf"):
            with self.subTest(name=name):
                out = self.out(name + ".bin")
                self.assertEqual(self.run_opt(fixture(name + ".ini"), out), (0, OK))
                self.assertEqual(read(out), read(fixture(name + ".bin")))

    def test_running_twice_gives_the_same_file(self):
        first, second = self.out("1.bin"), self.out("2.bin")
        self.run_opt(fixture("all_options.ini"), first)
        self.run_opt(fixture("all_options.ini"), second)
        self.assertEqual(read(first), read(second))

    def test_longer_existing_file_keeps_its_tail(self):
        with open(self.out(), "wb") as f:
            f.write(b"\xaa" * 5000)
        self.assertEqual(self.run_opt(fixture("keys_rebind.ini"), self.out()), (0, OK))
        data = read(self.out())
        golden = read(fixture("keys_rebind.bin"))
        self.assertEqual(data[:len(golden)], golden)
        self.assertEqual(data[len(golden):], b"\xaa" * (5000 - len(golden)))

    def test_paths_with_blanks(self):
        ini = os.path.join(self.dir, "my config.ini")
        with open(ini, "wb") as f:
            f.write(read(fixture("all_options.ini")))
        out = self.out("my options.bin")
        self.assertEqual(self.run_opt(ini, out), (0, OK))
        self.assertEqual(read(out), read(fixture("all_options.bin")))

    def test_no_wait_without_a_terminal(self):
        status, text = self.run_opt(fixture("keys_wrong.ini"), self.out())
        self.assertEqual(status, 0)
        self.assertTrue(text.endswith("5 error(s) detected while processing key definitions.\n"
                                      "Press any key...\n" + OK), text)
        self.assertEqual(read(self.out()), read(fixture("keys_wrong.bin")))

    def test_wrong_key_names_wait_for_one_key_in_a_terminal(self):
        out = self.out()
        with harness.Tmux([self.prog, fixture("keys_wrong.ini"), out], cwd=self.dir,
                          cols=120) as t:
            lines = t.wait_for("Press any key...")
            screen = "\n".join(lines)
            expected = [
                "wrong key name: [a-name-that-is-far-too-long-to-be-any-key-name-at-all-0123456789-abcdef]",
                "wrong key name: [f13]",
                "wrong key name: []",
                "wrong key name: [shift-tab]",
                "wrong key name: []",
                "5 error(s) detected while processing key definitions.",
                "Press any key...",
            ]
            start = [i for i, l in enumerate(lines) if l.startswith("wrong key name: [a-name")]
            self.assertTrue(start, screen)
            got = [l.rstrip() for l in lines[start[0]:start[0] + len(expected)]]
            self.assertEqual(got, expected, screen)
            # It waits: asleep for the key, it has written nothing.
            harness.wait_until(t.asleep, 10, what="zelk-opt waiting for a key")
            self.assertFalse(t.exited(), screen)
            self.assertFalse(os.path.exists(out))
            t.send_keys("x")
            self.assertEqual(t.wait_exit(), 0)
            t.wait_for("zelk-opt : ok")
            self.assertEqual(read(out), read(fixture("keys_wrong.bin")))
            self.assertEqual(t.stty_after(), t.stty_before)


    def test_the_wait_takes_exactly_one_key(self):
        # Keys typed ahead beyond the one it waits for stay for whoever reads next.
        script = os.path.join(self.dir, "then-read.sh")
        with open(script, "w") as f:
            f.write('"$1" "$2" "$3"; read -r line; echo "next reader got [$line]"\n')
        out = self.out()
        with harness.Tmux(["sh", script, self.prog, fixture("keys_wrong.ini"), out],
                          cwd=self.dir, cols=120) as t:
            t.wait_for("Press any key...")
            t.send_literal("xyz")
            t.send_keys("Enter")
            t.wait_for("next reader got [yz]")
            self.assertEqual(t.wait_exit(), 0)

if __name__ == "__main__":
    harness.main()
