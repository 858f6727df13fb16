"""End-to-end tests of the program finding its own file however it was
started: in a chroot that holds just the program (no /proc, no /dev, no
terminal descriptions), in a directory whose path is longer than the system
takes in one call, and by unusual starts that --load must name the right
reason for (standard input closed, the working directory removed, a start
from a descriptor that closed with the exec, a program file that may be run
but not read).

Cases of another user run the program as nobody through setpriv.

Python standard library only.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

import harness
from documents import GUIDE, GUIDE_TEXT
from harness import NOBODY, read, sanitized, write
from program import DOC, document_file, first_page, load, stored

CHROOT = shutil.which("chroot") or "/usr/sbin/chroot"


def program_said(stderr):
    """What the program itself wrote to standard error: a sanitizer build's
    runtime adds warnings of its own (it cannot read a path this long from
    /proc either)."""
    return b"".join(line for line in stderr.splitlines(keepends=True) if not re.match(rb"==\d+==WARNING", line))


@unittest.skipUnless(os.geteuid() == 0, "a chroot needs the superuser")
class WithoutProc(harness.EndToEndTest):
    """A chroot that holds just the program (and its text file): no /proc,
    no /dev, no terminal descriptions."""

    def setUp(self):
        super().setUp()
        self.root = self.sandbox.path("root")
        self.program = self.sandbox.install("root/guide")
        if sanitized():
            self.skipTest("a sanitizer build needs its shared libraries")

    def test_load_and_print(self):
        done = subprocess.run([CHROOT, self.root, "/guide", "--load", "-"], input=GUIDE_TEXT,
                              capture_output=True, timeout=harness.scaled(30))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assertEqual(stored(read(self.program)), GUIDE)
        self.assert_only_files(self.root, "guide")
        done = subprocess.run([CHROOT, self.root, "/guide", "--print"], capture_output=True,
                              env={"LANG": "C.UTF-8"}, timeout=harness.scaled(30))
        self.assertEqual(done.stdout, GUIDE_TEXT)

    def test_the_viewer_dumps_loads_and_stores(self):
        runner = self.script("chroot.sh", "exec %s %s /guide" % (CHROOT, shlex.quote(self.root)))
        s = self.session(runner, cwd=self.sandbox.path())
        s.wait_for_screen(first_page(DOC))
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for_screen(first_page(DOC))
        self.assertEqual(read(os.path.join(self.root, "guide.TXT")), document_file(DOC))
        write(os.path.join(self.root, "guide.TXT"), document_file(GUIDE))
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(stored(read(self.program)), GUIDE)
        self.assert_only_files(self.root, "guide", "guide.TXT")


class LongPath(harness.EndToEndTest):
    """A program file in a directory whose path is over 5000 bytes, longer
    than the system takes in one call: reached from the directory the
    program starts in as ./guide."""

    LEVELS = 50

    def setUp(self):
        super().setUp()
        names = ["d%02d" % i + "x" * 96 for i in range(self.LEVELS)]
        fd = os.open(self.sandbox.path(), os.O_RDONLY | os.O_DIRECTORY)
        for name in names:
            os.mkdir(name, 0o755, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        self.deep = fd
        self.addCleanup(os.close, fd)
        self.put("guide", read(harness.BINARY), 0o755)
        self.path = os.path.join(self.sandbox.path(), *names, "guide")
        self.assertGreater(len(self.path), 5000)
        # A shell's cd goes by the whole path, which the system refuses:
        # the way down is taken a directory at a time, and the program
        # started from there as ./guide.
        self.starter = self.sandbox.path("deep.py")
        with open(self.starter, "w") as f:
            f.write("#!%s\nimport os, sys\nfor name in %r:\n    os.chdir(name)\n"
                    "os.execv('./guide', ['./guide'] + sys.argv[1:])\n" % (sys.executable, [self.sandbox.path()] + names))
        os.chmod(self.starter, 0o755)

    def put(self, name, data, mode=0o644):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode, dir_fd=self.deep)
        os.write(fd, data)
        os.fchmod(fd, mode)
        os.close(fd)

    def get(self, name):
        try:
            fd = os.open(name, os.O_RDONLY, dir_fd=self.deep)
        except FileNotFoundError:
            return None
        with os.fdopen(fd, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.deep))

    def test_load_and_print(self):
        self.put("doc.txt", GUIDE_TEXT)
        done = subprocess.run([self.starter, "--load", "doc.txt"], capture_output=True, timeout=harness.scaled(30))
        self.assertEqual((done.returncode, done.stdout, program_said(done.stderr)), (0, b"", b""))
        done = subprocess.run([self.starter, "--print"], capture_output=True, env={"LANG": "C.UTF-8"},
                              timeout=harness.scaled(30))
        self.assertEqual(done.stdout, GUIDE_TEXT)
        self.assertEqual(stored(self.get("guide")), GUIDE)
        self.assertEqual(self.names(), ["doc.txt", "guide"])

    def test_the_viewer_dumps_loads_and_stores(self):
        s = self.session(self.starter, cwd=self.sandbox.path())
        s.wait_for_screen(first_page(DOC))
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for_screen(first_page(DOC))
        self.assertEqual(self.get("guide.TXT"), document_file(DOC))
        self.put("guide.TXT", document_file(GUIDE))
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(stored(self.get("guide")), GUIDE)
        self.assertEqual(self.names(), ["guide", "guide.TXT"])


class Reasons(harness.EndToEndTest):
    """--load says the right reason when its start was unusual: standard
    input closed, the working directory removed, a start from a descriptor
    that closed with the exec, a program file that may be run but not
    read."""

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("bin/guide")
        self.before = read(self.program)
        self.text = self.sandbox.path("doc.txt")
        write(self.text, GUIDE_TEXT)

    def run_shell(self, script, *args, user=None):
        return harness.run_as(user, ["sh", "-c", script, "sh", *args], capture_output=True,
                              cwd=self.sandbox.path())

    def test_closed_standard_input(self):
        r = self.run_shell('exec "$1" --load - <&-', self.program)
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (1, "guide: standard input: cannot read: Bad file descriptor\n"))
        self.assertEqual(read(self.program), self.before)

    def test_started_from_a_removed_working_directory(self):
        # Started by a relative path from a directory removed before the
        # start: the program is still found, through its parent.
        os.mkdir(self.sandbox.path("w"))
        r = self.run_shell('cd w && rmdir ../w && exec ../bin/guide --load "$1"', self.text)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(stored(read(self.program)), GUIDE)

    def test_started_from_a_descriptor_that_closed_with_the_exec(self):
        start = ("import os, sys\n"
                 "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_CLOEXEC)\n"
                 "os.execve(fd, ['guide', '--load', sys.argv[2]], dict(os.environ))\n")
        r = subprocess.run([sys.executable, "-c", start, self.program, self.text], capture_output=True,
                           timeout=harness.scaled(30))
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (7, "guide: cannot store the document: a program started from a descriptor cannot "
                          "store into itself\n"))
        self.assertEqual(read(self.program), self.before)

    def test_a_program_file_that_may_be_run_but_not_read(self):
        self.sandbox.give_to(NOBODY, "bin")
        os.chmod(self.program, 0o311)
        r = harness.run_as(NOBODY, [self.program, "--load", self.text], capture_output=True)
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (7, "guide: cannot store the document in %s: the program file cannot be read "
                          "(Permission denied)\n" % self.program))
        os.chmod(self.program, 0o755)
        self.assertEqual(read(self.program), self.before)


if __name__ == "__main__":
    unittest.main()
