"""End-to-end tests of the command line, for scripts and pipes: --load stores
a text file in a copy of the program by the write-back, --print and a
standard output that is no terminal give the document as text, --help,
--version and a wrong option; every problem of a text and every write-back
that fails are said on standard error, and the program file is then exactly
as it was.

Permission cases run the program as the unprivileged user nobody (the tests
usually run as root, which no file mode stops).
"""

import os
import re
import shutil
import struct
import subprocess

import harness
from harness import read, write
from program import (C0_GLYPHS, DEL_GLYPH, DOC, MAXENT_AT, RECLEN, STATPGDN, STATPGUP, Record, cp437,
                     document_file, page)

NOBODY = "nobody"
# The five glyphs whose code page 437 bytes the viewer acts on when it draws
# them (07h, 08h, 0Ah, 0Dh) or that end a document text file (1Ah): a text
# that holds one is refused.
CONTROL_GLYPHS = {C0_GLYPHS[0x07 - 1]: 0x07, C0_GLYPHS[0x08 - 1]: 0x08, C0_GLYPHS[0x0A - 1]: 0x0A,
                  C0_GLYPHS[0x0D - 1]: 0x0D, C0_GLYPHS[0x1A - 1]: 0x1A}
USAGE = ("Usage: guide [--print | --help | --version | --license | --source]\n"
         "       guide --load FILE [--encoding utf-8|cp437|cp1252|latin1] [--translit]\n")
TRY = "Try 'guide --help'.\n"
# The line for a text that is not UTF-8, by the encoding it was read in.
AS_CP437 = "not UTF-8; read as code page 437 (--encoding cp1252 or latin1 reads it as Windows or Latin-1 text)"
AS_CP1252 = "not UTF-8; read as Windows-1252 (--encoding cp437 reads it as code page 437)"
VERSION = ("lisero 1.20\nCopyright (c) 2026 The lisero authors\n"
           "License: MIT. Run with --license for the licences of the parts this program carries.\n"
           "Document: %s\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n" % DOC[0])


def every_glyph():
    """Every glyph of code page 437 that a document can hold, in byte order:
    the blank of 00h is the blank of 20h, and the five control glyphs are
    left out."""
    glyphs = [C0_GLYPHS[b - 1] for b in range(1, 0x20)]
    glyphs += [chr(b) for b in range(0x20, 0x7F)] + [DEL_GLYPH]
    glyphs += [bytes([b]).decode("cp437") for b in range(0x80, 0x100)]
    return "".join(g for g in glyphs if g not in CONTROL_GLYPHS)


class CommandLineTest(harness.EndToEndTest):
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
        done = harness.run_as(user, [*prefix, *harness.program_command(program or self.program, *args)],
                              cwd=self.sandbox.path(), input=input, capture_output=True, env=full_env)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def text_file(self, name, text, mode=0o644):
        path = self.sandbox.path(name)
        write(path, text if isinstance(text, bytes) else text.encode("utf-8"), mode)
        return path

    def assert_unchanged(self):
        self.assertEqual(read(self.program), self.program_bytes, "the program file is as it was")


