"""End-to-end harness: the built program in a real terminal, or with no
terminal at all, on copies of it in fresh temporary directories.

The parts live in modules of their own and are all taken from here: the
machine, the users and the Sandbox (sandbox), the program in a tmux pane
(tmux_session.Session) and what /proc tells of a running program
(processes). EndToEndTest gives each test a sandbox of its own, starts its
sessions there and holds the checks that many modules make;
CommandLineTest runs the program with no terminal, as scripts and pipes do.

Python standard library only.
"""

import os
import shlex
import subprocess
import time
import unittest

# What the test modules take from harness.
from processes import cpu_ticks, proc_stat
from program import STATPGDN, STATPGUP, document_file, page
from sandbox import (BINARY, EMULATOR, NOBODY, WINDOWS, POLL_SECONDS, REPO, TIMEOUT_SCALE, Sandbox, can_mount,
                     document_lines, drop_prefix, program_command, read, run_as, sanitized, scaled,
                     steady_allocator, unprivileged_ids, without_leak_check, write)
from tmux_session import BASE_ENV, SHELL_PROMPT, Session, SessionError, stty_flags


class EndToEndTest(unittest.TestCase):
    """A test with a fresh sandbox of its own; the sessions it starts and the
    file systems it mounts go when it ends."""

    def setUp(self):
        self.sandbox = Sandbox().__enter__()
        self.addCleanup(self.sandbox.__exit__, None, None, None)

    def session(self, program, cwd=None, **kw):
        """A started Session of program, by default in its own directory."""
        s = Session(program, cwd or os.path.dirname(program), **kw)
        self.addCleanup(s.close)
        return s.start()

    def under_strace(self, program, name, *options, trace="/dev/null"):
        """A script that runs the program under strace with the options,
        writing the trace to the file trace. The sanitizers' leak check
        cannot run in a traced process and is left out there."""
        return self.script(name, 'ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" '
                           "exec strace -o %s %s %s" % (
                               shlex.quote(trace), " ".join(shlex.quote(o) for o in options),
                               shlex.quote(program)))

    def script(self, name, body):
        """An executable shell script in the sandbox."""
        path = self.sandbox.path(name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def mount_tmpfs(self, path, size):
        """A tmpfs of size mounted at path (made if need be) for this test;
        only where can_mount()."""
        os.makedirs(path, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "tmpfs", path],
                       check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["umount", "-l", path], capture_output=True)

    def assert_terminal_restored(self, session):
        """The line modes of the terminal and the cursor as they were before
        the program ran."""
        flags = stty_flags(session.stty_after_exit())
        for flag in ("echo", "icanon", "isig", "icrnl", "opost"):
            self.assertIn(flag, flags, "%s is off after the run" % flag)
        self.assertTrue(session.cursor()[2], "the cursor is hidden after the run")

    def assert_one_line_said(self, session, said):
        """After the run: the shell's screen, one line that starts with
        `said` below its prompt and nothing else, and the terminal given
        back."""
        lines = [line.rstrip() for line in session.after_exit_screen()]
        self.assertEqual(lines[0], SHELL_PROMPT)
        self.assertTrue(lines[1].startswith(said), lines[1])
        self.assertEqual(lines[2:], [""] * (len(lines) - 2))
        self.assert_terminal_restored(session)

    def assert_only_files(self, directory, *names):
        """The directory holds exactly these names: no copy or other file
        left behind."""
        self.assertEqual(sorted(os.listdir(directory)), sorted(names), "nothing left behind")

    def assert_idle(self, pid, seconds):
        """The process uses no CPU while it waits (at most one clock tick
        over the time, for the tick that may fall into it)."""
        before = cpu_ticks(pid)
        time.sleep(seconds)
        self.assertLessEqual(cpu_ticks(pid) - before, 1, "the waiting program uses CPU")

    def assert_gone(self, pid, timeout=10):
        deadline = time.monotonic() + scaled(timeout)
        while proc_stat(pid) is not None:
            if time.monotonic() > deadline:
                raise AssertionError("the program still runs")
            time.sleep(POLL_SECONDS)

    def assert_shows(self, program, lines, cwd=None):
        """A run of the program starts and shows lines on its first page."""
        s = self.session(program, cwd=cwd or self.sandbox.path())
        s.wait_for_screen(page(lines, 1, STATPGDN), timeout=20)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        s.close()


class CommandLineTest(EndToEndTest):
    """A copy of the program named guide, run with no terminal, as scripts
    and pipes run it."""

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("guide")
        self.program_bytes = read(self.program)

    def run_guide(self, *args, user=None, input=None, env=None, prefix=(), program=None):
        """The program (guide unless given) with args in the sandbox, with no
        terminal: (exit code, standard output, standard error), the outputs
        as text."""
        full_env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE")}
        full_env["LANG"] = "C.UTF-8"
        full_env.update(env or {})
        done = run_as(user, [*prefix, *program_command(program or self.program, *args)],
                       cwd=self.sandbox.path(), input=input, capture_output=True, env=full_env)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def text_file(self, name, text, mode=0o644):
        path = self.sandbox.path(name)
        write(path, text if isinstance(text, bytes) else text.encode("utf-8"), mode)
        return path

    def assert_dumps(self, stored):
        """Starts guide in the viewer on a one-page document, dumps it (F1,
        F6) and ends: the screen shows the page, and guide.TXT holds stored
        as code page 437."""
        s = self.session(self.program, self.sandbox.path())
        s.wait_for_screen(page(stored, 1, STATPGDN))
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F6")
        # One page only: the first page is the last.
        s.wait_for(lambda rows: rows[24].startswith(STATPGUP))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(self.sandbox.path("guide.TXT")), document_file(stored))

    def assert_unchanged(self):
        self.assertEqual(read(self.program), self.program_bytes, "the program file is as it was")
