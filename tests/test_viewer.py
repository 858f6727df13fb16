"""End-to-end tests of the viewer in a real terminal: the first screen, the
keys, the F1 prompt, every way the run ends and how each leaves the user's
terminal, terminal sizes and types, colours, monochrome and glyphs, and what
the program sends to the terminal. The terminal going away under the
program is tested in test_write_back_faults, a long paste of keys in
test_limits and keys that are no keys in test_hostile_input.

The expected document lines come from record/default_document.txt, the text
the program is built with.
"""

import os
import re
import signal
import subprocess
import unittest

import harness
from program import DOC, MAXENT, PAGE, BLOCK, STATPGDN, STATDFLT, STATPGUP, PROMPT
from program import page as document_page


def page(sex, status):
    """The whole 80x25 screen of the default document with line sex at the
    top of the page."""
    return document_page(DOC, sex, status)


class ViewerTest(harness.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install()

    def session(self, **kw):
        return super().session(self.program, self.sandbox.path(), **kw)

    def assert_shell_screen(self, session, *after_prompt):
        """The pane shows the shell's screen again, with the given lines after
        the prompt and nothing else."""
        expected = [harness.SHELL_PROMPT, *after_prompt]
        got = [line.rstrip() for line in session.after_exit_screen()]
        self.assertEqual(got, expected + [""] * (len(got) - len(expected)))


class FirstScreenAndKeys(ViewerTest):
    def test_first_screen(self):
        s = self.session()
        lines = s.wait_for_screen(page(1, STATPGDN))
        self.assertEqual(lines[24][79], BLOCK)
        self.assertEqual(lines[0][79], " ")
        # The bar colours (1Bh: bright cyan on blue) and the body (0Fh:
        # bright white on black) on a terminal with 16 colours and more.
        attrs = s.screen_attrs().split("\n")
        self.assertTrue(attrs[0].startswith("\x1b[96m\x1b[44m" + DOC[0][:10]), attrs[0][:40])
        self.assertTrue(attrs[1].startswith("\x1b[97m\x1b[40m"), attrs[1][:40])
        self.assertTrue(attrs[24].endswith("\x1b[30m\x1b[47m" + BLOCK), attrs[24][-40:])

    def test_navigation(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        last = MAXENT - PAGE + 1
        steps = [
            ("PgDn", 24, STATDFLT),
            ("PgDn", 47, STATDFLT),
            ("End", last, STATPGUP),
            ("PgDn", last, STATPGUP),
            ("PgUp", last - PAGE, STATDFLT),
            ("Home", 1, STATPGDN),
            ("PgUp", 1, STATPGDN),
            # The arrows scroll the page and leave the status line alone.
            ("Down", 2, STATPGDN),
            ("Down", 3, STATPGDN),
            ("Up", 2, STATPGDN),
            ("Up", 1, STATPGDN),
            ("Up", 1, STATPGDN),
            # The printable keys with the same codes.
            ("Q", 24, STATDFLT),
            ("P", 25, STATDFLT),
            ("O", last, STATPGUP),
            ("G", 1, STATPGDN),
        ]
        for key, sex, status in steps:
            with self.subTest(key=key, sex=sex):
                s.send(key)
                s.wait_for_screen(page(sex, status))

    def test_f1_prompt_opens_and_closes(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT))
        s.send("F1")
        s.wait_for_screen(page(24, PROMPT))
        # A key the prompt does not know shows it again.
        s.send("x")
        s.send("F1")
        s.wait_for_screen(page(24, STATDFLT))
        s.send(";")
        s.wait_for_screen(page(24, PROMPT))
        s.send("Enter")
        s.wait_for_screen(page(24, STATDFLT))

    def test_same_keys_whatever_term_says(self):
        # tmux sends its own sequences; the program must know them whatever
        # terminal description TERM names.
        for term in ("screen", "linux", "xterm", "tmux-256color", "rxvt-unicode", "vt220"):
            with self.subTest(term=term):
                s = self.session(env={"TERM": term})
                s.wait_for_screen(page(1, STATPGDN))
                for key, sex, status in [("PgDn", 24, STATDFLT), ("Down", 25, STATDFLT),
                                         ("End", MAXENT - PAGE + 1, STATPGUP),
                                         ("Up", MAXENT - PAGE, STATPGUP),
                                         ("Home", 1, STATPGDN), ("F1", 1, PROMPT),
                                         ("F1", 1, STATPGDN)]:
                    s.send(key)
                    s.wait_for_screen(page(sex, status))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                s.close()

    def test_control_keys_are_keys(self):
        # The terminal is raw: Ctrl-Z, Ctrl-S, Ctrl-Q and Ctrl-\\ neither stop
        # the program, nor the output, nor end it. Each is a key the pager
        # does not know, and the run goes on.
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("C-z", "C-s", "C-q", "C-\\", "PgDn")
        s.wait_for_screen(page(24, STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_runs_as_an_unprivileged_user(self):
        s = self.session(user="nobody")
        s.wait_for_screen(page(1, STATPGDN))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)


class EndOfRun(ViewerTest):
    def test_esc_gives_the_shell_screen_back(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_shell_screen(s)
        self.assert_terminal_restored(s)

    def test_without_an_alternate_screen_the_last_page_stays(self):
        # TERM=linux has no alternate screen: the last page stays on rows 1
        # to 24, and the shell goes on in the cleared status row, where the
        # program leaves the cursor; a break's "^C" comes there too.
        pid_file = self.sandbox.path("lisero.pid")
        shell = self.script("shell", "sh -c 'echo $$ > %s && exec %s'; rc=$?; "
                            "printf 'user@host:~$ '; exit $rc" % (pid_file, self.program))
        for key, code, said in (("Escape", 0, []), (None, 255, ["^C"])):
            with self.subTest(key=key or "SIGTERM"):
                s = harness.Session(shell, self.sandbox.path(), env={"TERM": "linux"}).start()
                self.addCleanup(s.close)
                s.wait_for_screen(page(1, STATPGDN))
                s.send("PgDn")
                shown = page(24, STATDFLT)
                s.wait_for_screen(shown)
                if key:
                    s.send(key)
                else:
                    with open(pid_file) as f:
                        os.kill(int(f.read()), signal.SIGTERM)
                self.assertEqual(s.wait_exit(), code)
                got = [line.rstrip() for line in s.screen()]
                rows = shown[len(said):24] + said
                self.assertEqual(got, [r.rstrip() for r in rows] + ["user@host:~$"])
                self.assert_terminal_restored(s)
                s.close()

    def test_esc_at_the_prompt_ends_the_run(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("F1")
        s.wait_for_screen(page(1, PROMPT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_shell_screen(s)

    def test_ctrl_c_gives_the_screen_back_with_code_0(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_shell_screen(s)
        self.assert_terminal_restored(s)

    def test_terminating_signals_break_with_code_255(self):
        # Each acts as Ctrl-Break: "^C" in the shell after the terminal is
        # given back. A SIGHUP sent to a terminal that is still there too.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                s = self.session()
                s.wait_for_screen(page(1, STATPGDN))
                s.kill(sig)
                self.assertEqual(s.wait_exit(), 255)
                self.assert_shell_screen(s, "^C")
                self.assert_terminal_restored(s)
                s.close()

    def test_break_while_the_prompt_waits(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("F1")
        s.wait_for_screen(page(1, PROMPT))
        s.kill(signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 255)
        self.assert_shell_screen(s, "^C")

    def test_fatal_signal_still_gives_the_terminal_back(self):
        # No orderly end at all: the process dies of the signal (or of the
        # sanitizer's report of it), but not with the terminal raw.
        for sig in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=sig.name):
                s = self.session()
                s.wait_for_screen(page(1, STATPGDN))
                s.kill(sig)
                self.assertNotEqual(s.wait_exit(), 0)
                self.assert_terminal_restored(s)
                s.close()

    def test_stop_from_outside_gives_the_terminal_back_meanwhile(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        tty = s._tmux("display-message", "-p", "-t", "main", "#{pane_tty}").strip()
        s.kill(signal.SIGTSTP)
        s.wait_for_screen([harness.SHELL_PROMPT])
        modes = subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout
        self.assertIn("icanon", harness.stty_flags(modes))
        self.assertIn("echo", harness.stty_flags(modes))
        s.kill(signal.SIGCONT)
        s.wait_for_screen(page(1, STATPGDN))
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assert_terminal_restored(s)


class TerminalSizes(ViewerTest):
    def test_80x24_shows_rows_2_to_25(self):
        s = self.session(height=24)
        s.wait_for_screen(page(1, STATPGDN)[1:])
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT)[1:])

    def test_larger_terminal_shows_the_screen_centred(self):
        s = self.session(width=100, height=30)
        # 10 columns to the left and 2 rows above; the cells around the
        # screen blank in the terminal's own colours.
        s.wait_for_screen([""] * 2 + [" " * 10 + line for line in page(1, STATPGDN)])
        rows = s.screen_attrs().split("\n")
        self.assertEqual(rows[0], "")
        self.assertTrue(rows[2].startswith(" " * 10 + "\x1b["), rows[2][:40])
        s.resize(101, 31)
        s.wait_for_screen([""] * 3 + [" " * 10 + line for line in page(1, STATPGDN)])
        s.resize(80, 24)
        s.wait_for_screen(page(1, STATPGDN)[1:])
        s.resize(80, 25)
        s.wait_for_screen(page(1, STATPGDN))

    def test_small_terminal_shows_a_notice_and_keeps_running(self):
        s = self.session(width=60, height=20)
        notice = "lisero needs a terminal of 80x24 or more; this one is 60x20."
        lines = s.wait_for(notice)
        self.assertEqual([i for i, line in enumerate(lines) if line.strip()], [9, 10])
        self.assertEqual(lines[10].strip(), "Or try lisero --print")
        # Keys still act while the notice shows.
        s.send("PgDn")
        s.resize(40, 10)
        lines = s.wait_for("this one is 40x10.")
        self.assertEqual(lines[3].strip(), "lisero needs a terminal of 80x24 or")
        s.resize(80, 25)
        s.wait_for_screen(page(24, STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_the_notice_names_the_program_as_it_was_started(self):
        copy = self.sandbox.install("g")
        s = harness.EndToEndTest.session(self, copy, self.sandbox.path(), width=60, height=20)
        lines = s.wait_for("g needs a terminal of 80x24 or more; this one is 60x20.")
        self.assertEqual(lines[10].strip(), "Or try g --print")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)


class NoUsableTerminal(ViewerTest):
    def test_unusable_terminal_types(self):
        # The line names what works instead; the pane is wide enough to show
        # it on one row.
        works = "lisero needs a terminal that can move its cursor; try TERM=xterm, or lisero --print"
        cases = [
            ("dumb", "lisero: TERM=dumb: " + works),
            (None, "lisero: TERM is not set: " + works),
            ("", "lisero: TERM is not set: " + works),
        ]
        for term, message in cases:
            with self.subTest(term=term):
                s = self.session(env={"TERM": term}, width=160)
                self.assertEqual(s.wait_exit(), 1)
                self.assert_one_line_said(s, message)
                self.assertEqual(s.after_exit_screen()[1].rstrip(), message)
                s.close()

    def test_hard_copy_terminal_types(self):
        # tty33 and lpr as the terminal database describes them (compiled
        # here: a small system's database holds neither). The terminal
        # library fails a hard-copy type with a reason of its own; it is
        # refused as dumb is.
        source = self.sandbox.path("hardcopy.src")
        harness.write(source, b"tty33|tty|model 33 teletype,\n\tbel=^G, cols#72, cr=\\r, hc, ind=\\n, os,\n"
                              b"lpr|printer|line printer,\n\tbel=^G, cols#132, cr=\\r, cub1=^H, ff=\\f, hc,"
                              b" ind=\\n, lines#66, os,\n")
        terminfo = self.sandbox.path("terminfo")
        subprocess.run(["tic", "-o", terminfo, source], check=True, capture_output=True)
        works = "lisero needs a terminal that can move its cursor; try TERM=xterm, or lisero --print"
        for term in ("tty33", "lpr"):
            with self.subTest(term=term):
                s = self.session(env={"TERM": term, "TERMINFO": terminfo}, width=160)
                self.assertEqual(s.wait_exit(), 1)
                self.assert_one_line_said(s, "lisero: TERM=%s: %s" % (term, works))
                s.close()

    def test_output_not_a_terminal(self):
        # The document comes as text instead of the viewer (the command-line
        # tests check the text itself), and nothing is written.
        r = subprocess.run([self.program], stdin=subprocess.DEVNULL, capture_output=True,
                           cwd=self.sandbox.path(), timeout=harness.scaled(30),
                           env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        self.assertEqual((r.returncode, r.stdout.decode("utf-8").splitlines(), r.stderr), (0, DOC, b""))
        self.assertEqual(os.listdir(self.sandbox.path()), ["lisero"])


class WhatTheTerminalGets(ViewerTest):
    def test_monochrome(self):
        # NO_COLOR, or a terminal without colours, gives the monochrome
        # attribute table: the bar (70h) in reverse video, the body (0Fh)
        # bold, and no colour anywhere.
        for env in ({"NO_COLOR": "1"}, {"TERM": "vt220"}):
            with self.subTest(env=env):
                s = self.session(env=env)
                s.wait_for_screen(page(1, STATPGDN))
                attrs = s.screen_attrs()
                rows = attrs.split("\n")
                self.assertTrue(rows[0].startswith("\x1b[7m" + DOC[0][:10]), rows[0][:40])
                # Bold and nothing else: reverse video ends with the bar.
                self.assertRegex(rows[1], r"^\x1b\[(?:0;)?1m\S", rows[1][:40])
                self.assertIsNone(re.search(r"\x1b\[(?:3|4|9|10)[0-7]m|\x1b\[[34]8;", attrs))
                s.close()

    def test_eight_colours_show_bright_as_bold(self):
        s = self.session(env={"TERM": "xterm"})
        s.wait_for_screen(page(1, STATPGDN))
        row = s.screen_attrs().split("\n")[0]
        self.assertTrue(row.startswith("\x1b[1m\x1b[36m\x1b[44m" + DOC[0][:10]), row[:40])

    def test_one_line_scroll_is_sent_as_a_scroll(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.start_output_log()
        s.send("Down")
        s.wait_for_screen(page(2, STATPGDN))
        sent = s.settled_output_log()
        # The new bottom line and a scroll of the rows, nothing of the rows
        # that only moved.
        self.assertIn(DOC[PAGE + 1].encode(), sent)
        new_line = DOC[PAGE + 1]
        for line in DOC[3:PAGE]:
            text = line.strip()
            if len(text) > 8 and text not in new_line:
                self.assertNotIn(text.encode(), sent)
        self.assertLess(len(sent), 600, sent)

    def test_unknown_key_rings_the_bell(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.start_output_log()
        s.send("q")
        s.wait_for(lambda lines: b"\x07" in s.output_log())
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT))

    def test_without_utf8_only_ascii_is_sent(self):
        s = self.session(env={"LANG": "C"}, log_output=True)
        lines = s.wait_for(STATPGDN + "#")
        sent = s.settled_output_log()
        self.assertEqual([b for b in sent if b >= 0x80], [])
        self.assertEqual(lines[0].rstrip(), DOC[0].replace("\u2500", "-").rstrip())
        self.assertTrue(all(ord(c) < 0x80 for c in "".join(lines)))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