class Load(CommandLineTest):
    def test_every_glyph_goes_in_and_comes_back_through_print_and_f6(self):
        glyphs = every_glyph()
        self.assertEqual(len(glyphs), 250)
        lines = ["Every glyph \u2554\u2550\u2557"] + [glyphs[i:i + 79] for i in range(0, len(glyphs), 79)]
        text = "".join(line + "\n" for line in lines)
        self.text_file("glyphs.md", text)

        self.assertEqual(self.run_guide("--load", "glyphs.md"), (0, "", ""))

        # Filled to a page with empty lines, as F9 fills a short text.
        stored = lines + [""] * (24 - len(lines))
        self.assertEqual(self.run_guide("--print"), (0, "".join(l + "\n" for l in stored), ""))
        # In the C locale too: a pipe gets UTF-8 whatever the locale.
        self.assertEqual(self.run_guide("--print", env={"LANG": "C"}), (0, "".join(l + "\n" for l in stored), ""))
        # F6 writes the code page 437 bytes.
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
        self.assertEqual(cp437("".join(lines[1:])), bytes(b for b in range(1, 256) if b not in CONTROL_GLYPHS.values()))

    def test_standard_input_from_a_pipe(self):
        text = "Piped title\r\nfirst line\r\n\tsecond \u263a line\r\n"
        self.assertEqual(self.run_guide("--load", "-", input=text.encode("utf-8")), (0, "", ""))
        lines = ["Piped title", "first line", "        second \u263a line"] + [""] * 21
        self.assertEqual(self.run_guide("--print")[1], "".join(l + "\n" for l in lines))
        s = self.session(self.program, self.sandbox.path())
        s.wait_for_screen(page(lines, 1, STATPGDN))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_code_page_437_file_with_mixed_line_ends(self):
        self.text_file("dos.txt", b"Caf\x82 \xc9\xcd\xbb\r\nline\rlast")
        self.assertEqual(self.run_guide("--load", "dos.txt"),
                         (0, "", "guide: dos.txt: %s\n" % AS_CP437))
        self.assertEqual(self.run_guide("--print")[1].splitlines()[:4],
                         ["Caf\u00e9 \u2554\u2550\u2557", "line", "last", ""])

    def test_each_problem_is_named_where_it_is_and_nothing_is_stored(self):
        cases = [
            ("no code page 437 form", "title\nabcd\u017f\n",
             "guide: notes.md:2:5: '\u017f' (U+017F) has no code page 437 form\n"),
            ("a line too long", "title\n" + "y" * 93 + "\n",
             "guide: notes.md:2: line is 93 characters, the most is 79\n"),
            ("too many lines", "x\n" * 280,
             "guide: notes.md:278: the text has 280 lines, the most is 277 (the title and 276 lines)\n"),
            ("a raw control character", "title\n\x1b[31mred\n",
             "guide: notes.md:2:1: control character U+001B is not text\n"),
            ("a NUL", "ti\x00tle\n", "guide: notes.md:1:3: control character U+0000 is not text\n"),
            ("a glyph the viewer would act on", "\u2022 item\n",
             "guide: notes.md:1:1: '\u2022' (U+2022) is code page 437 07h, which the viewer would act on"
             " as a control\n"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                self.text_file("notes.md", text)
                self.assertEqual(self.run_guide("--load", "notes.md"), (1, "", message))
                self.assert_unchanged()
        # Every control glyph is refused, at its column.
        self.text_file("notes.md", "".join(CONTROL_GLYPHS))
        code, _, err = self.run_guide("--load", "notes.md")
        self.assertEqual(code, 1)
        self.assertEqual([line.split(": ")[1] for line in err.splitlines()],
                         ["notes.md:1:%d" % c for c in range(1, 6)])
        self.assert_unchanged()

    def test_a_text_that_cannot_be_read(self):
        os.mkdir(self.sandbox.path("adir"))
        self.text_file("secret.md", "title\n", mode=0o600)
        cases = [
            (("--load", "missing.md"), None, "guide: missing.md: cannot open: No such file or directory\n"),
            (("--load", "adir"), None, "guide: adir: cannot read: Is a directory\n"),
            (("--load", "secret.md"), NOBODY, "guide: secret.md: cannot open: Permission denied\n"),
        ]
        for args, user, message in cases:
            with self.subTest(args[1]):
                self.assertEqual(self.run_guide(*args, user=user), (1, "", message))
                self.assert_unchanged()


class Encodings(CommandLineTest):
    """--load tells code page 437 from UTF-8 with a stray byte of another
    encoding by the whole file, and says what it decided."""

    def test_an_f6_dump_loads_back_as_the_same_document(self):
        # The built-in manual, and every glyph but the tab's 09h (a text's
        # tab is expanded), each dumped with F6 and loaded back.
        glyphs = "".join(g for g in every_glyph() if g != C0_GLYPHS[0x09 - 1])
        chart = ["Every glyph"] + [glyphs[i:i + 16] for i in range(0, len(glyphs), 16)]
        chart += [""] * (24 - len(chart))
        for what, lines in (("the manual", None), ("every glyph", chart)):
            with self.subTest(what):
                if lines is not None:
                    self.text_file("chart.md", "".join(line + "\n" for line in lines))
                    self.assertEqual(self.run_guide("--load", "chart.md"), (0, "", ""))
                before = Record(read(self.program))
                s = self.session(self.program, self.sandbox.path())
                s.send("F1")
                s.wait_for("guide.TXT: F6:Dump Text")
                s.send("F6")
                # The manual's first page has a next one, the chart's not.
                s.wait_for(lambda rows: rows[24].startswith((STATPGDN, STATPGUP)))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                self.assertEqual(read(self.sandbox.path("guide.TXT")), document_file(before.document()))
                self.assertEqual(self.run_guide("--load", "guide.TXT"),
                                 (0, "", "guide: guide.TXT: %s\n" % AS_CP437))
                after = Record(read(self.program))
                self.assertEqual(after.document(), before.document())
                self.assertEqual(after.maxent, before.maxent)

    def test_utf8_with_a_stray_byte_is_refused_where_it_is(self):
        cases = [
            ("the Latin-1 \u00e9 of the report", b"Title \xc3\xa9\nCaf\xc3\xa9 na\xc3\xafve\n\xe9t\xe9\n",
             "guide: mixed.md:3:1: byte E9h is not UTF-8 (the rest of the file is); save the file as UTF-8\n"
             "guide: mixed.md:3:3: byte E9h is not UTF-8\n"),
            ("a Windows-1252 dash", "Caf\u00e9 \u2554\u2550\u2557\nfrom 1 \x96 2\n".encode("utf-8").replace(b"\xc2\x96", b"\x96"),
             "guide: mixed.md:2:8: byte 96h is not UTF-8 (the rest of the file is); save the file as UTF-8\n"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                self.text_file("mixed.md", text)
                self.assertEqual(self.run_guide("--load", "mixed.md"), (1, "", message))
                self.assert_unchanged()

    def test_an_encoding_named_is_the_one_read(self):
        self.text_file("notes.md", "caf\u00e9\n")
        self.assertEqual(self.run_guide("--load", "notes.md", "--encoding", "cp437"), (0, "", ""))
        self.assertEqual(self.run_guide("--print")[1].splitlines()[0], "caf\u251c\u2310")
        self.text_file("old.txt", b"caf\x82\r\n")
        self.assertEqual(self.run_guide("--encoding=utf-8", "--load", "old.txt"),
                         (1, "", "guide: old.txt:1:4: byte 82h is not UTF-8\n"))
        self.assertEqual(self.run_guide("--load", "old.txt", "--encoding", "latin-9"),
                         (2, "", "guide: --encoding takes utf-8, cp437, cp1252 (windows-1252) or latin1,"
                          " not 'latin-9'\n" + USAGE + TRY))


class WindowsAndLatin1Texts(CommandLineTest):
    """Texts that editors on Windows (ANSI: Windows-1252) and older ones on
    Unix (Latin-1) save: found from the whole file and said in one line, or
    read as --encoding names; --translit and its count."""

    LATIN1 = b"Caf\xe9 cr\xe8me br\xfbl\xe9e\r\n\xa3 \xa5 \xbd \xb0 \xb1\r\n"
    ANSI = b"It\x92s \x93quoted\x94 \x96 then \x97 \x80 5\r\n"

    def printed(self, count=2):
        return self.run_guide("--print")[1].splitlines()[:count]

    def test_the_two_texts_by_detection_and_by_name(self):
        self.text_file("latin1.txt", self.LATIN1)
        for args, said in (((), "guide: latin1.txt: %s\n" % AS_CP1252), (("--encoding", "latin1"), ""),
                           (("--encoding", "cp1252"), ""), (("--encoding", "windows-1252"), "")):
            with self.subTest(args=args):
                self.assertEqual(self.run_guide("--load", "latin1.txt", *args), (0, "", said))
                self.assertEqual(self.printed(), ["Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e",
                                                  "\u00a3 \u00a5 \u00bd \u00b0 \u00b1"])
        # Windows-1252's punctuation is no code page 437: refused where it
        # is, and stored with --translit.
        self.text_file("ansi.txt", self.ANSI)
        before = read(self.program)
        where = [3, 6, 13, 15, 22, 24]
        chars = ["\u2019", "\u201c", "\u201d", "\u2013", "\u2014", "\u20ac"]
        problems = "".join("guide: ansi.txt:1:%d: '%s' (U+%04X) has no code page 437 form\n" % (c, ch, ord(ch))
                           for c, ch in zip(where, chars))
        self.assertEqual(self.run_guide("--load", "ansi.txt"),
                         (1, "", "guide: ansi.txt: %s\n" % AS_CP1252 + problems))
        self.assertEqual(read(self.program), before)
        self.assertEqual(self.run_guide("--load", "ansi.txt", "--translit"),
                         (0, "", "guide: ansi.txt: %s\nguide: ansi.txt: 6 characters replaced by their"
                          " look-alikes\n" % AS_CP1252))
        self.assertEqual(self.printed(1), ['It\'s "quoted" - then - EUR 5'])
        # Named as code page 437, it is read as such, as asked.
        self.assertEqual(self.run_guide("--load", "ansi.txt", "--encoding", "cp437"), (0, "", ""))
        self.assertEqual(self.printed(1), ["It\u00c6s \u00f4quoted\u00f6 \u00fb then \u00f9 \u00c7 5"])

    def test_texts_a_wrong_rule_would_take_for_windows_1252(self):
        cases = [
            ("UTF-8 letters after letters", "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e \u00a3 \u00bd\n".encode("utf-8"),
             "", "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e \u00a3 \u00bd"),
            ("code page 437 umlauts and \u00df", b"Gr\x94\xe1e aus K\x94ln, sch\x94ne K\x84se\r\n", AS_CP437,
             "Gr\u00f6\u00dfe aus K\u00f6ln, sch\u00f6ne K\u00e4se"),
            ("code page 437 French", b"L'\x82t\x82 \x85 Paris, caf\x82 na\x8bf\r\n", AS_CP437,
             "L'\u00e9t\u00e9 \u00e0 Paris, caf\u00e9 na\u00eff"),
            # The edges of the vote: a tie is code page 437, one vote more
            # Windows-1252; a byte that Windows-1252 lacks decides at once.
            ("a tie", b"caf\xe9 s\xa1o\r\n", AS_CP437, "caf\u0398 s\u00edo"),
            ("one vote more", b"caf\xe9 cr\xe8me s\xa1o\r\n", AS_CP1252, "caf\u00e9 cr\u00e8me s\u00a1o"),
            ("a byte Windows-1252 lacks", b"caf\xe9 cr\xe8me M\x81nchen\r\n", AS_CP437,
             "caf\u0398 cr\u03a6me M\u00fcnchen"),
        ]
        for what, text, said, shown in cases:
            with self.subTest(what):
                self.text_file("text.txt", text)
                self.assertEqual(self.run_guide("--load", "text.txt"),
                                 (0, "", "guide: text.txt: %s\n" % said if said else ""))
                self.assertEqual(self.printed(1), [shown])

    def test_translit_counts_and_still_refuses(self):
        self.text_file("quotes.md", "\u201cHi\u201d \u2026 \u2018x\u2019\u00a0\u2014 ok\n")
        self.assertEqual(self.run_guide("--load", "quotes.md", "--translit"),
                         (0, "", "guide: quotes.md: 7 characters replaced by their look-alikes\n"))
        self.assertEqual(self.printed(1), ['"Hi" ... \'x\' - ok'])
        stored = read(self.program)
        # What has no look-alike is still refused, and so is a line that the
        # look-alikes make longer than 79.
        self.text_file("rest.md", "x" * 77 + "\u2026\n\u0160 \u2019\n")
        self.assertEqual(self.run_guide("--load", "rest.md", "--translit"),
                         (1, "", "guide: rest.md: 2 characters replaced by their look-alikes\n"
                          "guide: rest.md:1: line is 80 characters with its look-alikes, the most is 79\n"
                          "guide: rest.md:2:1: '\u0160' (U+0160) has no code page 437 form\n"))
        self.assertEqual(read(self.program), stored)
        self.assertEqual(self.run_guide("--print", "--translit")[0], 2)


class EarlierDrafts(CommandLineTest):
    """A copy holds its current document and nothing else: the lines of a
    longer, secret draft are gone from the program file once a shorter text
    replaces it, by --load or by F9 and Esc, and none of them travels into a
    fresh copy by --load of that copy. What shows and what F6 writes stay as
    they were."""

    SECRET = ["PASSWORD %02d: hunter2-%02d and the rest of the secret line" % (i, i) for i in range(60)]
    PUBLIC = ["Public title", "The only public line"]

    def assert_only_the_public_text(self, program):
        data = read(program)
        self.assertEqual(data.count(b"PASSWORD"), 0)
        self.assertEqual(data.count(b"secret"), 0)
        self.assertEqual(data.count(b"hunter2"), 0)
        rec = Record(data)
        self.assertEqual(rec.maxent, 23)
        self.assertEqual(rec.document(), self.PUBLIC + [""] * 22)
        self.assert_clean(rec)

    def assert_clean(self, rec):
        """00h after every line's length, and every slot after MAXENT all 00h."""
        for i in range(277):
            slot = rec.slot(i)
            if i > rec.maxent:
                self.assertEqual(slot, bytes(80), "slot %d" % i)
            else:
                self.assertEqual(slot[1 + slot[0]:], bytes(79 - slot[0]), "slot %d" % i)

    def grep_count(self, program):
        done = subprocess.run(["grep", "-a", "-c", "PASSWORD", program], capture_output=True)
        return done.stdout.decode().strip()

    def test_a_fresh_build_holds_only_its_document(self):
        self.assert_clean(Record(self.program_bytes))

    def test_replaced_by_load(self):
        self.text_file("secret.md", "".join(l + "\n" for l in self.SECRET))
        self.assertEqual(self.run_guide("--load", "secret.md"), (0, "", ""))
        self.assertEqual(read(self.program).count(b"PASSWORD"), 60)
        self.text_file("public.md", "".join(l + "\n" for l in self.PUBLIC))
        self.assertEqual(self.run_guide("--load", "public.md"), (0, "", ""))
        self.assertEqual(self.grep_count(self.program), "0")
        self.assert_only_the_public_text(self.program)
        self.assertEqual(self.run_guide("--print")[1], "".join(l + "\n" for l in self.PUBLIC + [""] * 22))
        # A fresh copy takes the document of this one, and only that.
        fresh = self.sandbox.install("fresh")
        self.assertEqual(self.run_guide("--load", "guide", program=fresh),
                         (0, "", "fresh: guide: a lisero program file; its document is taken as stored\n"))
        self.assertEqual(self.grep_count(fresh), "0")
        self.assert_only_the_public_text(fresh)

    def test_replaced_by_f9_and_esc(self):
        stored = self.PUBLIC + [""] * 22
        for text, first_page in ((self.SECRET, page(self.SECRET, 1, STATPGDN)),
                                 (self.PUBLIC, page(stored, 1, STATPGUP))):
            write(self.sandbox.path("guide.TXT"), document_file(text))
            s = self.session(self.program, self.sandbox.path())
            s.send("F1")
            s.wait_for("guide.TXT: F6:Dump Text")
            s.send("F9")
            s.wait_for_screen(first_page)
            s.send("Escape")
            self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(self.grep_count(self.program), "0")
        self.assert_only_the_public_text(self.program)
        # The next start shows the document as before, and F6 writes it.
        s = self.session(self.program, self.sandbox.path())
        s.wait_for_screen(page(stored, 1, STATPGDN))
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for(lambda rows: rows[24].startswith(STATPGUP))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(self.sandbox.path("guide.TXT")), document_file(stored))
        fresh = self.sandbox.install("fresh")
        self.assertEqual(self.run_guide("--load", "guide", program=fresh)[0], 0)
        self.assertEqual(self.grep_count(fresh), "0")
        self.assert_only_the_public_text(fresh)


class FromAnotherProgram(CommandLineTest):
    """--load of another copy of the program takes its document as stored."""

    def test_a_document_moves_byte_for_byte(self):
        # Bytes that no text file carries, loaded with F9 into guide.
        lines = [b"Bell \x07 and backspace \x08", b"line \x07\x08 two", b"\x1b\x7f\xc9\xcd\xbb"]
        lines += [b"line %d" % i for i in range(3, 31)]
        write(self.sandbox.path("guide.TXT"), document_file(lines))
        s = self.session(self.program, self.sandbox.path())
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F9")
        s.wait_for(lambda rows: rows[0].startswith("Bell "))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        source = Record(read(self.program))
        self.assertEqual(source.maxent, 30)

        other = self.sandbox.install("other")
        self.assertEqual(self.run_guide("--load", "guide", program=other),
                         (0, "", "other: guide: a lisero program file; its document is taken as stored\n"))
        moved = Record(read(other))
        self.assertEqual(moved.maxent, 30)
        for i in range(277):
            self.assertEqual(moved.value(i), source.value(i), "line %d" % i)
        self.assertEqual(moved.value(0), lines[0])
        self.assertEqual(moved.value(1), lines[1])

    def test_a_damaged_record_is_refused_with_its_reason(self):
        data = bytearray(self.program_bytes)
        at = Record(self.program_bytes).at
        struct.pack_into("<h", data, at + MAXENT_AT, 0)
        write(self.sandbox.path("broken"), bytes(data), 0o755)
        data[at + RECLEN + 5] ^= 0x20
        write(self.sandbox.path("no-second-tag"), bytes(data), 0o755)
        cases = [
            ("broken", "its last line index is 0, which must be 23 to 276"),
            ("no-second-tag", "the second copy of its tag is not directly behind it"),
        ]
        for name, why in cases:
            with self.subTest(name):
                self.assertEqual(self.run_guide("--load", name),
                                 (1, "", "guide: %s: its document record (at byte %d) is damaged: %s\n"
                                  % (name, at, why)))
                self.assert_unchanged()
        self.assertEqual(self.run_guide("--load", "/bin/true"),
                         (1, "", "guide: /bin/true: a program file, but it holds no lisero document record\n"))
        self.assert_unchanged()


class WriteBackFails(CommandLineTest):
    """The program file cannot be replaced: one line with the system's
    reason, exit code 7, the file as it was and no copy left beside it."""

    def assert_refused(self, why, user=None, prefix=()):
        self.text_file("notes.md", "New title\n")
        self.assertEqual(self.run_guide("--load", "notes.md", user=user, prefix=prefix),
                         (7, "", "guide: cannot store the document in %s: %s\n" % (self.program, why)))
        self.assert_unchanged()
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["guide", "notes.md"])

    def test_a_read_only_program_file(self):
        self.sandbox.give_to(NOBODY)
        os.chmod(self.program, 0o555)
        self.assert_refused("the program file may not be written (Permission denied)", user=NOBODY)

    def test_a_read_only_directory(self):
        self.sandbox.give_to(NOBODY)
        self.text_file("notes.md", "New title\n")
        os.chmod(self.sandbox.path(), 0o555)
        self.addCleanup(os.chmod, self.sandbox.path(), 0o755)
        self.assert_refused("no new copy may be made in its directory (Permission denied)", user=NOBODY)

    def test_a_full_disk(self):
        # A file-size limit below the program's size: the new copy cannot be
        # written whole.
        self.assert_refused("the new copy could not be written in full (File too large)",
                            prefix=("prlimit", "--fsize=%d" % (len(self.program_bytes) // 2), "--"))


class ReadmeShortPath(CommandLineTest):
    def test_the_readme_commands_make_a_document(self):
        # The commands of "Making a self-displaying document", word for
        # word, where build/lisero is the program.
        with open(os.path.join(harness.REPO, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("## Making a self-displaying document"):]
        commands = re.match(r"[^\n]*\n\n[^\n]*\n\n((?:    \S.*\n)+)", section).group(1).split("\n")
        commands = [c.strip() for c in commands if c.strip()]
        self.assertEqual(commands, ["cp build/lisero guide", "./guide --load guide.md"])
        work = self.sandbox.path("work")
        os.makedirs(os.path.join(work, "build"))
        shutil.copy(self.program, os.path.join(work, "build", "lisero"))
        write(os.path.join(work, "guide.md"), "Guide\n\n\u2554\u2550\u2557 caf\u00e9\tok\n".encode("utf-8"))
        done = subprocess.run(["sh", "-e", "-c", " && ".join(commands)], cwd=work, capture_output=True,
                              timeout=harness.scaled(60))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        shown = subprocess.run([os.path.join(work, "guide"), "--print"], capture_output=True,
                               env=dict(os.environ, LANG="C.UTF-8"), timeout=harness.scaled(60))
        self.assertEqual(shown.stdout.decode("utf-8").splitlines()[:4],
                         ["Guide", "", "\u2554\u2550\u2557 caf\u00e9" + " " * 8 + "ok", ""])


class Output(CommandLineTest):
    def test_no_terminal_on_standard_output_prints_the_document(self):
        want = "".join(line + "\n" for line in DOC)
        self.assertEqual(self.run_guide(), (0, want, ""))
        self.assertEqual(self.run_guide("--print"), (0, want, ""))
        done = subprocess.run(["sh", "-c", "./guide | cat && ./guide > out.txt"], cwd=self.sandbox.path(),
                              capture_output=True, env=dict(os.environ, LANG="C.UTF-8"),
                              timeout=harness.scaled(60))
        self.assertEqual((done.returncode, done.stdout.decode("utf-8"), done.stderr), (0, want, b""))
        self.assertEqual(read(self.sandbox.path("out.txt")), want.encode("utf-8"))
        # Outside a UTF-8 locale the same: a pipe or a file gets UTF-8.
        self.assertEqual(self.run_guide(env={"LANG": "C"}), (0, want, ""))
        self.assert_unchanged()

    def test_print_then_load_in_an_empty_environment(self):
        # As cron and env -i run it: no locale at all. The text goes out as
        # UTF-8 and comes back into a fresh copy with every accent.
        lines = ["Caf\u00e9 cr\u00e8me \u2554\u2550\u2557 \u263a", "na\u00efve \u00bd \u00b1 \u2591"]
        self.text_file("accents.md", "".join(l + "\n" for l in lines))
        self.assertEqual(self.run_guide("--load", "accents.md"), (0, "", ""))
        fresh = self.sandbox.install("fresh")
        done = subprocess.run(["sh", "-c", "env -i ./guide --print > out.txt && env -i ./fresh --load out.txt"],
                              cwd=self.sandbox.path(), capture_output=True, timeout=harness.scaled(60))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(read(self.sandbox.path("out.txt")).decode("utf-8").splitlines()[:2], lines)
        self.assertEqual(Record(read(fresh)).document(), Record(read(self.program)).document())

    def test_print_on_a_terminal(self):
        s = self.session(self.program, self.sandbox.path(), args=["--print"])
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual([row.rstrip() for row in s.screen()], DOC[-24:] + [""])
        # A terminal outside a UTF-8 locale gets the ASCII stand-ins.
        s = self.session(self.program, self.sandbox.path(), args=["--print"], env={"LANG": "C"})
        self.assertEqual(s.wait_exit(), 0)
        rows = [row.rstrip() for row in s.screen()]
        self.assertTrue(all(row.isascii() for row in rows), rows)
        self.assertEqual([row for row, line in zip(rows, DOC[-24:]) if line.isascii()],
                         [line for line in DOC[-24:] if line.isascii()])

    def test_an_output_that_cannot_be_written(self):
        done = subprocess.run(["sh", "-c", "./guide --print > /dev/full"], cwd=self.sandbox.path(),
                              capture_output=True, timeout=harness.scaled(60))
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"guide: cannot write to standard output: No space left on device\n")

    def test_help_version_and_a_wrong_option(self):
        code, out, err = self.run_guide("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith(USAGE))
        for option in ("-p, --print", "-l, --load FILE", "--encoding E", "-h, --help", "-V, --version",
                       "--license", "--source"):
            self.assertIn(option, out)
        self.assertTrue(out.endswith("\nFor less users: q does not quit here: Esc does; G goes to the first page.\n"))
        self.assertEqual(self.run_guide("--version"), (0, VERSION, ""))
        self.assertEqual(self.run_guide("--frobnicate"),
                         (2, "", "guide: unknown argument '--frobnicate'\n" + USAGE + TRY))
        self.assertEqual(self.run_guide("--load"),
                         (2, "", "guide: --load needs a FILE (- for standard input)\n" + USAGE + TRY))
        self.assert_unchanged()


class Options(CommandLineTest):
    """The options by the usual rules: short forms, unique prefixes, -- that
    ends the options, and a wrong command line that points to --help."""

    def test_every_form_of_each_option(self):
        want_doc = "".join(line + "\n" for line in DOC)
        code, help_text, _ = self.run_guide("--help")
        self.assertEqual(code, 0)
        with open(os.path.join(harness.REPO, "LICENSE"), encoding="utf-8") as f:
            licence = f.read()
        # NOTICE as the build filled it in with what it linked.
        build = os.environ.get("LISERO_BUILD_DIR", os.path.dirname(harness.BINARY))
        with open(os.path.join(build, "NOTICE"), encoding="utf-8") as f:
            licence += f.read()
        cases = [
            (("-p",), want_doc), (("--pr",), want_doc), (("--", ), want_doc), (("--print", "--"), want_doc),
            (("-h",), help_text), (("--hel",), help_text),
            (("-V",), VERSION), (("--vers",), VERSION),
            (("--license",), licence), (("--lic",), licence),
        ]
        for args, out in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_guide(*args), (0, out, ""))

    def test_the_file_of_load_in_every_form(self):
        text = "A dashing title\n"
        self.text_file("-x.md", text)
        self.text_file("notes.md", text)
        for args in [("--load", "notes.md"), ("--load=notes.md"), ("-l", "notes.md"), ("-lnotes.md",),
                     ("--lo", "notes.md"), ("--load", "--", "-x.md"), ("-l", "--", "-x.md"),
                     ("--load", "-x.md"), ("--load=-x.md",)]:
            args = (args,) if isinstance(args, str) else args
            with self.subTest(args=args):
                write(self.program, self.program_bytes, 0o755)
                self.assertEqual(self.run_guide(*args), (0, "", ""))
                self.assertEqual(self.run_guide("--print")[1].splitlines()[0], "A dashing title")

    def test_wrong_command_lines(self):
        cases = [
            (("--",  "--help"), "unknown argument '--help'"),
            (("-x",), "unknown argument '-x'"),
            (("notes.md",), "unknown argument 'notes.md'"),
            (("--l", "notes.md"), "'--l' is ambiguous: --load or --license"),
            (("--help=yes",), "--help takes no value"),
            (("-p", "-V"), "one option at a time: '-V' is one too many"),
            (("--load", "--"), "--load needs a FILE (- for standard input)"),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_guide(*args), (2, "", "guide: %s\n%s%s" % (why, USAGE, TRY)))
        self.assert_unchanged()


class QuotedNames(CommandLineTest):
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
    import unittest
    unittest.main()
