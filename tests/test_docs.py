"""The user documentation: the manual page renders without a warning from
man-db, in a UTF-8 locale and in the C locale, with its sections in the
order of man-pages(7); it is the whole reference, and what the README and
the built-in manual say of the same things is held against the program:
what it does with each terminal type, its version, its keys as --help says
them, its status-line messages, its exit codes and the causes of each. The
install rules put the program, its manual page and the documents where a
prefix expects them, the program unchanged byte for byte (its record lies
at a stamped file offset, so an install that rewrote the file would break
the write-back), and the README's uninstall removes them.
(viewer/documents_test.cpp holds the documents against the program's C++
tables: the key codes, the error numbers, the limits.)

Needs man-db (the test command installs it) and the build directory in
LISERO_BUILD_DIR, the built program in LISERO_BINARY.
"""
import filecmp
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import REPO
from program import (CORRUPTED, PROMPT, RECLEN, STATDFLT, STATPGDN, STATPGUP, TEXT_LOST, UPDATING,
                     WRITE_ERROR, dumping, loading, not_found, record_at, unable)

MANPAGE = os.path.join(REPO, "docs", "lisero.1")

# The sections of a manual page in the order that man-pages(7) gives them,
# and those that this one must have.
MAN_PAGES_ORDER = ["NAME", "SYNOPSIS", "CONFIGURATION", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                   "RETURN VALUE", "ERRORS", "ENVIRONMENT", "FILES", "ATTRIBUTES", "VERSIONS",
                   "STANDARDS", "HISTORY", "NOTES", "CAVEATS", "BUGS", "EXAMPLES", "AUTHORS",
                   "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
            "NOTES", "EXAMPLES", "SEE ALSO"]


