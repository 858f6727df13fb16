"""End-to-end tests of the program file's identity: the file that a
write-back replaces is the program file that was started, and no other.

Something else put in the program's place (a FIFO, a socket), a run started
just before another run's write-back renames its copy over the program
file, two loops of runs that each replace the file the other is starting,
a link in the program's place that moves on between the system's start of
the program and the program's own look at it, and the program's directory
moved away during the run, with a link to another program in its place.

Each race runs enough rounds to hit its window (or stretches the window
with strace so that every round hits it) and checks that it was hit.

Python standard library only.
"""

import os
import socket
import stat
import subprocess
import sys
import threading
import time
import unittest

import harness
from documents import GUIDE, GUIDE_TEXT, NOTES
from harness import read, write
from processes import children_of, exe_of, open_paths
from program import DOC, Record, document_file, first_page, load, stored, written_back_by_run


class FifoInTheProgramsPlace(harness.EndToEndTest):
    """A FIFO put where the program file was, by anyone who may write the
    directory: the write-back neither waits for a writer nor reads it."""

    def put_in_place(self, path):
        os.mkfifo(path)

    def in_place(self, mode):
        return stat.S_ISFIFO(mode)

    def test_esc_after_f9_is_error_2_at_once_and_writes_nothing(self):
        program = self.sandbox.install("v")
        write(self.sandbox.path("v.TXT"), document_file(GUIDE))
        before = read(program)
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        load(s, "v", GUIDE)
        os.rename(program, program + ".old")
        self.put_in_place(program)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 2)
        self.assert_one_line_said(s, "Runtime error 002 at 2000:0010.")
        self.assertTrue(self.in_place(os.lstat(program).st_mode), "what was put there is left as it is")
        self.assertEqual(read(program + ".old"), before)
        self.assert_only_files(self.sandbox.path(), "v", "v.old", "v.TXT")

    def test_load_says_why_in_one_line_and_ends_with_7(self):
        program = self.sandbox.install("q")
        before = read(program)
        text = self.sandbox.path("in")
        os.mkfifo(text)
        # The text comes through a FIFO too, so that the program file can be
        # swapped while --load waits for it, after the start.
        run = subprocess.Popen([program, "--load", text], cwd=self.sandbox.path(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(run.kill)
        deadline = time.monotonic() + harness.scaled(10)
        while True:
            try:
                fd = os.open(text, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                self.assertLess(time.monotonic(), deadline, "--load never opened its text")
                time.sleep(harness.POLL_SECONDS)
        os.rename(program, program + ".old")
        self.put_in_place(program)
        os.set_blocking(fd, True)
        os.write(fd, GUIDE_TEXT)
        os.close(fd)
        out, err = run.communicate(timeout=harness.scaled(10))
        self.assertEqual((run.returncode, out), (7, b""))
        self.assertEqual(err.decode(), "q: cannot store the document in %s: the file there is not the program "
                         "that was started\n" % program)
        self.assertTrue(self.in_place(os.lstat(program).st_mode))
        self.assertEqual(read(program + ".old"), before)


class SocketInTheProgramsPlace(FifoInTheProgramsPlace):
    """The same for a socket, which cannot be opened at all (ENXIO): it is
    no program file either, not a drive that is not ready."""

    def put_in_place(self, path):
        with socket.socket(socket.AF_UNIX) as listening:
            listening.bind(path)

    def in_place(self, mode):
        return stat.S_ISSOCK(mode)


class StartedDuringAnotherWriteBack(harness.EndToEndTest):
    def test_the_viewer_knows_its_name_and_stores_over_the_others_copy(self):
        # The program has been started, and before it opens anything (strace
        # holds its first system call, the C library's first brk) another
        # run's write-back renames its copy, with NOTES, over the program
        # file: the running file is then one that no name holds, and the file
        # at the name another one. The viewer still names its text file after
        # the program, dumps it there, and its own write-back replaces the
        # other run's copy in turn. (strace does not hold the exec itself:
        # it injects nothing into the first exec of the program it starts.)
        program = self.sandbox.install("guide")
        theirs = written_back_by_run(read(program), NOTES)
        runner = self.under_strace(program, "held.sh", "-e", "trace=brk",
                                   "-e", "inject=brk:delay_enter=%d:when=1" % (harness.scaled(3) * 1e6))
        s = self.session(runner)
        # The pane's shell becomes strace, and strace's child the program.
        # A child that the shell had before its exec may still be strace's
        # for a moment, so the program is the child that runs it.
        deadline = time.monotonic() + harness.scaled(10)
        while not (exe_of(s.pid()) or "").endswith("/strace"):
            self.assertLess(time.monotonic(), deadline, "strace was never started")
            time.sleep(0.002)
        # Each stage has its own deadline: on a loaded machine the start of
        # strace alone may take a good part of one.
        deadline = time.monotonic() + harness.scaled(10)
        pid = None
        while pid is None:
            pid = next((c for c in children_of(s.pid()) if exe_of(c) == program), None)
            self.assertLess(time.monotonic(), deadline, "the program was never started")
            time.sleep(0.002)
        write(program + ".copy", theirs, 0o755)
        os.rename(program + ".copy", program)
        self.assertEqual(exe_of(pid), program + " (deleted)", "the window: the running file has no name")
        self.assertEqual(open_paths(pid), [], "the window: the program has opened nothing yet")

        s.wait_for_screen(first_page(DOC), timeout=20)
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for_screen(first_page(DOC))
        self.assertEqual(read(self.sandbox.path("guide.TXT")), document_file(DOC))
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(stored(read(program)), GUIDE)
        self.assert_only_files(self.sandbox.path(), "guide", "guide.TXT", "held.sh")


class ManyRunsAtOnce(harness.EndToEndTest):
    def test_two_loops_of_300_loads_all_succeed(self):
        # A run that starts just before another's write-back renames its
        # copy over the program file runs a file that no name holds any
        # more; it must still know its own path and store its text. The
        # window is hit whenever the running file is seen deleted while the
        # run still runs.
        program = self.sandbox.install("q")
        text = self.sandbox.path("doc.txt")
        write(text, GUIDE_TEXT)
        failures, hits = [], []

        def loop():
            for _ in range(300):
                run = subprocess.Popen([program, "--load", text], cwd=self.sandbox.path(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                hit = False
                while run.poll() is None:
                    exe = exe_of(run.pid)
                    hit = hit or (exe is not None and exe == program + " (deleted)")
                err = run.stderr.read()
                run.stderr.close()
                run.wait()
                hits.append(hit)
                if run.returncode != 0:
                    failures.append((run.returncode, err.decode(errors="replace")))

        loops = [threading.Thread(target=loop) for _ in range(2)]
        for t in loops:
            t.start()
        for t in loops:
            t.join()
        print("\n  %d of 600 runs ran a program file that another run had replaced" % sum(hits))
        self.assertEqual(failures, [], "every run stores its text")
        self.assertGreater(sum(hits), 0, "no run ran while another replaced its file")
        self.assertEqual(stored(read(program)), GUIDE)
        self.assert_only_files(self.sandbox.path(), "q", "doc.txt")


class LinkSwappedAtStart(harness.EndToEndTest):
    """A link in the program's place that moves on between the system
    running the file it led to and the program following it: the file it
    leads to then is another (another user's document of the same build)
    and is never written."""

    @unittest.skipIf(harness.EMULATOR, "the race is the kernel's exec of the link")
    def test_the_file_found_through_a_moved_link_is_never_written(self):
        mine = self.sandbox.install("mine/copy")
        victim = self.sandbox.path("vict/guide")
        os.makedirs(os.path.dirname(victim))
        # The same build with another document, writable by the user but
        # not executable: a run whose exec found the link at it fails to
        # start, so every run that starts ran the user's own copy.
        write(victim, written_back_by_run(read(mine), NOTES), 0o644)
        guarded = read(victim)
        text = self.sandbox.path("doc.txt")
        write(text, GUIDE_TEXT)
        link = self.sandbox.path("mine/link")
        os.symlink("copy", link)
        stop = threading.Event()

        def swap():
            targets = ["copy", victim]
            i = 0
            while not stop.is_set():
                i += 1
                os.symlink(targets[i % 2], link + ".new")
                os.replace(link + ".new", link)

        swapper = threading.Thread(target=swap)
        swapper.start()
        counts = {"stored": 0, "refused": 0, "not started": 0}
        try:
            rounds = 0
            while rounds < 2000 and (counts["refused"] < 5 or counts["stored"] < 5 or rounds < 200):
                rounds += 1
                try:
                    run = subprocess.run([link, "--load", text], capture_output=True, timeout=harness.scaled(30))
                except (PermissionError, FileNotFoundError):
                    # The exec found the link at the other file, or between
                    # two links.
                    counts["not started"] += 1
                    continue
                if run.returncode == 0:
                    counts["stored"] += 1
                elif run.returncode == 7 and b"the file there is not the program that was started" in run.stderr:
                    counts["refused"] += 1
                    self.assertEqual(run.stderr.decode(), "link: cannot store the document in %s: the file there is "
                                     "not the program that was started\n" % victim)
                else:
                    self.fail("round %d: %r" % (rounds, run))
                self.assertEqual(read(victim), guarded, "round %d: %r" % (rounds, counts))
        finally:
            stop.set()
            swapper.join()
        print("\nlink swapped at start: %d rounds, %r" % (rounds, counts), file=sys.stderr)
        self.assertGreater(counts["refused"], 0, "the window was never hit: %r" % counts)
        self.assertGreater(counts["stored"], 0, "no run stored into the file it started: %r" % counts)
        self.assertEqual(stored(read(mine)), GUIDE)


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
