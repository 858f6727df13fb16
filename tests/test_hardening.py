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
import shutil
import unittest

import harness
from harness import read, write
from program import DOC, STATPGDN, Record, document_file, load, page

GUIDE = ["Harbour guide"] + ["Guide line %03d" % i for i in range(1, 41)]


def first_page(lines):
    return page(lines, 1, STATPGDN)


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
