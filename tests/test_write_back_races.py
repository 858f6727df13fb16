"""End-to-end tests of the write-back under races and kills.

- Two runs of one program file writing back at the same moment always
  leave exactly one of the two whole programs and no temporary file, and
  each of the two is the last one in some round.
- Runs killed (SIGKILL) on entering each step of the write-back, and at
  random moments of it, always leave the old or the new whole program, and
  the kills leave both.
- What a run killed between naming its copy and the rename leaves, the
  next write-back in that directory removes: the same program file's
  copies of the same user, older than a minute, and nothing else.

strace stretches the steps of the write-back where a test needs two runs to
overlap or a kill to fall between steps, and kills a run on entering a
given step; it only delays calls or kills, never changes what a call does.
The leftovers of another user are made as the superuser, and the runs that
clean up run as nobody through setpriv.

Python standard library only.
"""

import os
import random
import re
import signal
import struct
import subprocess
import time
import unittest

import harness
from documents import ALPHA, BRAVO, GUIDE, GUIDE_TEXT, NOTES
from harness import NOBODY, read, write
from processes import child_of
from program import (LINES_AT, MAXENT_AT, SLOT, STATPGDN, UPDATING, Record, document_file, glyph, load, page,
                     record_at, stored, written_back, written_back_by_run)


def read_shown(program):
    """The document a program file shows: its record's lines 0 to MAXENT."""
    data = read(program)
    at = record_at(data)
    maxent = struct.unpack_from("<h", data, at + MAXENT_AT)[0]
    lines = []
    for i in range(maxent + 1):
        slot = data[at + LINES_AT + SLOT * i:at + LINES_AT + SLOT * (i + 1)]
        lines.append("".join(glyph(b) for b in slot[1:1 + slot[0]]))
    return lines


def strace_options(*injections, trace=()):
    """strace options that trace the calls in trace and in the injections,
    each with its time, and make the injections (strace's -e inject=
    expressions, "calls:what")."""
    calls = set(trace)
    for injection in injections:
        calls.update(injection.split(":", 1)[0].split(","))
    options = ["-ttt", "-e", "trace=" + ",".join(sorted(calls))]
    for injection in injections:
        options += ["-e", "inject=" + injection]
    return options


def delay(calls, micros, at="enter"):
    """The injection that delays the calls by micros on entering them (at
    "enter") or on leaving them ("exit")."""
    return "%s:delay_%s=%d" % (calls, at, micros)


def traced_times(trace, call):
    """The times (seconds) at which the traced calls whose line matches the
    regular expression call were made."""
    with open(trace) as f:
        return [float(m.group(1)) for m in (re.match(r"(\d+\.\d+) " + call, line) for line in f) if m]


ACCESS = "faccessat,faccessat2"
# The traced calls that make the copy and that put it in place.
MAKES_COPY = r"openat\(.*O_(?:TMPFILE|EXCL)"
RENAMES = r"renameat2?\("
KILLED = 128 + signal.SIGKILL


class WriteBackRuns(harness.EndToEndTest):
    """Runs of one program file, bin/guide, that write back documents whose
    lines have the same lengths, so that the bytes a write-back leaves do
    not depend on which program file it read: each outcome is known
    exactly."""

    def setUp(self):
        super().setUp()
        self.home = self.sandbox.path("bin")
        self.program = self.sandbox.install("bin/guide")
        self.original = read(self.program)

    def loaded(self, name, lines, strace_options, trace="/dev/null"):
        """A run of the program under strace in a directory of its own with
        a document loaded, ready for Esc; and its process id."""
        cwd = self.sandbox.path(name)
        os.makedirs(cwd, exist_ok=True)
        write(os.path.join(cwd, "guide.TXT"), document_file(lines))
        runner = self.under_strace(self.program, name + ".sh", *strace_options, trace=trace)
        s = self.session(runner, cwd=cwd)
        s.wait_for_screen(page(read_shown(self.program), 1, STATPGDN), timeout=20)
        load(s, "guide", lines)
        return s, child_of(s.pid())

    def assert_whole(self, data, old, new, what):
        """data is the old or the new program, byte for byte; which one."""
        if data == old:
            return "old"
        if data == new:
            return "new"
        self.fail("%s: the program file is neither the old nor the new program" % what)

    def left_copies(self, new, what):
        """The copies a run left beside the program file, each checked to be
        the whole new program, then removed."""
        left = sorted(name for name in os.listdir(self.home) if name != "guide")
        for name in left:
            self.assertTrue(name.startswith(".guide."), "%s: %s left" % (what, name))
            self.assertTrue(read(os.path.join(self.home, name)) == new,
                            "%s: the copy %s is not the whole new program" % (what, name))
            os.unlink(os.path.join(self.home, name))
        return left


