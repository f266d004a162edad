"""The external text viewer in a real terminal: it gets the terminal as the user had it,
the file name as one argument, and the program's screen comes back after it."""

import os
import unittest

import harness

VIEWER = r"""#!/bin/sh
stty -g > "$(dirname "$0")/stty.during"
for a in "$@"; do printf '%s\0' "$a"; done > "$(dirname "$0")/argv.out"
printf 'VIEWER RUNNING\n'
printf 'press enter: '
read answer
"""


class ExternalViewerTest(unittest.TestCase):
    def setUp(self):
        self.dir = harness.tempdir()
        self.viewer = os.path.join(self.dir, "view.sh")
        with open(self.viewer, "w") as f:
            f.write(VIEWER)
        os.chmod(self.viewer, 0o755)

    def run_viewer(self, name):
        demo = harness.build_path("viewer_demo")
        with harness.Tmux([demo, self.viewer + " --flag", name], cwd=self.dir) as t:
            t.wait_for("DEMO SCREEN")
            t.send_keys("x")
            # Full-screen mode is left: the viewer writes on the user's own screen.
            lines = t.wait_for("press enter:")
            self.assertNotIn("DEMO SCREEN", "\n".join(lines))
            # The viewer's line input works only when the terminal is back in its own mode.
            t.send_keys("Enter")
            lines = t.wait_for("BACK AGAIN")
            self.assertNotIn("VIEWER RUNNING", "\n".join(lines))
            t.send_keys("q")
            self.assertEqual(t.wait_exit(), 0)
            self.assertEqual(t.stty_after(), t.stty_before)
            with open(os.path.join(self.dir, "stty.during")) as f:
                self.assertEqual(f.read().strip(), t.stty_before)
        with open(os.path.join(self.dir, "argv.out"), "rb") as f:
            return f.read().split(b"\0")[:-1]

    def test_name_with_shell_characters_arrives_whole(self):
        name = "my file; touch pwned $(touch pwned2) `touch pwned3` \"q\" 'q'.txt"
        self.assertEqual(self.run_viewer(name), [b"--flag", name.encode()])
        for marker in ("pwned", "pwned2", "pwned3"):
            self.assertFalse(os.path.exists(os.path.join(self.dir, marker)))

    def test_leading_dash_is_not_an_option(self):
        self.assertEqual(self.run_viewer("-rf"), [b"--flag", b"./-rf"])


if __name__ == "__main__":
    harness.main()
