"""End-to-end tests of the program file and the files the program replaces,
against a hostile user and a careless one: a FIFO put in the program's
place, signals during a long write-back, many runs of one program storing
at once, no /proc (a chroot that holds just the program), a path longer
than the system takes in one call, a viewer started while another run's
write-back renames its copy into place, copies left behind by killed runs,
another user's text file in a sticky directory, and a small stack limit.

Each race runs enough rounds to hit its window (or stretches the window
with strace so that every round hits it) and checks that it was hit.
Cases of another user run the program as nobody through setpriv.

Python standard library only.
"""

import os
import random
import re
import select
import shlex
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness
from harness import read, write
from program import DOC, MAXENT_AT, STATPGDN, UNABLE, UPDATING, Record, document_file, load, page

GUIDE = ["Harbour guide"] + ["Guide line %03d" % i for i in range(1, 41)]
NOTES = ["Harbour notes"] + ["Notes line %03d" % i for i in range(1, 41)]
GUIDE_TEXT = "".join(line + "\n" for line in GUIDE).encode("utf-8")
NOBODY = "nobody"
CHROOT = shutil.which("chroot") or "/usr/sbin/chroot"


def first_page(lines):
    return page(lines, 1, STATPGDN)


def stored(data):
    """The document a program file's bytes hold."""
    return Record(data).document()


def sanitized():
    """Whether the program under test is a sanitizer build, whose runtime
    takes far more stack and address space than the program itself."""
    return b"__asan_init" in read(harness.BINARY)


def program_said(stderr):
    """What the program itself wrote to standard error: a sanitizer build's
    runtime adds warnings of its own (it cannot read a path this long from
    /proc either)."""
    return b"".join(line for line in stderr.splitlines(keepends=True) if not re.match(rb"==\d+==WARNING", line))