class WriteBackRaces(WriteBackRuns):
    def test_two_runs_writing_back_at_once_leave_one_whole_program(self):
        # Each run waits a random time before it checks the program file, and
        # holds its whole copy 100 to 200 ms before naming it: the reads and
        # copies of the two interleave in every order, and both copies are
        # made before either is renamed (the traces tell whether they were).
        # Rounds go on until each run has renamed last in a round where the
        # two overlapped.
        rng = random.Random(5)
        expected = {"alpha": written_back(self.original, ALPHA), "bravo": written_back(self.original, BRAVO)}
        self.assertNotEqual(expected["alpha"], expected["bravo"])
        last = {"alpha": 0, "bravo": 0}
        overlapped = 0
        round_ = 0
        while round_ < 8 or not all(last.values()):
            if round_ == 30:
                break
            write(self.program, self.original, 0o755)
            runs, traces = [], {}
            for name, doc in (("alpha", ALPHA), ("bravo", BRAVO)):
                traces[name] = self.sandbox.path(name + ".trace")
                runs.append(self.loaded(name, doc, strace_options(
                    delay(ACCESS, rng.randrange(0, 60000)),
                    delay("linkat", rng.randrange(100000, 200000)),
                    trace=("openat", "renameat", "renameat2")), trace=traces[name]))
            keys = [subprocess.Popen(s._tmux_argv("send-keys", "-t", "main", "Escape")) for s, _ in runs]
            for k in keys:
                k.wait(timeout=30)
            self.assertEqual([s.wait_exit(timeout=30) for s, _ in runs], [0, 0], "round %d" % round_)
            for s, _ in runs:
                s.close()
            data = read(self.program)
            winner = [name for name, want in expected.items() if data == want]
            self.assertEqual(len(winner), 1, "round %d: one of the two whole programs" % round_)
            self.assert_only_files(self.home, "guide")
            made, renamed = {}, {}
            for name, trace in traces.items():
                made[name] = traced_times(trace, MAKES_COPY)
                renamed[name] = traced_times(trace, RENAMES)
                self.assertEqual((len(made[name]), len(renamed[name])), (1, 1),
                                 "round %d: %s made one copy and renamed it" % (round_, name))
            if made["alpha"][0] < renamed["bravo"][0] and made["bravo"][0] < renamed["alpha"][0]:
                overlapped += 1
                last[winner[0]] += 1
            round_ += 1
        self.assertTrue(all(last.values()),
                        "in %d rounds, %d overlapped; the last rename there was alpha's %d times, "
                        "bravo's %d times" % (round_, overlapped, last["alpha"], last["bravo"]))
        for name, doc in (("alpha", ALPHA), ("bravo", BRAVO)):
            write(self.program, expected[name], 0o755)
            self.assert_shows(self.program, doc)


