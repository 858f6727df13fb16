"""The README's run command, word for word, in a fresh clone.

A user who has just cloned the repository types the run command from the
README; it must build the program and show its first screen, and Ctrl-C
must end it. The clone is of the committed tree, as a user would get it.
"""

import os
import re
import subprocess
import unittest

from harness import REPO, Sandbox, Session, scaled
from program import DOC


def readme_command(heading):
    """The indented command line that follows the README line starting with
    heading."""
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        text = f.read()
    at = text.index(heading)
    match = re.search(r"^    (\S.*)$", text[at:], re.MULTILINE)
    return match.group(1)


class ReadmeRunCommand(unittest.TestCase):
    def test_builds_and_shows_the_first_screen_in_a_fresh_clone(self):
        command = readme_command("Run the viewer")
        self.assertEqual(command, "scripts/run.sh")
        with Sandbox() as box:
            clone = box.path("lisero")
            subprocess.run(["git", "clone", "-q", REPO, clone], check=True)
            with Session("/bin/sh", clone, args=["-c", command]) as s:
                # One line says what the wait is for before the build starts.
                s.wait_for(lambda screen: any("lisero: building build/lisero" in row for row in screen),
                           timeout=scaled(120))
                title = DOC[0]
                # The first run builds the whole program.
                s.wait_for(lambda screen: screen[0].startswith(title), timeout=scaled(600))
                s.wait_for(lambda screen: screen[24].startswith(" Top Of File:"), timeout=scaled(10))
                s.send("C-c")
                self.assertEqual(s.wait_exit(), 0)
            self.assertTrue(os.access(os.path.join(clone, "build", "lisero"), os.X_OK))


if __name__ == "__main__":
    unittest.main()
