"""End-to-end tests of the terminal layer: Ctrl-C ahead of queued keys,
every signal that ends the program giving the terminal back, terminal sizes
far beyond any screen, the user's cursor given back where it was, keys from
the controlling terminal when standard input is a pipe, and a terminal type
that no description names.
"""

import os
import pty
import shlex
import signal
import subprocess
import unittest

import harness
from processes import memory_kb
from program import DOC, STATPGDN, STATDFLT
from program import page as document_page


def page(sex, status):
    return document_page(DOC, sex, status)


class TerminalTest(harness.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install()

    def session(self, program=None, **kw):
        return super().session(program or self.program, self.sandbox.path(), **kw)

    def assert_given_back(self, s):
        """The shell's screen, line modes and cursor as before the run."""
        self.assertEqual([line.rstrip() for line in s.after_exit_screen()],
                         [harness.SHELL_PROMPT] + [""] * 24)
        self.assert_terminal_restored(s)


class CtrlC(TerminalTest):
    def test_ctrl_c_goes_ahead_of_queued_keys(self):
        # Each unknown key sounds a tone of 100 ms before the next key is
        # taken: 200 of them would hold a Ctrl-C back for 20 s, and 5000
        # (beyond every buffer on the way) for more than 8 minutes.
        for count in (200, 5000):
            with self.subTest(keys=count):
                buffer = self.sandbox.path("paste")
                harness.write(buffer, b"a" * count + b"\x03")
                s = self.session()
                s.wait_for_screen(page(1, STATPGDN))
                s._tmux("load-buffer", "-b", "keys", buffer)
                s._tmux("paste-buffer", "-d", "-r", "-b", "keys", "-t", "main")
                self.assertEqual(s.wait_exit(timeout=4), 0)
                self.assert_given_back(s)
                s.close()


class Signals(TerminalTest):
    def test_every_signal_that_ends_the_program_gives_the_terminal_back(self):
        # The shell says what the program died of, on the user's screen.
        for sig, said in [(signal.SIGUSR1, "User defined signal 1"),
                          (signal.SIGUSR2, "User defined signal 2"),
                          (signal.SIGALRM, "Alarm clock"),
                          (signal.SIGVTALRM, "Virtual timer expired"),
                          (signal.SIGPROF, "Profiling timer expired"),
                          (signal.SIGXCPU, "CPU time limit exceeded"),
                          (signal.SIGRTMIN + 3, "Real-time signal 3")]:
            with self.subTest(signal=sig):
                s = self.session()
                s.wait_for_screen(page(1, STATPGDN))
                s.kill(sig)
                # The shell reports a death by signal as 128 and its number.
                self.assertEqual(s.wait_exit(), 128 + sig)
                self.assert_one_line_said(s, said)
                s.close()


class Sizes(TerminalTest):
    def stty_size(self, s, rows, cols):
        tty = s._tmux("display-message", "-p", "-t", "main", "#{pane_tty}").strip()
        subprocess.run(["stty", "-F", tty, "rows", str(rows), "cols", str(cols)], check=True,
                       timeout=harness.scaled(10))

    def test_any_size_the_kernel_reports(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        pid = s.pid()
        before = memory_kb(pid, "VmHWM")
        for rows, cols, key in [(65535, 65535, "PgDn"), (32768, 80, "Down"), (25, 32768, "Down"),
                                (10000, 10000, "Down"), (0, 0, "Up"), (1, 1, "Down"),
                                (65535, 1, "Up")]:
            self.stty_size(s, rows, cols)
            s.send(key)
        # Back to a sane size: the screen is there, every key taken.
        self.stty_size(s, 25, 80)
        s.wait_for_screen(page(26, STATDFLT))
        self.assertLess(memory_kb(pid, "VmHWM") - before, 16 * 1024)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_terminal_restored(s)


class GivenBack(TerminalTest):
    def test_the_cursor_comes_back_to_its_row_and_column(self):
        wrapper = self.script("wrapper", "printf xyz\nexec %s" % shlex.quote(self.program))
        s = self.session(wrapper)
        s.wait_for_screen(page(1, STATPGDN))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual([line.rstrip() for line in s.after_exit_screen()][:3],
                         [harness.SHELL_PROMPT, "xyz", ""])
        self.assertEqual(s.cursor(), (4, 2, True))


class KeysFromTheTerminal(TerminalTest):
    def test_standard_input_from_a_pipe(self):
        # As a pager is run at the end of a pipeline: the keys come from the
        # controlling terminal.
        wrapper = self.script("wrapper", "echo some text | %s" % shlex.quote(self.program))
        s = self.session(wrapper)
        s.wait_for_screen(page(1, STATPGDN))
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_given_back(s)

    def test_no_terminal_to_read_keys_from(self):
        # Standard output is a terminal, but standard input is not and there
        # is no controlling terminal: nothing is written to the terminal.
        master, slave = pty.openpty()
        try:
            r = subprocess.run([self.program], stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=subprocess.PIPE, cwd=self.sandbox.path(),
                               start_new_session=True, timeout=harness.scaled(30),
                               env=dict(os.environ, TERM="xterm-256color"))
            os.set_blocking(master, False)
            try:
                written = os.read(master, 4096)
            except BlockingIOError:
                written = b""
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual((r.returncode, written), (1, b""))
        self.assertEqual(r.stderr, b"lisero: standard input is not a terminal, and there is no "
                                   b"controlling terminal to read keys from\n")


class TerminalTypes(TerminalTest):
    def test_an_unknown_type_gets_the_basics(self):
        s = self.session(env={"TERM": "lisero-unknown-term"})
        s.wait_for_screen(page(1, STATPGDN))
        for key, sex in [("PgDn", 24), ("Down", 25), ("Up", 24), ("Home", 1)]:
            s.send(key)
            s.wait_for_screen(page(sex, STATPGDN if sex == 1 else STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_given_back(s)


if __name__ == "__main__":
    unittest.main()