class WriteBackKills(WriteBackRuns):
    """Runs killed (SIGKILL) while they write back: the program file is
    always the old or the new whole program, and it starts. A copy gets its
    name only once it is whole and synced, just before the rename, so
    anything a killed run leaves beside the program file is the whole new
    program too."""

    # The steps of the write-back in their order, each begun by the n-th
    # call of a kind in the run, and what a run killed on entering it
    # leaves: the old or the new program, and whether a named copy.
    STEPS = [
        ("the check that the program file may be written", ACCESS, 1, "old", False),
        ("the copy's owner", "fchown", 1, "old", False),
        ("the copy's mode", "fchmod", 1, "old", False),
        ("the copy's sync", "fsync", 1, "old", False),
        ("the copy's name", "linkat", 1, "old", False),
        ("the rename", "renameat,renameat2", 1, "old", True),
        ("the directory's sync", "fsync", 2, "new", False),
    ]

    def test_killed_on_entering_each_step_of_the_write_back(self):
        shown = read_shown(self.program)
        for what, calls, n, outcome, named in self.STEPS:
            with self.subTest(what):
                before = read(self.program)
                doc = BRAVO if shown == ALPHA else ALPHA
                new = written_back(before, doc)
                s, _ = self.loaded("work", doc, strace_options("%s:signal=KILL:when=%d" % (calls, n)))
                s.send("Escape")
                self.assertEqual(s.wait_exit(timeout=30), KILLED, "killed on entering " + what)
                s.close()
                self.assertEqual(self.assert_whole(read(self.program), before, new, what), outcome)
                self.assertEqual(bool(self.left_copies(new, what)), named, "a named copy left")
                if outcome == "new":
                    shown = doc
                self.assert_shows(self.program, shown)

    def test_killed_at_random_moments_of_the_write_back(self):
        # The program file is made larger (zero bytes appended, which a
        # program file may carry) and each step of the write-back takes 20 ms
        # more, so that kills fall into its reading, writing and syncing and
        # between all of its steps; the rename takes 150 ms more, so that
        # about as many fall after it as before. A write-back left alone
        # first tells how long it lasts from the moment the progress text
        # shows, which is drawn just before the write-back begins; the kills
        # fall at random moments from then on. Rounds go on until kills have
        # left both the old and the new program; when one of the two is
        # still missing after a few rounds, the moments are drawn from the
        # part of the time where it must lie, as the rounds so far tell it,
        # whatever the speed of the machine.
        with open(self.program, "ab") as f:
            f.write(bytes(8 << 20))
        stretch = strace_options(delay(ACCESS + ",fchown,fchmod,fsync,linkat", 20000, "exit"),
                                 delay("renameat,renameat2", 150000, "exit"))

        def write_back(doc):
            s, pid = self.loaded("work", doc, stretch)
            s.send("Escape")
            s.wait_for(lambda lines: UPDATING in lines[24] or s.exited())
            return s, pid, time.monotonic()

        s, _, started = write_back(ALPHA)
        self.assertEqual(s.wait_exit(timeout=30), 0)
        # Seconds from the progress text: a kill this late found the run
        # ended; one this early left the new program, this late the old.
        ended = 1.5 * (time.monotonic() - started)
        s.close()
        first_new, last_old = ended, 0.0
        shown = ALPHA
        rng = random.Random(1988)
        killed = {"old": 0, "new": 0}
        round_ = 0
        while round_ < 8 or not all(killed.values()):
            if round_ == 40:
                break
            what = "round %d" % round_
            before = read(self.program)
            doc = BRAVO if shown == ALPHA else ALPHA
            new = written_back(before, doc)
            if round_ >= 4 and not killed["new"]:
                at = rng.uniform(last_old, ended)
            elif round_ >= 4 and not killed["old"]:
                at = rng.uniform(0, first_new)
            else:
                at = rng.uniform(0, ended)
            s, pid, started = write_back(doc)
            time.sleep(max(0.0, started + at - time.monotonic()))
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            code = s.wait_exit(timeout=30)
            s.close()
            self.assertIn(code, (0, KILLED), what)
            outcome = self.assert_whole(read(self.program), before, new, what)
            self.left_copies(new, what)
            if code == KILLED:
                killed[outcome] += 1
                if outcome == "old":
                    last_old = max(last_old, at)
                else:
                    first_new = min(first_new, at)
            else:
                ended = max(min(ended, at), last_old)
            if outcome == "new":
                shown = doc
            self.assert_shows(self.program, shown)
            round_ += 1
        self.assertTrue(all(killed.values()),
                        "in %d rounds, killed runs left the old program %d times, the new one %d times"
                        % (round_, killed["old"], killed["new"]))


