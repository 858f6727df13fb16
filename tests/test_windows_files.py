"""End-to-end tests of the Windows program's files under wine: F6 writes
the same document text file as the Linux program, F9 and Esc write the
document back into the .exe and the next start shows it, a read-only
program file is error 5, a kill during the write-back leaves the old or the
new program whole, and --load moves a document between a Linux and a
Windows copy exactly, both ways.

They run only on the Windows build (tests/CMakeLists.txt), where
harness.WINDOWS holds and the program runs through the build's wine runner
in one wine session for the run (scripts/wine-session.sh). The Linux
program for the documents that move is LISERO_LINUX_BINARY (the optimised
build's); without it those tests are skipped.
"""

import os
import shutil
import signal
import subprocess
import time
import unittest

import harness
from harness import read, write
from program import DOC, OFFCNFG_AT, RECLEN, STATPGDN, Record, document_file, load, page

LINUX_BINARY = os.environ.get("LISERO_LINUX_BINARY", os.path.join(harness.REPO, "build", "lisero"))

# A document with glyphs outside ASCII, and a shorter one.
GUIDE = ["Harbour guide \u00bb f\u00fcr G\u00e4ste \u00ab"] + [
    "Guide line %03d: %s \u2550\u2591" % (i, "x" * (i % 50)) for i in range(1, 41)]
NOTES = ["Short notes \u2550 two"] + ["Note %02d" % i for i in range(1, 31)]


def utf8_text(lines):
    """A text as --load takes it from an editor: UTF-8, LF line ends."""
    return "".join(line + "\n" for line in lines).encode("utf-8")


def leftovers(directory):
    """The hidden copies and old programs that a write-back leaves."""
    return sorted(n for n in os.listdir(directory)
                  if n.startswith(".") and (n.endswith(".new") or n.endswith(".old")))


@unittest.skipUnless(harness.WINDOWS, "the Windows program's tests")
class WindowsTest(harness.EndToEndTest):
    def install(self, name, binary=None):
        """A copy of the program under test (or of binary) named name."""
        target = self.sandbox.path(name)
        shutil.copyfile(binary or harness.BINARY, target)
        os.chmod(target, 0o755)
        return target

    def command(self, program, *args):
        """The Windows program through wine; the Linux one as it is."""
        if program.endswith(".exe"):
            return harness.program_command(program, *args)
        return [program, *args]

    def run_program(self, program, *args, timeout=60):
        """A run without a console: (exit code, standard output, standard
        error)."""
        r = subprocess.run(self.command(program, *args), cwd=os.path.dirname(program),
                           capture_output=True, stdin=subprocess.DEVNULL,
                           timeout=harness.scaled(timeout))
        return r.returncode, r.stdout, r.stderr


class Exchange(WindowsTest):
    def test_f6_writes_what_linux_writes_and_keeps_the_backup(self):
        program = self.install("guide.exe")
        s = self.session(program)
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        for _ in range(2):
            s.send("F1")
            s.wait_for("guide.TXT: F6:Dump Text")
            s.send("F6")
            s.wait_for_screen(page(DOC, 1, STATPGDN))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(self.sandbox.path("guide.TXT")), document_file(DOC))
        self.assertEqual(read(self.sandbox.path("guide.BAK")), document_file(DOC))
        self.assert_only_files(self.sandbox.path(), "guide.BAK", "guide.TXT", "guide.exe")

    def test_f9_esc_writes_back_and_the_next_start_shows_it(self):
        program = self.install("guide.exe")
        before = read(program)
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        s = self.session(program)
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

        after = read(program)
        old, new = Record(before), Record(after)
        self.assertEqual(new.document(), GUIDE)
        self.assertEqual(new.offcnfg, old.at - 1)
        self.assertEqual(len(after), len(before))
        self.assertEqual(after[:old.at], before[:old.at], "nothing before the record changed")
        self.assertEqual(after[old.at + RECLEN:], before[old.at + RECLEN:], "nor behind it")

        s = self.session(program)
        s.wait_for_screen(page(GUIDE, 1, STATPGDN))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_only_files(self.sandbox.path(), "guide.TXT", "guide.exe")


class Failures(WindowsTest):
    def test_a_read_only_program_file_is_error_5_and_stays_as_it_was(self):
        program = self.install("guide.exe")
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        os.chmod(program, 0o444)  # wine's read-only attribute
        before = read(program)
        s = self.session(program)
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 5)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertIn("Runtime error 005 at 2000:0010.", lines)
        self.assertEqual(read(program), before)

        code, _, err = self.run_program(program, "--load", "guide.TXT", "--encoding", "cp437")
        self.assertEqual(code, 7)
        self.assertIn(b"the program file may not be written (Access denied)", err)
        self.assertEqual(read(program), before)
        self.assert_only_files(self.sandbox.path(), "guide.TXT", "guide.exe")


