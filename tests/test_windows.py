"""End-to-end tests of the Windows program (lisero.exe) under wine, in a
tmux pane as a user's console: the first screen is the Linux program's,
every key and its printable twin act as on Linux, Esc and Ctrl-C end the
run, a window of another size shows the screen centred or the notice, and
the command line writes the same bytes as on Linux.

Wine's console shows the program's screen buffer in the pane but does not
give the pane's earlier content back when the user's buffer is active
again, so the screen after the run is not compared here; a real console
gives the user's buffer back (docs/windows.md). These tests run only on
the Windows build (tests/CMakeLists.txt), where harness.WINDOWS holds.
"""

import os
import subprocess
import unittest

import harness
from program import DOC, MAXENT, PAGE, BLOCK, STATPGDN, STATDFLT, STATPGUP, notice_as_built, page as document_page
from test_command_line import TRY, USAGE, VERSION

PROMPT = " guide.TXT: F6:Dump Text, F9:Load Text (79 X 276),".ljust(59) + "F1:Switch, Esc:Exit "


# Wine's console sends black backgrounds as the terminal's default.
BRIGHT_WHITE_ON_BLACK = "^\x1b\\[97m(\x1b\\[40m)?\u2554"


def page(sex, status):
    return document_page(DOC, sex, status)


