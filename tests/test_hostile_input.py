"""End-to-end tests of the program against hostile input: files that are not
what they seem or never end, a damaged program file, a document of every
byte, keys that are no keys (Alt, mouse reports, a terminal's control
strings), a terminal description that the user set, and names that carry
terminal commands.

Each case is something that anyone can hand the program, on copies of the
built program in a temporary directory: the program must show what it
should, end when asked, send the terminal nothing but glyphs and its own
sequences, and store nothing it was not asked to.

Python standard library only.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import threading
import time
import unittest

import harness
from documents import ALPHA, GUIDE
from harness import read, write
from processes import running, seconds_to_end
from program import (DOC, LINES_AT, MAXENT, MAXENT_AT, NOT_FOUND, PAGE, PROMPT, SLOT, STATDFLT, STATPGDN,
                     STATPGUP, Record, document_file, first_page, glyph, load, page, record_at)

LOADING = " \u00bb\u00bb\u2550\u2550\u00bb Loading Text From: lisero.TXT"


class Load(harness.EndToEndTest):
    """F9 on files that would never end, or never give a byte."""

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("lisero")
        self.text = self.sandbox.path("lisero.TXT")

    def start_load(self):
        s = self.session(self.program)
        s.wait_for_screen(first_page(DOC))
        s.send("F1")
        s.wait_for(PROMPT)
        s.send("F9")
        return s

    def test_what_is_no_regular_file_is_not_found(self):
        def fifo_with_an_idle_writer():
            os.mkfifo(self.text)
            fd = os.open(self.text, os.O_RDWR)
            self.addCleanup(os.close, fd)

        cases = {
            "a FIFO whose writer stays idle": fifo_with_an_idle_writer,
            "a link to /dev/zero": lambda: os.symlink("/dev/zero", self.text),
        }
        for what, make in cases.items():
            with self.subTest(what):
                make()
                s = self.start_load()
                s.wait_for(NOT_FOUND)
                s.send("Enter")
                s.wait_for_screen(first_page(DOC))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                s.close()
                os.unlink(self.text)

    def test_a_file_that_keeps_growing_loads_what_it_held_at_the_open(self):
        # One line that never ends, of 200 MB (a hole of NUL bytes behind the
        # title, which takes no room on the disk), and growing faster than
        # anything can read it from the moment the program has opened it:
        # the load takes what was there at the open.
        write(self.text, b"Growing title " + b"x" * 100)
        os.truncate(self.text, 200 << 20)
        stop = threading.Event()

        def grow():
            while not stop.wait(0.001):
                os.truncate(self.text, os.path.getsize(self.text) + (64 << 20))

        s = self.start_load()
        fds = "/proc/%d/fd" % s.pid()

        def has_it_open():
            for fd in os.listdir(fds):
                try:
                    if os.readlink(os.path.join(fds, fd)) == self.text:
                        return True
                except OSError:
                    pass
            return False

        s._poll(has_it_open, 10, "the program to open the file")
        writer = threading.Thread(target=grow)
        writer.start()
        self.addCleanup(writer.join)
        self.addCleanup(stop.set)
        title = "Growing title " + "x" * 65
        # A document of one line fills one page: its first is its last.
        s.wait_for(lambda lines: lines[0].rstrip() == title and lines[24].startswith(STATPGUP), timeout=30)
        stop.set()
        self.assertGreater(os.path.getsize(self.text), 200 << 20, "the file grew during the load")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(Record(read(self.program)).line(0), title)

    def test_ctrl_c_typed_during_a_long_load_ends_the_run(self):
        # Ctrl-C from the keyboard during the load of 4 GB: the user's screen
        # back at once, as at a key read, and nothing stored.
        with open(self.text, "wb") as f:
            f.truncate(4 << 30)
        before = read(self.program)
        s = self.start_load()
        s.wait_for(LOADING)
        pid = s.pid()
        time.sleep(0.2)
        self.assertTrue(running(pid), "the load still runs")
        s.send("C-c")
        took = seconds_to_end(pid, harness.scaled(10))
        self.assertIsNotNone(took, "the load went on")
        print("\n  the run ended %.0f ms after the Ctrl-C" % (took * 1000))
        self.assertLess(took, harness.scaled(0.3))
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.after_exit_screen()[0].rstrip(), harness.SHELL_PROMPT, "the screen given back")
        self.assertEqual(read(self.program), before, "nothing stored")

    def test_a_signal_during_a_long_load_ends_the_run(self):
        # A file of 4 GB of NUL bytes, one line without an end: its reading
        # lasts far longer than any of these runs.
        with open(self.text, "wb") as f:
            f.truncate(4 << 30)
        before = read(self.program)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                s = self.start_load()
                s.wait_for(LOADING)
                s.kill(sig)
                self.assertEqual(s.wait_exit(), 255)
                self.assertIn("^C", s.after_exit_screen()[1])
                s.close()
        self.assertEqual(read(self.program), before, "nothing stored")


class DamagedProgramFile(harness.EndToEndTest):
    """A program file whose record breaks the record's rules: each value is
    taken as the nearest valid one, and the file is not written."""

    def damaged(self, name, change):
        program = self.sandbox.install(name)
        data = bytearray(read(program))
        change(data, record_at(data))
        write(program, bytes(data), 0o755)
        return program, bytes(data)

    def test_starts_shows_and_pages_and_leaves_the_file_alone(self):
        def set_maxent(value):
            return lambda data, at: struct.pack_into("<h", data, at + MAXENT_AT, value)

        # Slots 0 and 1 claim 200 characters; their 79 bytes of room are
        # filled so that what shows is known.
        title = ("Damaged title " + "#" * 79)[:79]
        line1 = ("Damaged line " + "*" * 79)[:79]

        def long_lines(data, at):
            for i, text in ((0, title), (1, line1)):
                slot = at + LINES_AT + SLOT * i
                data[slot] = 200
                data[slot + 1:slot + 80] = text.encode("ascii")

        long_doc = [title, line1] + DOC[2:]
        full = DOC + [""] * (276 - MAXENT)
        cases = [
            # name, change, lines shown, MAXENT taken, the End page's top
            ("MAXENT 5", set_maxent(5), DOC, 23, 1),
            ("MAXENT 300", set_maxent(300), full, 276, 254),
            ("MAXENT -1", set_maxent(-1), DOC, 23, 1),
            ("MAXENT -32768", set_maxent(-32768), DOC, 23, 1),
            ("length bytes 200", long_lines, long_doc, MAXENT, MAXENT - PAGE + 1),
        ]
        for what, change, lines, maxent, last in cases:
            with self.subTest(what):
                program, data = self.damaged("damaged", change)
                s = self.session(program)
                s.wait_for_screen(page(lines, 1, STATPGDN, maxent))
                s.send("End")
                s.wait_for_screen(page(lines, last, STATPGUP, maxent))
                s.send("PgDn", "Down", "Home")
                s.wait_for_screen(page(lines, 1, STATPGUP if maxent == PAGE else STATPGDN, maxent))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                self.assertEqual(read(program), data, "the program file is not written")
                s.close()
                os.unlink(program)

    def test_a_load_writes_a_valid_record(self):
        # Slot 250 lies past the loaded document: the load empties it, as
        # every slot after MAXENT, to its last byte.
        def damage(data, at):
            struct.pack_into("<h", data, at + MAXENT_AT, 300)
            data[at + LINES_AT + SLOT * 250] = 255

        program, _ = self.damaged("guide", damage)
        write(self.sandbox.path("guide.TXT"), document_file(ALPHA))
        s = self.session(program)
        s.wait_for_screen(page(DOC + [""] * (276 - MAXENT), 1, STATPGDN, 276))
        load(s, "guide", ALPHA)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        data = read(program)
        at = record_at(data)
        self.assertEqual(struct.unpack_from("<h", data, at + MAXENT_AT)[0], len(ALPHA) - 1)
        lengths = [data[at + LINES_AT + SLOT * i] for i in range(277)]
        self.assertLessEqual(max(lengths), 79)
        self.assertEqual(lengths[250], 0)
        self.assertEqual(data[at + LINES_AT + SLOT * len(ALPHA):at + LINES_AT + SLOT * 277],
                         bytes(SLOT * (277 - len(ALPHA))))


# Every byte but CR and 1Ah, which end a line and the file when the
# document is read, in lines of 32 with the bytes that act when written
# (bell 07h, backspace 08h, line feed 0Ah) left out; those come on the
# second page, where what they do to the layout does not matter.
ACTING = {0x07, 0x08, 0x0A, 0x0D, 0x1A}
GLYPH_BYTES = [b for b in range(256) if b not in ACTING]
GLYPH_LINES = [bytes(GLYPH_BYTES[i:i + 32]) for i in range(0, len(GLYPH_BYTES), 32)]
EVERY_BYTE = ([b"Every byte 00h-FFh"] + GLYPH_LINES +
              [b"filler %02d" % i for i in range(len(GLYPH_LINES) + 1, 24)] +
              [b"bell \x07 here", b"back \x08space", b"line \x0afeed", b"all \x07\x08\x0a\x7f\x1b]2;owned\x07"] +
              [b"more %02d" % i for i in range(28, 47)])
# The C0 bytes a terminal may get: Esc for the sequences, CR, LF and
# backspace for moves, the bell where a tone is asked for.
ALLOWED_C0 = {0x1B, 0x0D, 0x0A, 0x08, 0x07}
# The sequences the terminal library sends; an operating system command
# (the colour reset, OSC 104) may end in a bell.
SEQUENCE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78MDEc]|"
                      rb"\x1b\][0-9;]*(?:\x07|\x1b\\)")


class WhatTheTerminalGets(harness.EndToEndTest):
    def test_every_byte_reaches_the_terminal_as_a_glyph(self):
        program = self.sandbox.install()
        write(self.sandbox.path("lisero.TXT"), document_file(EVERY_BYTE))
        for lang in ("C.UTF-8", "C"):
            with self.subTest(lang=lang):
                s = self.session(program, env={"LANG": lang}, log_output=True)
                s.wait_for(STATPGDN)
                s.send("F1")
                s.wait_for("lisero.TXT: F6:Dump Text")
                s.send("F9")
                lines = s.wait_for(lambda lines: lines[0].startswith("Every byte"))
                if lang == "C.UTF-8":
                    for i, raw in enumerate(GLYPH_LINES, start=1):
                        self.assertEqual(lines[i].rstrip(" \u00a0"),
                                         "".join(glyph(b) for b in raw).rstrip(" \u00a0"))
                else:
                    self.assertTrue(all(" " <= ch <= "~" for ch in "".join(lines)), lines)
                first_page = s.settled_output_log()
                self.assertNotIn(b"\x07", SEQUENCE.sub(b"", first_page), "no bell before a bell byte")
                s.send("Q")
                s.wait_for(STATPGUP)
                sent = s.settled_output_log()
                self.assertIn(b"\x07", SEQUENCE.sub(b"", sent[len(first_page):]), "the bell byte rings")
                text = sent.decode("utf-8")  # whole characters only
                if lang == "C":
                    self.assertEqual([b for b in sent if b >= 0x80], [])
                self.assertEqual({ord(c) for c in text if ord(c) < 0x20} - ALLOWED_C0, set())
                self.assertEqual([c for c in text if 0x7F <= ord(c) <= 0x9F], [], "no DEL or C1 control")
                self.assertNotIn(b"\x1b", SEQUENCE.sub(b"", sent), "no Esc outside a sequence")
                self.assertNotIn(b"\x1b]2;", sent, "the document's bytes are no sequence")
                title = s._tmux("display-message", "-p", "-t", "main", "#{pane_title}")
                self.assertNotIn("owned", title)
                s.send("C-c")
                self.assertEqual(s.wait_exit(), 0)
                s.close()


class Keys(harness.EndToEndTest):
    def test_alt_keys_and_mouse_reports_are_no_keys(self):
        # Alt-x (Esc and x in one write) must not end the run and store the
        # loaded text; a mouse click of a terminal left in X10 mouse mode
        # (coordinates ";" and "@", the codes of F1 and F6) must not dump.
        program = self.sandbox.install("lisero")
        text = self.sandbox.path("lisero.TXT")
        write(text, document_file(GUIDE))
        before = read(program)
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        load(s, "lisero", GUIDE)
        s.send("M-x")
        for _ in range(2):
            s.send_text("\x1b[M ;@\x1b[M#;@")
            s.send_text("\x1b[<0;27;32M\x1b[<0;27;32m")
        s.send("PgDn")
        s.wait_for_screen(page(GUIDE, 24, STATDFLT))
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["lisero", "lisero.TXT"], "no dump")
        self.assertEqual(read(text), document_file(GUIDE))
        self.assertEqual(read(program), before, "nothing stored yet")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(Record(read(program)).document(), GUIDE)


    def test_control_strings_are_no_keys(self):
        # A terminal's reports (a title, a colour, the clipboard) are
        # control strings; their bytes ";", "C" and "@" would be F1, F9 and
        # F6, and the Esc of their end would end the run.
        program = self.sandbox.install("lisero")
        text = self.sandbox.path("lisero.TXT")
        write(text, document_file(GUIDE))
        before = read(program)
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        for string in ["\x1b]0;C\x07", "\x1b]11;@C\x1b\\", "\x1bP;C\x1b\\", "\x1b_;C\x07",
                       "\x1b^;@\x1b\\", "\x1bX;C\x07"]:
            s.send_text(string)
        # One split over more than the Esc delay is still one key.
        s.send_text("\x1b]0")
        time.sleep(0.1)
        s.send_text(";C\x07")
        # One left open is cut off after a second: the key typed later is
        # a key again.
        s.send_text("\x1b]0;")
        time.sleep(1.3)
        s.send_text("Q")
        s.wait_for_screen(page(DOC, 24, STATDFLT))
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["lisero", "lisero.TXT"], "no dump")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(program), before, "nothing loaded, nothing stored")


class TerminalDescription(harness.EndToEndTest):
    """TERMINFO is the user's to set: a compiled description whose cursor
    move or colours take a string parameter (%s) or its length (%l) would
    make the terminal library read a number as a pointer."""

    HOSTILE = {
        "cup": r"\E[%i%p1%s;%p2%dH",
        "setaf": r"\E[3%p1%sm",
        "setab": r"\E[4%p1%l%dm",
    }

    def compile_description(self, name, changes):
        source = subprocess.run(["infocmp", "-x", "xterm-256color"], check=True, capture_output=True,
                                text=True).stdout
        lines = source.split("\n")
        lines[1] = name + ","
        for cap, value in changes.items():
            # Each capability of infocmp's output is "NAME=VALUE," after a
            # tab or a space.
            pattern = re.compile(r"(?<=[\t ])" + cap + r"=(?:[^,\\]|\\.)*,")
            changed = [pattern.subn(cap + "=" + value.replace("\\", "\\\\") + ",", line) for line in lines]
            self.assertEqual(sum(n for _, n in changed), 1, cap)
            lines = [line for line, _ in changed]
        path = self.sandbox.path(name + ".src")
        write(path, "\n".join(lines).encode())
        subprocess.run(["tic", "-x", "-o", self.sandbox.path("terminfo"), path], check=True,
                       capture_output=True)

    def test_a_string_parameter_gets_the_built_in_form(self):
        program = self.sandbox.install("lisero")
        cases = {"hostile-" + cap: {cap: value} for cap, value in self.HOSTILE.items()}
        cases["hostile-all"] = self.HOSTILE
        for name, changes in cases.items():
            self.compile_description(name, changes)
        for name in cases:
            with self.subTest(name):
                s = self.session(program, env={"TERMINFO": self.sandbox.path("terminfo"), "TERM": name})
                s.wait_for_screen(first_page(DOC))
                # The bar in bright cyan on blue, the body in bright white on
                # black: the built-in colours where the description's failed.
                attrs = s.screen_attrs().split("\n")
                self.assertTrue(attrs[0].startswith("\x1b[96m\x1b[44m" + DOC[0][:10]), attrs[0][:40])
                self.assertTrue(attrs[1].startswith("\x1b[97m\x1b[40m"), attrs[1][:40])
                s.send("PgDn")
                s.wait_for_screen(page(DOC, 24, STATDFLT))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                s.close()


class QuotedNames(harness.CommandLineTest):
    """A name in a message never reaches the terminal as bytes it would act
    on: the program's name, an argument and a --load file are quoted as the
    shell would read them."""

    def test_terminal_commands_in_names_are_spelt_out(self):
        injected = "no\x1b]0;INJECTED\x07SUCH"
        quoted = "$'no\\e]0;INJECTED\\x07SUCH'"
        self.assertEqual(self.run_guide("--load", injected),
                         (1, "", "guide: %s: cannot open: No such file or directory\n" % quoted))
        code, _, err = self.run_guide("--" + injected)
        self.assertEqual((code, err.splitlines()[0]), (2, "guide: unknown argument $'--no\\e]0;INJECTED\\x07SUCH'"))
        # The program itself under such a name.
        named = self.sandbox.path("g\x1b[2J")
        shutil.copy(self.program, named)
        done = harness.run_as(None, [named, "-x"], capture_output=True, env=dict(os.environ, LANG="C.UTF-8"))
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.decode("ascii").splitlines(),
                         ["$'g\\e[2J': unknown argument '-x'",
                          "Usage: $'g\\e[2J' [--print | --help | --version | --license | --source]",
                          "       $'g\\e[2J' --load FILE [--encoding utf-8|cp437|cp1252|latin1] [--translit]",
                          "Try $'g\\e[2J' --help."])
        # Each quoted name is the shell's word for the same bytes.
        said = subprocess.run(["bash", "-c", "printf %s " + quoted], capture_output=True).stdout
        self.assertEqual(said, injected.encode())
        self.assert_unchanged()


if __name__ == "__main__":
    unittest.main()