class LeftoverCopies(harness.EndToEndTest):
    """What a run killed between naming its copy and the rename leaves, and
    what the next write-back in that directory removes: the same program
    file's copies of the same user, older than a minute, and nothing else."""

    def test_the_next_write_back_removes_old_leftovers_of_the_user_and_nothing_else(self):
        home = self.sandbox.path("bin")
        program = self.sandbox.install("bin/guide")
        text = self.sandbox.path("doc.txt")
        write(text, GUIDE_TEXT)
        self.sandbox.give_to(NOBODY, "bin")
        ids = harness.unprivileged_ids(NOBODY)
        nobody_uid, nobody_gid = ids if ids else (os.geteuid(), os.getegid())

        # A real leftover: a run killed on entering the rename.
        killed = harness.run_as(NOBODY, ["strace", "-o", "/dev/null", "-e", "trace=renameat,renameat2",
                                         "-e", "inject=renameat,renameat2:signal=KILL", program, "--load", text],
                                capture_output=True)
        self.assertIn(killed.returncode, (-signal.SIGKILL, 128 + signal.SIGKILL), killed.stderr)
        left = [name for name in os.listdir(home) if name.startswith(".guide.")]
        self.assertEqual(len(left), 1, "the killed run left its copy")

        # What a write-back of the program writes, and files that have only
        # a copy's name, or a copy's bytes in part.
        real = written_back_by_run(read(program), NOTES)
        at = Record(real).at
        other_bytes = bytearray(real)
        other_bytes[100] ^= 1
        no_record = bytearray(real)
        no_record[at + MAXENT_AT:at + MAXENT_AT + 2] = b"\0\0"

        def copy(name, uid=None, kind="file", links=1, data=real):
            path = os.path.join(home, name)
            if kind == "file":
                write(path, bytes(data), 0o600)
            elif kind == "link":
                os.symlink("guide", path)
            else:
                os.mkdir(path)
            for i in range(1, links):
                os.link(path, os.path.join(home, "link%d" % i))
            os.chown(path, nobody_uid if uid is None else uid, nobody_gid, follow_symlinks=False)
            return path

        old = time.time() - 120
        made = {
            # name: (path, stays)
            left[0]: (os.path.join(home, left[0]), False),
            ".guide.AbC123": (copy(".guide.AbC123"), False),
            ".guide.Root99": (copy(".guide.Root99", uid=0), os.geteuid() == 0),
            ".guide.Young1": (copy(".guide.Young1"), True),
            ".guide.Short": (copy(".guide.Short"), True),
            ".guide.Long123": (copy(".guide.Long123"), True),
            ".guide.Dash-1": (copy(".guide.Dash-1"), True),
            ".other.AbC123": (copy(".other.AbC123"), True),
            "guide.AbC123": (copy("guide.AbC123"), True),
            ".guide.Link12": (copy(".guide.Link12", kind="link"), True),
            ".guide.Dir123": (copy(".guide.Dir123", kind="dir"), True),
            ".guide.Twice1": (copy(".guide.Twice1", links=2), True),
            ".guide.config": (copy(".guide.config", data=b"colour=1\n"), True),
            ".guide.elf123": (copy(".guide.elf123", data=b"\x7fELF"), True),
            ".guide.Bytes1": (copy(".guide.Bytes1", data=other_bytes), True),
            ".guide.Recrd1": (copy(".guide.Recrd1", data=no_record), True),
            ".guide.Longr1": (copy(".guide.Longr1", data=real + b"\0"), True),
        }
        for name, (path, _) in made.items():
            if name != ".guide.Young1":
                os.utime(path, (old, old), follow_symlinks=False)

        # A write-back that fails its checks removes nothing.
        os.chmod(program, 0o555)
        refused = harness.run_as(NOBODY, [program, "--load", text], capture_output=True)
        self.assertEqual(refused.returncode, 7, refused.stderr)
        for name, (path, _) in made.items():
            self.assertTrue(os.path.lexists(path), name + " after a refused write-back")
        os.chmod(program, 0o755)

        done = harness.run_as(NOBODY, [program, "--load", text], capture_output=True)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(stored(read(program)), GUIDE)
        for name, (path, stays) in made.items():
            self.assertEqual(os.path.lexists(path), stays, name)
        self.assertEqual(sorted(os.listdir(home)),
                         sorted(["guide", "link1"] + [name for name, (_, stays) in made.items() if stays]))


if __name__ == "__main__":
    unittest.main()