@unittest.skipUnless(harness.WINDOWS, "the Windows program's tests")
class WindowsTest(harness.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("guide")

    def session(self, **kw):
        return super().session(self.program, self.sandbox.path(), **kw)

    def run_guide(self, *args, env=None):
        """guide.exe with args and no console of its own: (exit code,
        standard output, standard error) as bytes."""
        full_env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE")}
        full_env["LANG"] = "C.UTF-8"
        full_env.update(env or {})
        done = harness.run_as(None, harness.program_command(self.program, *args),
                              cwd=self.sandbox.path(), capture_output=True, env=full_env,
                              stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout, done.stderr


class Console(WindowsTest):
    def test_first_screen_is_the_linux_programs(self):
        s = self.session()
        lines = s.wait_for_screen(page(1, STATPGDN))
        self.assertEqual(lines[24][79], BLOCK)
        # The PC's attribute bytes as the console's: 1Bh bright cyan on
        # blue, 0Fh bright white on black, 70h black on light grey.
        attrs = s.screen_attrs().split("\n")
        self.assertTrue(attrs[0].startswith("\x1b[96m\x1b[44m" + DOC[0][:10]), repr(attrs[0][:40]))
        self.assertRegex(attrs[1], BRIGHT_WHITE_ON_BLACK)
        self.assertIn("\x1b[30m\x1b[47m" + BLOCK, attrs[24], repr(attrs[24][-40:]))
        self.assertFalse(s.cursor()[2], "the cursor is hidden while the program runs")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_every_key_and_its_twin(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        last = MAXENT - PAGE + 1
        steps = [
            ("PgDn", 24, STATDFLT), ("PgDn", 47, STATDFLT), ("End", last, STATPGUP),
            ("PgUp", last - PAGE, STATDFLT), ("Home", 1, STATPGDN), ("Down", 2, STATPGDN),
            ("Up", 1, STATPGDN),
            # The printable twins.
            ("Q", 24, STATDFLT), ("P", 25, STATDFLT), ("O", last, STATPGUP),
            ("I", last - PAGE, STATDFLT), ("H", last - PAGE - 1, STATDFLT), ("G", 1, STATPGDN),
            # The prompt: F1 and ";" open it, F1 and Enter close it, and a
            # key it does not know (and one that code page 437 lacks) shows
            # it again.
            ("F1", 1, PROMPT), ("x", 1, PROMPT), ("\u20ac", 1, PROMPT), ("F1", 1, STATPGDN),
            (";", 1, PROMPT), ("Enter", 1, STATPGDN),
            # Keys the pager does not know beep and change nothing.
            ("q", 1, STATPGDN), ("F12", 1, STATPGDN), ("M-a", 1, STATPGDN),
        ]
        for key, sex, status in steps:
            with self.subTest(key=key):
                s.send(key)
                s.wait_for_screen(page(sex, status))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_key_the_pager_does_not_know_sounds_the_tone(self):
        s = self.session(log_output=True)
        s.wait_for_screen(page(1, STATPGDN))
        before = s.settled_output_log().count(b"\a")
        s.send("q")
        s.wait_for(lambda _: s.output_log().count(b"\a") > before, 10)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_ctrl_c_ends_the_run_with_code_0(self):
        s = self.session()
        s.wait_for_screen(page(1, STATPGDN))
        s.send("PgDn")
        s.wait_for_screen(page(24, STATDFLT))
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)

    def test_window_sizes(self):
        # Centred in a larger window, rows 2 to 25 in one of 24 rows, and the
        # notice in one too small.
        s = self.session(width=100, height=30)
        want = [" " * 10 + row if row else "" for row in page(1, STATPGDN)]
        s.wait_for_screen(["", "", *want])
        s.close()
        s = self.session(width=80, height=24)
        s.wait_for_screen(page(1, STATPGDN)[1:])
        s.close()
        s = self.session(width=60, height=20)
        s.wait_for(lambda lines: " ".join(" ".join(lines).split()) ==
                   "guide.exe needs a terminal of 80x24 or more; this one is 60x20. Or try guide.exe"
                   " --print")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_no_color_is_monochrome(self):
        s = self.session(env={"NO_COLOR": "1"})
        s.wait_for_screen(page(1, STATPGDN))
        attrs = s.screen_attrs().split("\n")
        # The bars in reverse video (70h), the text bright (0Fh).
        self.assertTrue(attrs[0].startswith("\x1b[30m\x1b[47m" + DOC[0][:10]), repr(attrs[0][:40]))
        self.assertRegex(attrs[1], BRIGHT_WHITE_ON_BLACK)


class CommandLine(WindowsTest):
    def test_print_writes_the_linux_programs_bytes(self):
        want = "".join(line + "\n" for line in DOC).encode("utf-8")
        self.assertEqual(self.run_guide("--print"), (0, want, b""))
        self.assertEqual(self.run_guide(), (0, want, b""), "no console: the document as text")
        self.assertEqual(self.run_guide("--print", env={"LANG": "C"}), (0, want, b""),
                         "UTF-8 to a pipe in any locale")

    def test_names_and_standard_input_reach_the_load_as_on_linux(self):
        # A name outside ASCII goes in through wmain and out to the system in
        # UTF-16; the load reads it and names its problem as on Linux.
        text = "title\n" + "y" * 93 + "\n"
        with open(self.sandbox.path("notizen-\u00e4\u00f6.md"), "w", encoding="utf-8") as f:
            f.write(text)
        os.mkdir(self.sandbox.path("adir"))
        cases = [
            (("--load", "notizen-\u00e4\u00f6.md"), None,
             "guide.exe: notizen-\u00e4\u00f6.md:2: line is 93 characters, the most is 79\n"),
            (("--load", "-"), text, "guide.exe: standard input:2: line is 93 characters, the most is 79\n"),
            (("--load", "missing.md"), None,
             "guide.exe: missing.md: cannot open: No such file or directory\n"),
            (("--load", "adir"), None, "guide.exe: adir: cannot read: Is a directory\n"),
            (("--load", "*.md"), None, "guide.exe: '*.md': cannot open: No such file or directory\n"),
        ]
        for args, given, message in cases:
            with self.subTest(args[1]):
                done = harness.run_as(None, harness.program_command(self.program, *args),
                                      cwd=self.sandbox.path(), capture_output=True,
                                      input=given.encode("utf-8") if given else b"")
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode("utf-8")),
                                 (1, b"", message))

    def test_print_on_a_console(self):
        s = self.session(args=["--print"])
        self.assertEqual(s.wait_exit(), 0)
        # Wine's console draws in a process of its own, which may still be
        # at it when the program has ended.
        s.wait_for_screen(DOC[-24:] + [""])

    def test_help_version_and_a_wrong_option_name_the_program_as_started(self):
        code, out, err = self.run_guide("--help")
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.decode("utf-8").startswith(USAGE.replace("guide", "guide.exe")))
        self.assertEqual(self.run_guide("--version"), (0, VERSION.encode("utf-8"), b""))
        self.assertEqual(self.run_guide("--frobnicate"),
                         (2, b"", ("guide: unknown argument '--frobnicate'\n" + USAGE + TRY)
                          .replace("guide", "guide.exe").encode("utf-8")))

    def test_license_names_what_the_windows_program_carries(self):
        code, out, err = self.run_guide("--license")
        self.assertEqual((code, err), (0, b""))
        licence = out.decode("utf-8")
        with open(os.path.join(harness.REPO, "LICENSE"), encoding="utf-8") as f:
            want = f.read() + notice_as_built("x86_64-w64-mingw32-g++-posix", "Windows")
        self.assertEqual(licence, want)
        # Spelled out: the parts of mingw-w64 with their packages and
        # sources, the GCC runtime with its exception and the GPL, and
        # nothing of the Linux program's libraries.
        for wanted in ("- The mingw-w64 runtime\n    package mingw-w64-x86-64-dev ",
                       "- winpthreads\n    package mingw-w64-x86-64-dev ", "    source  mingw-w64 ",
                       "    package g++-mingw-w64-x86-64-posix ", "    source  gcc-mingw-w64 ",
                       "Zope Public License", "Lucent Technologies", "The NetBSD Foundation",
                       "Todd C. Miller", "Lockless Inc.", "GCC RUNTIME LIBRARY EXCEPTION",
                       "GNU GENERAL PUBLIC LICENSE\n                       Version 3"):
            self.assertIn(wanted, licence)
        for unwanted in ("glibc", "GNU C Library", "ncurses", "libtinfo", "LESSER GENERAL PUBLIC", "%%"):
            self.assertNotIn(unwanted, licence)


if __name__ == "__main__":
    unittest.main()