class KilledWriteBack(WindowsTest):
    """A run killed at any moment of its write-back leaves the old program
    or the new one, whole, under the program's name once any program in
    the directory has started again. Each kill is timed from the moment the
    new copy appears beside the program."""

    ROUNDS = 12
    # The kills come this much later each round, from the moment the copy
    # appears: while it is written, while it is put in place, and after.
    STEP = 0.002

    def test_the_program_file_is_old_or_new_and_whole(self):
        program = self.install("guide.exe")
        other = self.install("manual.exe")
        write(self.sandbox.path("notes.txt"), utf8_text(NOTES))
        old = read(program)
        self.assertEqual(self.run_program(program, "--load", "notes.txt")[0], 0)
        new = read(program)
        self.assertEqual(Record(new).document(), NOTES)
        during = 0
        for i in range(self.ROUNDS):
            with self.subTest(round=i):
                write(program, old, 0o755)
                run = subprocess.Popen(self.command(program, "--load", "notes.txt"),
                                       cwd=self.sandbox.path(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + harness.scaled(30)
                while (not any(n.endswith(".new") for n in leftovers(self.sandbox.path()))
                       and run.poll() is None and time.monotonic() < deadline):
                    time.sleep(0.0005)
                time.sleep(self.STEP * i)
                during += run.poll() is None
                run.send_signal(signal.SIGKILL)
                run.wait()
                # A copy that outlives the kill is whole: the system deletes
                # one that is not, once it has closed the killed run's
                # handles (wine's server does so a moment after the kill).
                # Only a kill between the copy's create and its mark for
                # deletion leaves it, empty.
                def unwhole():
                    return [n for n in leftovers(self.sandbox.path())
                            if n.endswith(".new") and read(self.sandbox.path(n)) not in (new, b"")]
                deadline = time.monotonic() + harness.scaled(5)
                while unwhole() and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertEqual(unwhole(), [], "a copy that is not whole")
                # Whatever the kill left, older than a write-back takes.
                for name in leftovers(self.sandbox.path()):
                    os.utime(self.sandbox.path(name), (time.time() - 3600,) * 2)
                # Any program of the directory puts the program's name right.
                self.assertEqual(self.run_program(other, "--version")[0], 0)
                self.assertIn(read(program), (old, new), "the old program or the new one, whole")
                self.assertEqual(leftovers(self.sandbox.path()), [])
        self.assertGreater(during, 0, "a kill while the write-back ran")

    def test_a_start_puts_back_a_program_whose_name_a_kill_left_missing(self):
        # As a run killed between the two renames leaves the directory: the
        # old program and the whole new copy under names of their own.
        program = self.install("guide.exe")
        other = self.install("manual.exe")
        old = read(program)
        new = bytearray(old)
        new[Record(old).at + 40] ^= 1
        os.rename(program, self.sandbox.path(".guide.exe.Ab12Cd.old"))
        write(self.sandbox.path(".guide.exe.Ef34Gh.new"), bytes(new), 0o755)
        self.assertEqual(self.run_program(other, "--version")[0], 0)
        self.assertEqual(read(program), bytes(new))
        self.assertEqual(leftovers(self.sandbox.path()), [], "the old program is gone too")


class TwoAtOnce(WindowsTest):
    def test_two_write_backs_of_one_program_leave_one_whole(self):
        # Two runs of one program file store two documents at the same
        # moment: the last replace wins, and the file is one of them, whole.
        program = self.install("guide.exe")
        other = self.install("manual.exe")
        write(self.sandbox.path("guide.txt"), utf8_text(GUIDE))
        write(self.sandbox.path("notes.txt"), utf8_text(NOTES))
        wholes = []
        for doc in ("guide.txt", "notes.txt"):
            write(program, read(other), 0o755)
            self.assertEqual(self.run_program(program, "--load", doc)[0], 0)
            wholes.append(read(program))
        for _ in range(3):
            write(program, read(other), 0o755)
            runs = [subprocess.Popen(self.command(program, "--load", doc), cwd=self.sandbox.path(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
                    for doc in ("guide.txt", "notes.txt")]
            for run in runs:
                _, err = run.communicate(timeout=harness.scaled(60))
                self.assertEqual(run.returncode, 0, err)
            self.assertEqual(self.run_program(other, "--version")[0], 0)
            self.assertIn(read(program), wholes)
            self.assertEqual(leftovers(self.sandbox.path()), [])


@unittest.skipUnless(os.path.isfile(LINUX_BINARY), "no Linux program to move documents to and from")
class BetweenLinuxAndWindows(WindowsTest):
    def test_the_records_are_the_same_bytes_but_for_their_offsets(self):
        linux, windows = read(LINUX_BINARY), read(harness.BINARY)
        a, b = Record(linux), Record(windows)
        self.assertEqual((a.offcnfg, b.offcnfg), (a.at - 1, b.at - 1), "each stamped")
        cut = lambda data, at: data[at:at + OFFCNFG_AT] + data[at + OFFCNFG_AT + 4:at + RECLEN]
        self.assertEqual(cut(linux, a.at), cut(windows, b.at))

    def test_a_document_moves_exactly_both_ways(self):
        linux = self.install("guide", LINUX_BINARY)
        windows = self.install("guide.exe")
        write(self.sandbox.path("guide.txt"), utf8_text(GUIDE))
        self.assertEqual(self.run_program(linux, "--load", "guide.txt")[0], 0)
        code, _, err = self.run_program(windows, "--load", "guide")
        self.assertEqual((code, err), (0, b"guide.exe: guide: a lisero program file; "
                                          b"its document is taken as stored\n"))
        source, moved = Record(read(linux)), Record(read(windows))
        self.assertEqual(moved.maxent, source.maxent)
        self.assertEqual([moved.value(i) for i in range(277)],
                         [source.value(i) for i in range(277)])

        # Back again with another document, from the Windows copy.
        write(self.sandbox.path("notes.txt"), utf8_text(NOTES))
        self.assertEqual(self.run_program(windows, "--load", "notes.txt")[0], 0)
        code, _, err = self.run_program(linux, "--load", "guide.exe")
        self.assertEqual((code, err), (0, b"guide: guide.exe: a lisero program file; "
                                          b"its document is taken as stored\n"))
        source, moved = Record(read(windows)), Record(read(linux))
        self.assertEqual(moved.document(), NOTES)
        self.assertEqual([moved.value(i) for i in range(277)],
                         [source.value(i) for i in range(277)])
        # And both print it the same, to the byte.
        self.assertEqual(self.run_program(windows, "--print")[1],
                         self.run_program(linux, "--print")[1])


if __name__ == "__main__":
    unittest.main()