def children_of(pid):
    """The child processes of pid, as they are now."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


def child_of(pid, timeout=10):
    """The one child process of pid (the program that a wrapper runs)."""
    deadline = time.monotonic() + harness.scaled(timeout)
    while True:
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = f.read().split()
        except FileNotFoundError:
            children = []
        if children:
            return int(children[0])
        if time.monotonic() > deadline:
            raise AssertionError("process %d started no program" % pid)
        time.sleep(harness.POLL_SECONDS)


def open_files_of(pid):
    """The paths of the files that pid holds open, other than terminals
    and the like."""
    fds = "/proc/%d/fd" % pid
    paths = []
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue
        if target.startswith("/") and not target.startswith("/dev/"):
            paths.append(target)
    return paths


def exe_of(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


def written_back(program_bytes, lines):
    """The program file that a write-back of lines leaves: what a run of
    the program itself writes (--load into a scratch copy)."""
    scratch = tempfile.mkdtemp(prefix="lisero-expected-")
    try:
        copy = os.path.join(scratch, "guide")
        write(copy, program_bytes, 0o755)
        text = os.path.join(scratch, "doc.txt")
        write(text, "".join(line + "\n" for line in lines).encode("utf-8"))
        subprocess.run([copy, "--load", text], check=True, capture_output=True, timeout=harness.scaled(30))
        return read(copy)
    finally:
        shutil.rmtree(scratch)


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


class SignalsDuringAWriteBack(harness.EndToEndTest):
    """SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run at any moment of a
    write-back within a tenth of a second, and the program file is then the
    old or the new program, whole."""

    # Zero bytes appended to the program file (a program file may carry
    # them), copied a block of 1 MiB at a time; strace holds each block's
    # copy 20 ms, so that the write-back lasts about a third of a second.
    # The directory is a tmpfs, where syncing costs nothing: a signal that
    # comes during a sync to a disk waits for the disk.
    APPENDED = 16 << 20
    SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)

    def test_a_signal_at_any_moment_ends_the_run_within_a_tenth_of_a_second(self):
        home = tempfile.mkdtemp(prefix="lisero-e2e-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        self.addCleanup(shutil.rmtree, home, True)
        os.chmod(home, 0o755)
        binary = read(harness.BINARY)
        new = written_back(binary, GUIDE)
        program = os.path.join(home, "guide")
        write(os.path.join(home, "guide.TXT"), document_file(GUIDE))
        runner = self.under_strace(program, "slow-copy.sh", "-e",
                                   "inject=copy_file_range,pread64,pwrite64:delay_exit=20000")
        rng = random.Random(17)
        window = harness.scaled(0.35)
        outcomes = {"old": 0, "new": 0}
        latencies = []
        round_ = 0
        while round_ < 6 or outcomes["old"] < 3:
            self.assertLess(round_, 30, "in %d rounds the signals never fell into the write-back" % round_)
            write(program, binary, 0o755)
            os.truncate(program, len(binary) + self.APPENDED)
            s = self.session(runner, cwd=home)
            s.wait_for_screen(first_page(DOC), timeout=20)
            load(s, "guide", GUIDE)
            pid = child_of(s.pid())
            ended = os.pidfd_open(pid)
            self.addCleanup(os.close, ended)
            s.send("Escape")
            s.wait_for(lambda lines: UPDATING in lines[24] or s.exited())
            time.sleep(rng.uniform(0, window))
            sig = self.SIGNALS[round_ % len(self.SIGNALS)]
            sent = time.monotonic()
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
            poll = select.poll()
            poll.register(ended, select.POLLIN)
            self.assertTrue(poll.poll(harness.scaled(10) * 1000), "the run did not end")
            latencies.append(time.monotonic() - sent)
            code = s.wait_exit(timeout=30)
            s.close()
            what = "round %d (%s)" % (round_, signal.Signals(sig).name)
            self.assertLessEqual(latencies[-1], harness.scaled(0.1), what)
            # 255: the signal ended the run; 0: the run was done first. A
            # signal that comes once the run has given the terminal back and
            # put its handlers away ends the process as signals do (128 + the
            # number): the program file is whole all the same.
            self.assertIn(code, (0, 255, 128 + sig), what)
            with open(program, "rb") as f:
                head = f.read(len(binary))
                tail = f.read()
            self.assertEqual(tail, bytes(self.APPENDED), "%s: the appended bytes whole" % what)
            self.assertIn(head, (binary, new[:len(binary)]), "%s: the old or the new program" % what)
            outcome = "old" if head == binary else "new"
            if code == 255:
                self.assertEqual(outcome, "old", "%s: a run that ended at the signal stored nothing" % what)
            outcomes[outcome] += 1
            self.assert_only_files(home, "guide", "guide.TXT")
            round_ += 1
        print("\n  %d rounds: the old program %d times, the new %d times; the longest end %.3f s"
              % (round_, outcomes["old"], outcomes["new"], max(latencies)))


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
        theirs = written_back(read(program), NOTES)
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
        self.assertEqual(open_files_of(pid), [], "the window: the program has opened nothing yet")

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
        write(victim, written_back(read(mine), NOTES), 0o644)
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
        real = written_back(read(program), NOTES)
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


class StickyDirectory(harness.EndToEndTest):
    @unittest.skipUnless(os.geteuid() == 0, "needs a text file of another user than the one who runs it")
    def test_f6_leaves_another_users_text_file_as_it_is(self):
        # A directory like /tmp (mode 1777, root's) and root's lisero.TXT
        # in it, open to everyone: nobody may change the file but not move
        # it, nor take away a second link to it once made.
        shared = self.sandbox.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        program = self.sandbox.install("lisero")
        text = os.path.join(shared, "lisero.TXT")
        write(text, b"root's own text\r\n", 0o666)
        s = self.session(program, cwd=shared, user=NOBODY)
        s.wait_for_screen(first_page(DOC))
        s.send("F1")
        s.wait_for("lisero.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for(UNABLE)
        s.send("Enter")
        s.wait_for_screen(first_page(DOC))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(text), b"root's own text\r\n")
        self.assertEqual(os.stat(text).st_nlink, 1, "no second link")
        self.assert_only_files(shared, "lisero.TXT")


@unittest.skipIf(sanitized(), "a sanitizer's runtime needs far more stack and address space")
class SmallStack(harness.EndToEndTest):
    def test_the_viewer_and_load_run_with_a_64_kib_stack(self):
        program = self.sandbox.install("guide")
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        runner = self.script("small.sh", "ulimit -s 64 && exec %s" % shlex.quote(program))
        s = self.session(runner, cwd=self.sandbox.path())
        s.wait_for_screen(first_page(DOC))
        load(s, "guide", GUIDE)
        s.send("End", "Home")
        s.wait_for_screen(first_page(GUIDE))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(stored(read(program)), GUIDE)

        write(self.sandbox.path("notes.txt"), "".join(l + "\n" for l in NOTES).encode())
        for limit in (64, 16):
            with self.subTest(limit=limit):
                done = subprocess.run(["sh", "-c", "ulimit -s %d && exec ./guide --load notes.txt" % limit],
                                      cwd=self.sandbox.path(), capture_output=True, timeout=harness.scaled(30))
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(stored(read(program)), NOTES)

    def test_a_stack_that_cannot_be_had_is_one_line(self):
        # Under an address-space limit that leaves no room for the stack the
        # program would map for itself: the smallest limit at which the
        # program runs on the system's stack, which with a 64 KiB stack is
        # too small for the stack of its own.
        program = self.sandbox.install("guide")

        def version(stack, space):
            return subprocess.run(["sh", "-c", "ulimit -s %d && ulimit -v %d && exec %s --version"
                                   % (stack, space, shlex.quote(program))], capture_output=True,
                                  timeout=harness.scaled(30))

        space = os.path.getsize(program) // 1024
        while version(8192, space).returncode != 0:
            space += 64
            self.assertLess(space, 64 << 10, "the program never ran")
        done = version(64, space)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        self.assertRegex(done.stderr.decode(), r"\Alisero: the stack limit of 64 KiB is too small, and no stack of "
                         r"1024 KiB could be made instead: Cannot allocate memory\n\Z")



@unittest.skipIf(sanitized(), "a sanitizer's runtime needs far more address space than the program")
class OutOfMemory(harness.EndToEndTest):
    """Under an address-space limit: a text or program file too large to be
    a document is refused by its size before it is read, and memory that
    cannot be had ends the run with one line and exit code 1, never an
    abort, with nothing stored."""

    def limited(self, space, *args):
        return subprocess.run(["sh", "-c", "ulimit -v %d && exec \"$@\"" % space, "sh", *args],
                              cwd=self.sandbox.path(), capture_output=True, timeout=harness.scaled(30))

    def test_loads_too_large_for_a_document_and_a_viewer_without_memory(self):
        program = self.sandbox.install("guide")
        before = read(program)
        with open(self.sandbox.path("big"), "wb") as f:
            f.truncate(10 << 30)
        done = self.limited(65536, program, "--load", "big")
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "guide: big: more than 1 MiB, far more than a document of 277 lines of 79 "
                          "characters\n"))
        # A program file of a size that may hold a document, yet more than
        # the limit leaves room for: one line, and nothing stored.
        write(self.sandbox.path("padded"), before + bytes(62 << 20))
        done = self.limited(65536, program, "--load", "padded")
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "guide: out of memory: no more could be had under the limit of 65536 KiB\n"))
        self.assertEqual(read(program), before)

        # The smallest limit, in steps of 256 KiB, at which the program
        # runs at all leaves the viewer too little memory.
        space = os.path.getsize(program) // 1024
        while self.limited(space, program, "--version").returncode != 0:
            space += 256
            self.assertLess(space, 64 << 10, "the program never ran")
        runner = self.script("limited.sh", "ulimit -v %d && exec %s" % (space, shlex.quote(program)))
        s = self.session(runner, cwd=self.sandbox.path())
        code = s.wait_exit()
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(code, 1)
        self.assertEqual(lines[1:3], ["guide: out of memory: no more could be had under the limit of %d KiB"
                                      % space, ""])
        self.assertEqual(read(program), before)


if __name__ == "__main__":
    unittest.main()
