"""End-to-end tests of --load with a text file: every glyph goes in and comes
back through --print and F6, standard input from a pipe, code page 437
files with mixed line ends, each problem named where it is with nothing
stored; how the encoding is told from the whole file (code page 437,
UTF-8 with a stray byte of another encoding, Windows-1252, Latin-1) or
taken as --encoding names it, and --translit's look-alikes and their count.

Permission cases run the program as the unprivileged user nobody (the tests
usually run as root, which no file mode stops).

Python standard library only.
"""

import os
import unittest

import harness
from harness import NOBODY, read
from program import (C0_GLYPHS, DEL_GLYPH, STATPGDN, STATPGUP, TRY, USAGE, Record, cp437, document_file,
                     page)


# The five glyphs whose code page 437 bytes the viewer acts on when it draws
# them (07h, 08h, 0Ah, 0Dh) or that end a document text file (1Ah): a text
# that holds one is refused.
CONTROL_GLYPHS = {C0_GLYPHS[0x07 - 1]: 0x07, C0_GLYPHS[0x08 - 1]: 0x08, C0_GLYPHS[0x0A - 1]: 0x0A,
                  C0_GLYPHS[0x0D - 1]: 0x0D, C0_GLYPHS[0x1A - 1]: 0x1A}
# The line for a text that is not UTF-8, by the encoding it was read in.
AS_CP437 = "not UTF-8; read as code page 437 (--encoding cp1252 or latin1 reads it as Windows or Latin-1 text)"
AS_CP1252 = "not UTF-8; read as Windows-1252 (--encoding cp437 reads it as code page 437)"


def every_glyph():
    """Every glyph of code page 437 that a document can hold, in byte order:
    the blank of 00h is the blank of 20h, and the five control glyphs are
    left out."""
    glyphs = [C0_GLYPHS[b - 1] for b in range(1, 0x20)]
    glyphs += [chr(b) for b in range(0x20, 0x7F)] + [DEL_GLYPH]
    glyphs += [bytes([b]).decode("cp437") for b in range(0x80, 0x100)]
    return "".join(g for g in glyphs if g not in CONTROL_GLYPHS)


class Load(harness.CommandLineTest):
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
        self.assert_dumps(stored)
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


class Encodings(harness.CommandLineTest):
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


class WindowsAndLatin1Texts(harness.CommandLineTest):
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


if __name__ == "__main__":
    unittest.main()
