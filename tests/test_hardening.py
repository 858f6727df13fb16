"""End-to-end tests of the program against a hostile neighbourhood: another
user on the machine, a shared directory, files that are not what they seem,
and a terminal left in odd modes by an earlier program.

Each test sets up what an attacker could, on copies of the built program in
a temporary directory, and checks that nothing is lost and nobody gets in:
the write-back stays in the directory the run started in, and so on. Races
are run for enough rounds that their window is hit, and each test counts the
rounds in which it was.

Python standard library only.
"""

import os
import subprocess
import sys
import unittest

import harness
from harness import read, write
from program import DOC, PROMPT, STATPGDN, UNABLE, Record, document_file, load, page

GUIDE = ["Harbour guide"] + ["Guide line %03d" % i for i in range(1, 41)]


def first_page(lines):
    return page(lines, 1, STATPGDN)


# Another user's loop that plants a link at NAME over and over, until the
# file STOP appears.
PLANT_LINKS = """
import os, sys
target, name, stop = sys.argv[1:]
while not os.path.exists(stop):
    try:
        os.symlink(target, name)
    except FileExistsError:
        pass
"""


class Attacker:
    """A process of another user (nobody) running a Python loop, stopped
    and waited for at the end of the test."""

    def __init__(self, test, code, *args):
        self.stop = test.sandbox.path("stop-attacker")
        self.proc = subprocess.Popen(harness.drop_prefix("nobody") + [sys.executable, "-c", code, *args,
                                                                      self.stop])
        test.addCleanup(self.end)

    def end(self):
        if self.proc.poll() is None:
            write(self.stop, b"")
            self.proc.wait(timeout=harness.scaled(30))


class Dump(harness.EndToEndTest):
    ROUNDS = 30

    def test_a_link_planted_during_the_rotation_writes_nothing_through_it(self):
        # A directory that another user may write into, and a file of the
        # user's own elsewhere, which F6 must never write.
        shared = self.sandbox.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        victim = self.sandbox.path("victim.txt")
        write(victim, b"the user's own text\r\n", 0o644)
        program = self.sandbox.install("shared/lisero")
        attacker = Attacker(self, PLANT_LINKS, victim, os.path.join(shared, "lisero.TXT"))

        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        refused = 0
        for _ in range(self.ROUNDS):
            s.send("F1")
            s.wait_for(PROMPT)
            s.send("F6")
            lines = s.wait_for(lambda l: l[24].startswith(UNABLE) or l[24].startswith(STATPGDN))
            if lines[24].startswith(UNABLE):
                refused += 1
                s.send("Enter")
                s.wait_for(lambda l: l[24].startswith(STATPGDN))
        attacker.end()
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

        self.assertEqual(read(victim), b"the user's own text\r\n", "nothing written through a link")
        # The window between the rotation and the create was hit: a link
        # stood there at the create, which refused it.
        self.assertGreater(refused, 0, "the link never came in time")
        print("\n  link planted in time: %d of %d dumps" % (refused, self.ROUNDS))


REFUSED = "lisero: refusing to run set-user-ID or set-group-ID, with its owner's rights"


class SetId(harness.EndToEndTest):
    """A copy with the set-user-ID or set-group-ID bit of its owner (root),
    run by another user, would read and create files with the owner's
    rights: it must not start."""

    @unittest.skipUnless(os.geteuid() == 0, "needs a copy owned by another user than the one who runs it")
    def test_a_set_id_copy_run_by_another_user_refuses_to_start(self):
        for mode in (0o4755, 0o2755):
            with self.subTest(oct(mode)):
                program = self.sandbox.install("guide-%o" % mode)
                os.chmod(program, mode)
                s = self.session(program, user="nobody")
                self.assertEqual(s.wait_exit(), 1)
                lines = [l.rstrip() for l in s.after_exit_screen()]
                self.assertEqual(lines[:3], [harness.SHELL_PROMPT, REFUSED, ""],
                                 "one line, and no viewer")
                r = harness.run_as("nobody", [program], capture_output=True, stdin=subprocess.DEVNULL)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", REFUSED.encode() + b"\n"))


class WriteBack(harness.EndToEndTest):
    def test_stays_in_the_directory_the_run_started_in(self):
        # During the run the program's directory is moved away and a link to
        # another directory, with a program of the same name, put in its
        # place: Esc must not replace that other program.
        program = self.sandbox.install("a/guide")
        write(self.sandbox.path("a/guide.TXT"), document_file(GUIDE))
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        load(s, "guide", GUIDE)

        os.rename(self.sandbox.path("a"), self.sandbox.path("moved"))
        other = self.sandbox.install("b/guide")
        before = read(other)
        os.symlink("b", self.sandbox.path("a"))
        s.send("Escape")

        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(other), before, "the other program keeps its text")
        self.assertEqual(sorted(os.listdir(self.sandbox.path("b"))), ["guide"])
        self.assertEqual(Record(read(self.sandbox.path("moved/guide"))).document(), GUIDE,
                         "the started program holds the loaded document")


if __name__ == "__main__":
    unittest.main()