def render(locale, *extra):
    """Formats the manual page as man shows it; gives (status, text, warnings)."""
    # Without hyphenation, so that the tests find the words whole.
    env = dict(os.environ, LC_ALL=locale, MANWIDTH="80", MAN_KEEP_FORMATTING="", MANROFFOPT="-rHY=0")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    done = subprocess.run(["man", "--warnings", *extra, "-l", MANPAGE], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


class ManualPage(unittest.TestCase):
    def setUp(self):
        if shutil.which("man") is None:
            self.fail("man is missing: install man-db (scripts/setup.sh does)")

    def test_renders_without_warnings_its_sections_in_order(self):
        for locale, extra in [("C.UTF-8", ("-E", "UTF-8")), ("C", ())]:
            with self.subTest(locale=locale):
                status, text, warnings = render(locale, *extra)
                self.assertEqual(status, 0, warnings)
                self.assertEqual(warnings, "", "man --warnings reported problems")
                lines = text.splitlines()
                self.assertTrue(all(len(line) <= 80 for line in lines),
                                "a line runs past 80 columns")
                # The headings: the lines that start in the first column,
                # but for the header and the footer.
                headings = [line for line in lines[1:-1] if line[:1].isalpha()]
                for heading in headings:
                    self.assertIn(heading, MAN_PAGES_ORDER, "a section man-pages(7) does not name")
                self.assertEqual(headings, sorted(headings, key=MAN_PAGES_ORDER.index),
                                 "the sections are not in the order of man-pages(7)")
                for heading in SECTIONS:
                    self.assertIn(heading, headings, f"section {heading} missing")

    def test_messages_show_their_glyphs(self):
        # The status-line messages are shown with the program's own glyphs in
        # UTF-8, and with plain stand-ins where the output is ASCII.
        _, utf8, _ = render("C.UTF-8", "-E", "UTF-8")
        self.assertIn(UPDATING, utf8)
        _, ascii_text, _ = render("C")
        self.assertIn(">>==> Updating Configuration <==<<", ascii_text)
        self.assertTrue(ascii_text.isascii(), "the C locale rendering is not ASCII")

    def test_its_date_is_the_change_logs(self):
        # The page is dated as the newest version that the change log dates.
        with open(os.path.join(REPO, "CHANGELOG.md"), encoding="utf-8") as f:
            dated = re.findall(r"^## \[[^\]]+\] - (\d{4}-\d\d-\d\d)$", f.read(), re.MULTILINE)
        with open(MANPAGE, encoding="utf-8") as f:
            title = [line.split() for line in f if line.startswith(".TH ")][0]
        self.assertEqual(title[3], max(dated))


def flat(text):
    """Text as a sentence reads, whatever the layout: a word broken after
    its own hyphen at a line end joined again, the README's code and bold
    marks dropped, every run of white space one blank. (The manual page is
    rendered without hyphenation.)"""
    text = re.sub(r"(\w)-\n\s*(\w)", r"\1-\2", text)
    text = text.replace("`", "").replace("**", "")
    return " ".join(text.split())


def readme():
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        return f.read()


def manual_page():
    """The manual page as man shows it in UTF-8."""
    status, text, warnings = render("C.UTF-8", "-E", "UTF-8")
    assert status == 0, warnings
    return text


def section(text, start, end):
    """The part of text from the line that starts with start to the next
    that starts with end."""
    at = re.search("^" + re.escape(start), text, re.MULTILINE).start()
    stop = re.search("^" + re.escape(end), text[at + 1:], re.MULTILINE)
    return text[at:at + 1 + stop.start()] if stop else text[at:]


# What ends a run with exit code 1, each as the manual page's EXIT STATUS
# names it, with a command line that brings it about where that is cheap
# here (a function of the test, giving the arguments and the file that
# standard output goes to);
# the terminal types are run by test_each_terminal_type_as_the_documents_say,
# the others by the tests of the hardening.
EXIT_1_CAUSES = [
    ("TERM unset, dumb, a hard-copy type or another that cannot move the cursor", None),
    ("no terminal for the keys", None),
    ("set-user-ID or set-group-ID and was started by another user", None),
    ("carries file capabilities", None),
    ("no stack to run on, or not memory enough", None),
    ("the text cannot be read or cannot be stored as written",
     lambda t: (["--load", t.text_file("long.md", "Title\n" + "x" * 80 + "\n")], os.devnull)),
    ("a program file without a whole document record",
     lambda t: (["--load", t.damaged_copy()], os.devnull)),
    ("an output option cannot write to standard output",
     lambda t: (["--print"], "/dev/full")),
]


class WhatTheDocumentsSay(harness.EndToEndTest):
    """Each terminal case, message and exit code that the documents name,
    and the three documents (the README, the manual page, the built-in
    manual) held against what the program did."""

    def setUp(self):
        super().setUp()
        if shutil.which("man") is None:
            self.fail("man is missing: install man-db (scripts/setup.sh does)")
        self.program = self.sandbox.install("lisero")
        built_in = subprocess.run([self.program, "--print"], capture_output=True, timeout=harness.scaled(60),
                                  env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        self.assertEqual(built_in.returncode, 0)
        self.built_in = built_in.stdout.decode("utf-8")
        self.documents = {"README.md": readme(), "lisero.1": manual_page(), "the built-in manual": self.built_in}

    def run_with_term(self, term):
        """The viewer with TERM set to term (None: unset) in a pane wide
        enough for a long line: (exit code, the line it said)."""
        s = self.session(self.program, env={"TERM": term}, width=160)
        code = s.wait_exit(timeout=20)
        said = s.after_exit_screen()[1].rstrip()
        s.close()
        return code, said

    def text_file(self, name, text):
        path = self.sandbox.path(name)
        harness.write(path, text.encode("utf-8"))
        return path

    def damaged_copy(self):
        """A copy of the program that ends inside its document record."""
        data = harness.read(self.program)
        path = self.sandbox.path("cut")
        harness.write(path, data[:record_at(data) + RECLEN // 2], 0o755)
        return path

    def test_each_terminal_type_as_the_documents_say(self):
        # A type that terminfo does not know: the viewer runs on the built-in
        # basics.
        s = self.session(self.program, env={"TERM": "lisero-unknown-term"})
        s.wait_for(lambda rows: rows[24].startswith(" Top Of File:"))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        s.close()
        # dumb and an unset TERM: exit code 1 and one line naming what works.
        refused = {}
        for term in ("dumb", None):
            code, said = self.run_with_term(term)
            self.assertEqual(code, 1, term)
            refused[term] = said
        works = "lisero needs a terminal that can move its cursor; try TERM=xterm, or lisero --print"
        self.assertEqual(refused, {"dumb": "lisero: TERM=dumb: " + works, None: "lisero: TERM is not set: " + works})

        for name in ("lisero.1", "the built-in manual"):
            with self.subTest(document=name):
                said = flat(self.documents[name])
                # The refusal as the program wrote it; an unknown type runs
                # with the built-in basics, 256 colours by its name or
                # COLORTERM.
                for words in (refused["dumb"], "unset TERM", "hard-copy", "ECMA-48", "COLORTERM", "256col"):
                    self.assertTrue(words in said, "%s does not say %r" % (name, words))
        for name, text in self.documents.items():
            with self.subTest(document=name):
                # Nothing of what the program does not do.
                said = flat(text)
                for claim in ("TERM is unknown", "unknown type ends the program", "An unknown TERM ends",
                              "when TERM says 256color"):
                    self.assertFalse(claim in said, "%s says %r" % (name, claim))

    def test_the_version_is_the_builds(self):
        done = subprocess.run([self.program, "--version"], capture_output=True, timeout=harness.scaled(60))
        first = done.stdout.decode("utf-8").splitlines()[0]
        version = re.fullmatch(r"lisero (\d+\.\d+)", first).group(1)
        with open(MANPAGE, encoding="utf-8") as f:
            title = [line for line in f if line.startswith(".TH ")][0]
        self.assertIn('"lisero %s"' % version, title)
        lines = self.built_in.splitlines()
        self.assertTrue(lines[0].startswith("lisero %s " % version), lines[0])
        self.assertIn("LISERO %s " % version, lines[2])

    def test_the_keys_as_the_help_says_them(self):
        done = subprocess.run([self.program, "--help"], capture_output=True, timeout=harness.scaled(60))
        help_lines = done.stdout.decode("utf-8").splitlines()
        less = help_lines[-1]
        self.assertEqual(less, "For less users: q does not quit here: Esc does; G goes to the first page.")
        keys = {"README.md": section(readme(), "## Keys", "## "),
                "lisero.1": section(self.documents["lisero.1"], "   Keys", "   The F1 prompt"),
                "the built-in manual": section(self.built_in, "═══ 2", "═══ 3")}
        for name, text in keys.items():
            self.assertTrue(less in flat(text), "the keys of %s do not say %r" % (name, less))
        # The manual page's synopsis and options name every option that
        # --help lists.
        options = [m.group(1) for m in (re.match(r"^ {2,6}(?:-\w, )?(--[a-z-]+)", line) for line in help_lines)
                   if m]
        self.assertGreaterEqual(len(options), 8, help_lines)
        for option in options:
            self.assertIn(option, section(self.documents["lisero.1"], "OPTIONS", "EXIT STATUS"))
            self.assertIn(option, section(self.documents["lisero.1"], "SYNOPSIS", "DESCRIPTION"))
        # The README and the built-in manual send the reader on to --help and
        # the manual page.
        for name in ("README.md", "the built-in manual"):
            for words in ("--help", "man lisero"):
                self.assertIn(words, flat(self.documents[name]), name)

    def test_the_status_line_messages_as_the_program_shows_them(self):
        # Each message of the status line and of the shell after the run, as
        # the end-to-end tests see the program show it, with NAME for the
        # program's name, in the manual page and on the built-in manual's
        # page of messages.
        messages = [dumping("NAME"), unable("NAME"), loading("NAME"), not_found("NAME"), TEXT_LOST,
                    UPDATING, WRITE_ERROR, CORRUPTED, "Runtime error NNN at SSSS:OOOO."]
        texts = {"lisero.1": section(self.documents["lisero.1"], "   Messages on the status line",
                                     "   Making a document"),
                 "the built-in manual": section(self.built_in, "═══ 6", "═══ 7")}
        for name, text in texts.items():
            said = flat(text)
            for message in messages:
                self.assertIn(flat(message), said, "%s does not show the message" % name)
        # The F1 prompt, whole on the built-in manual's page of the prompt and
        # in its two parts in the manual page; the words of the status line
        # where the page is.
        self.assertIn(PROMPT.rstrip(), section(self.built_in, "═══ 3", "═══ 4").splitlines())
        page = flat(self.documents["lisero.1"])
        for part in PROMPT.split("   "):
            if part.strip():
                self.assertIn(part.strip(), page)
        for name in ("lisero.1", "the built-in manual"):
            for status in (STATPGDN, STATDFLT, STATPGUP):
                self.assertIn(status.split(":")[0].strip() + ":", flat(self.documents[name]), name)

    def test_the_exit_codes_as_the_program_gives_them(self):
        page = self.documents["lisero.1"]
        codes = section(page, "EXIT STATUS", "   Run-time errors")
        self.assertEqual(re.findall(r"^       (\d+|NNN)\b", codes, re.MULTILINE),
                         ["0", "1", "2", "7", "70", "255", "NNN"])
        # The causes of exit code 1, each named in its entry and, where it
        # is run here, the exit code that it gives.
        entry = flat(section(codes, "       1 ", "       2 "))
        for cause, how in EXIT_1_CAUSES:
            with self.subTest(cause=cause):
                self.assertIn(cause, entry)
                if how is None:
                    continue
                args, output = how(self)
                with open(output, "wb") as out:
                    done = subprocess.run(harness.program_command(self.program, *args), cwd=self.sandbox.path(),
                                          stdout=out, stderr=subprocess.PIPE, timeout=harness.scaled(60))
                self.assertEqual(done.returncode, 1, done.stderr)
        # A wrong command line, and a document that cannot be stored.
        text = self.text_file("notes.md", "Title\n")
        runs = {2: (["--frobnicate"], ()),
                7: (["--load", text], ("prlimit", "--fsize=%d" % (os.path.getsize(self.program) // 2), "--"))}
        for code, (args, prefix) in runs.items():
            done = subprocess.run([*prefix, *harness.program_command(self.program, *args)],
                                  cwd=self.sandbox.path(), capture_output=True, timeout=harness.scaled(60))
            self.assertEqual(done.returncode, code, done.stderr)
        # The built-in manual names the same codes of a run.
        said = flat(section(self.built_in, "═══ 7", "═══ 8"))
        for code in ("0", "1", "2", "7", "255"):
            self.assertRegex(said, r"\b%s\b" % code)

    def test_the_readme_stays_short(self):
        # What a newcomer reads in a minute; the reference is the manual
        # page's, and a table of it in the README would be a copy to keep.
        text = readme()
        self.assertLessEqual(len(text.splitlines()), 150)
        for heading in ("### Messages", "### Exit codes", "## Troubleshooting", "### Limits"):
            self.assertNotIn(heading, text)

    def test_the_readmes_figures_cite_a_commit_of_the_history(self):
        if not os.path.exists(os.path.join(REPO, ".git")):
            self.skipTest("not a git checkout")
        with open(os.path.join(REPO, "bench", "README.md"), encoding="utf-8") as f:
            bench = f.read()
        for name, text in (("README.md", readme()), ("bench/README.md", bench)):
            for commit in re.findall(r"commit:? ([0-9a-f]{7,40})\b", text):
                done = subprocess.run(["git", "-C", REPO, "cat-file", "-e", commit + "^{commit}"],
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, "%s cites commit %s, which is in no history" % (name, commit))


class Install(unittest.TestCase):
    def test_install_puts_program_manual_page_and_documents_under_the_prefix(self):
        build = os.environ.get("LISERO_BUILD_DIR")
        binary = os.environ.get("LISERO_BINARY")
        self.assertTrue(build and os.path.isdir(build), "LISERO_BUILD_DIR is not set")
        with tempfile.TemporaryDirectory() as prefix:
            done = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace"))
            program = os.path.join(prefix, "bin", "lisero")
            page = os.path.join(prefix, "share", "man", "man1", "lisero.1")
            self.assertTrue(os.path.isfile(program), "bin/lisero not installed")
            self.assertTrue(os.access(program, os.X_OK), "bin/lisero is not executable")
            self.assertTrue(os.path.isfile(page), "share/man/man1/lisero.1 not installed")
            self.assertTrue(filecmp.cmp(page, MANPAGE, shallow=False))
            if binary:
                self.assertTrue(filecmp.cmp(program, binary, shallow=False),
                                "the installed program differs from the built one")
            docs = os.path.join(prefix, "share", "doc", "lisero")
            self.assertEqual(sorted(os.listdir(docs)), ["CHANGELOG.md", "LICENSE", "NOTICE", "README.md"])
            for name in os.listdir(docs):
                # NOTICE as the build filled it in, the one the program carries.
                source = os.path.join(build if name == "NOTICE" else REPO, name)
                self.assertTrue(filecmp.cmp(os.path.join(docs, name), source, shallow=False), name)
            # The README's uninstall: every file goes, the folders stay.
            done = subprocess.run("xargs rm < " + os.path.join(build, "install_manifest.txt"), shell=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace"))
            left = [os.path.join(top, name) for top, _, names in os.walk(prefix) for name in names]
            self.assertEqual(left, [], "files left after the uninstall")


if __name__ == "__main__":
    unittest.main()
