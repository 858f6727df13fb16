"""End-to-end tests of the command line, for scripts and pipes: --print and a
standard output that is no terminal give the document as text, --help,
--version, --license, the options by the usual rules and wrong command
lines; --load of another copy of the program takes its document as stored,
a copy holds nothing of the drafts it held before, and a write-back that
fails is said in one line with the program file exactly as it was; the
README's commands make a document. --load of text files is tested in
test_load_text.

Permission cases run the program as the unprivileged user nobody (the tests
usually run as root, which no file mode stops).
"""

import os
import re
import shutil
import struct
import subprocess

import harness
from harness import NOBODY, read, write
from program import DOC, MAXENT_AT, RECLEN, STATPGDN, STATPGUP, TRY, USAGE, Record, document_file, page

VERSION = ("lisero 1.20\nCopyright (c) 2026 The lisero authors\n"
           "License: MIT. Run with --license for the licences of the parts this program carries.\n"
           "Document: %s\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n" % DOC[0])


class EarlierDrafts(harness.CommandLineTest):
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
        self.assert_dumps(stored)
        fresh = self.sandbox.install("fresh")
        self.assertEqual(self.run_guide("--load", "guide", program=fresh)[0], 0)
        self.assertEqual(self.grep_count(fresh), "0")
        self.assert_only_the_public_text(fresh)


class FromAnotherProgram(harness.CommandLineTest):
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


class WriteBackFails(harness.CommandLineTest):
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


class ReadmeShortPath(harness.CommandLineTest):
    def test_the_readme_commands_make_a_document(self):
        # The commands of "Making a document", word for word, where
        # build/lisero is the program.
        with open(os.path.join(harness.REPO, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("## Making a document"):]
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


class Output(harness.CommandLineTest):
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


class Options(harness.CommandLineTest):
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


if __name__ == "__main__":
    import unittest
    unittest.main()
