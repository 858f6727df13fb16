"""End-to-end tests of a write-back that cannot or must not finish: onto a
read-only file system (error 150) and onto a full one (the write error,
exit code 7); a signal at any moment of a long write-back, which ends the
run within a tenth of a second and leaves the old or the new program,
whole; and the terminal closed, at a key wait or at a message, or a
SIGTERM, after a document was loaded: exit code 255, no write-back, no
hang, and no CPU used while waiting.

Mounts (a read-only or a tiny tmpfs) are used where this machine allows
them; elsewhere the same failure is injected into the very system call
with strace, or made by a file-size limit. strace also stretches a
write-back so that a signal can fall into it.

Python standard library only.
"""

import os
import random
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from documents import ALPHA, GUIDE
from harness import read, write
from processes import child_of
from program import (DOC, STATPGDN, STATPGUP, UPDATING, WRITE_ERROR, document_file, first_page, load,
                     not_found, page, written_back_by_run)

CAN_MOUNT = harness.can_mount()


class FileSystemFaults(harness.EndToEndTest):
    """The write-back onto a file system that refuses it: the outcome the
    program's rules give, and the program file as it was."""

    def program_on_tmpfs(self, size_for):
        """The program and its document text file in a directory of their
        own, on a tmpfs of size_for(program size) bytes where mounting
        works."""
        home = self.sandbox.path("home")
        if CAN_MOUNT:
            self.mount_tmpfs(home, size_for(os.path.getsize(harness.BINARY)))
        program = self.sandbox.install("home/guide")
        write(os.path.join(home, "guide.TXT"), document_file(ALPHA))
        return home, program

    def run_to_write_back(self, program, runner=None):
        s = self.session(runner or program, cwd=os.path.dirname(program))
        s.wait_for_screen(page(DOC, 1, STATPGDN), timeout=20)
        load(s, "guide", ALPHA)
        s.send("Escape")
        return s

    def test_read_only_file_system_is_error_150(self):
        home, program = self.program_on_tmpfs(lambda size: 2 * size + (1 << 20))
        before = read(program)
        if CAN_MOUNT:
            subprocess.run(["mount", "-o", "remount,ro", home], check=True, capture_output=True)
            runner = None
        else:
            # Where nothing can be mounted, the file system's answer to the
            # write-back's first request that needs it writable.
            runner = self.under_strace(program, "ro.sh", "-e", "inject=faccessat,faccessat2:error=EROFS")
        s = self.run_to_write_back(program, runner)
        self.assertEqual(s.wait_exit(), 150)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(lines[:2], [harness.SHELL_PROMPT, "Runtime error 150 at 2000:0010."])
        self.assert_terminal_restored(s)
        self.assertEqual(read(program), before)
        self.assert_only_files(home, "guide", "guide.TXT")

    def test_full_file_system_is_the_write_error_and_code_7(self):
        # Room for the program file and its text, not for the new copy.
        home, program = self.program_on_tmpfs(lambda size: size + (64 << 10))
        before = read(program)
        runner = None
        if not CAN_MOUNT:
            # A file-size limit below the program's size fails the copy's
            # write as a full disk does.
            runner = self.script("limited.sh", "exec prlimit --fsize=%d -- %s"
                                 % (len(before) // 2, shlex.quote(program)))
        s = self.run_to_write_back(program, runner)
        s.wait_for(lambda lines: lines[24][:79] == WRITE_ERROR.ljust(79))
        self.assertFalse(s.exited(), "the message waits for a key")
        self.assert_only_files(home, "guide", "guide.TXT")
        s.send("x")
        self.assertEqual(s.wait_exit(), 7)
        self.assert_terminal_restored(s)
        self.assertEqual(read(program), before)
        self.assert_only_files(home, "guide", "guide.TXT")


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
        new = written_back_by_run(binary, GUIDE)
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


class EndsFromOutside(harness.EndToEndTest):
    """The terminal going away, or a SIGTERM, after a document was loaded:
    the run ends as a break (255) at once, and nothing is written back."""

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("guide")
        self.before = read(self.program)
        self.text = self.sandbox.path("guide.TXT")
        write(self.text, document_file(ALPHA))
        # The wrapper outlives the terminal (it ignores the hang-up; the
        # program sets its own handling) to tell the program's exit code.
        self.code_file = self.sandbox.path("code")
        # The terminal is taken away under the program here: no leak check at
        # its exit (harness.without_leak_check says why).
        self.wrapper = self.script("wrapper.sh", "trap '' HUP\nASAN_OPTIONS=%s %s\necho $? > %s.tmp && mv %s.tmp %s" % (
            shlex.quote(harness.without_leak_check()), shlex.quote(self.program),
            *([shlex.quote(self.code_file)] * 3)))

    def code(self, timeout=10):
        deadline = time.monotonic() + harness.scaled(timeout)
        while not os.path.exists(self.code_file):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end")
            time.sleep(harness.POLL_SECONDS)
        return int(read(self.code_file))

    def loaded_session(self):
        s = self.session(self.wrapper)
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        load(s, "guide", ALPHA)
        return s, child_of(s.pid())

    def close_terminal(self, s):
        subprocess.run(s._tmux_argv("kill-server"), capture_output=True, timeout=30)

    def test_terminal_closed_at_a_key_wait(self):
        s, pid = self.loaded_session()
        s.send("End")
        s.wait_for_screen(page(ALPHA, 18, STATPGUP))
        self.assert_idle(pid, 2)
        self.close_terminal(s)
        self.assert_gone(pid)
        self.assertEqual(self.code(), 255)
        self.assertEqual(read(self.program), self.before, "no write-back")

    def test_terminal_closed_while_a_message_waits(self):
        s, pid = self.loaded_session()
        os.unlink(self.text)
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F9")
        s.wait_for(lambda lines: lines[24][:79] == not_found("guide").ljust(79))
        self.assert_idle(pid, 2)
        self.close_terminal(s)
        self.assert_gone(pid)
        self.assertEqual(self.code(), 255)
        self.assertEqual(read(self.program), self.before, "no write-back")

    def test_sigterm_after_a_load(self):
        s, pid = self.loaded_session()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 0, "the wrapper ends normally")
        self.assertEqual(self.code(), 255)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(lines[:2], [harness.SHELL_PROMPT, "^C"])
        self.assert_terminal_restored(s)
        self.assertEqual(read(self.program), self.before, "no write-back")


if __name__ == "__main__":
    unittest.main()
