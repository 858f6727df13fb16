"""The user documentation: the manual page renders without a warning from
man-db, in a UTF-8 locale and in the C locale, and carries the sections a
user looks for; the README, the manual page and the built-in manual say what
the program does with each terminal type they name, name its version and
its keys as --help does; the install rules put the program, its manual page
and the documents where a prefix expects them, the program unchanged byte
for byte (its record lies at a stamped file offset, so an install that
rewrote the file would break the write-back), and the README's uninstall
removes them.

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
from program import UPDATING

MANPAGE = os.path.join(REPO, "docs", "lisero.1")

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT",
            "EXIT STATUS", "DIAGNOSTICS"]


def render(locale, *extra):
    """Formats the manual page as man shows it; gives (status, text, warnings)."""
    env = dict(os.environ, LC_ALL=locale, MANWIDTH="80", MAN_KEEP_FORMATTING="")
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

    def test_renders_without_warnings(self):
        for locale, extra in [("C.UTF-8", ("-E", "UTF-8")), ("C", ())]:
            with self.subTest(locale=locale):
                status, text, warnings = render(locale, *extra)
                self.assertEqual(status, 0, warnings)
                self.assertEqual(warnings, "", "man --warnings reported problems")
                lines = text.splitlines()
                for section in SECTIONS:
                    self.assertIn(section, lines, f"section {section} missing")
                self.assertTrue(all(len(line) <= 80 for line in lines),
                                "a line runs past 80 columns")

    def test_messages_show_their_glyphs(self):
        # The status-line messages are shown with the program's own glyphs in
        # UTF-8, and with plain stand-ins where the output is ASCII.
        _, utf8, _ = render("C.UTF-8", "-E", "UTF-8")
        self.assertIn(UPDATING, utf8)
        _, ascii_text, _ = render("C")
        self.assertIn(">>==> Updating Configuration <==<<", ascii_text)
        self.assertTrue(ascii_text.isascii(), "the C locale rendering is not ASCII")


def flat(text):
    """Text as a sentence reads, whatever the layout: the manual page's
    hyphenation at line ends undone, the README's code and bold marks
    dropped, every run of white space one blank."""
    text = re.sub("\u2010\\s*\n\\s*", "", text)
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


class WhatTheDocumentsSay(harness.EndToEndTest):
    """Each terminal case that the documents name, run, and the three
    documents (the README, the manual page, the built-in manual) held
    against what the program did."""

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

        for name, text in self.documents.items():
            with self.subTest(document=name):
                said = flat(text)
                # The refusal as the program wrote it; an unknown type runs
                # with the built-in basics.
                for words in (refused["dumb"], "unset TERM", "ECMA-48", "COLORTERM"):
                    self.assertTrue(words in said, "%s does not say %r" % (name, words))
                # Nothing of what the program does not do.
                for claim in ("TERM is unknown", "unknown type ends the program", "An unknown TERM ends"):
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
        keys = {"README.md": section(readme(), "### Keys", "### "),
                "lisero.1": section(self.documents["lisero.1"], "KEYS", "FILES"),
                "the built-in manual": section(self.built_in, "═══ 2", "═══ 3")}
        for name, text in keys.items():
            self.assertTrue(less in flat(text), "the keys of %s do not say %r" % (name, less))
        # --help and the manual page name every option.
        for option in ("--print", "--load", "--help", "--version", "--license", "--source"):
            self.assertIn(option, "\n".join(help_lines))
            self.assertIn(option, section(self.documents["lisero.1"], "OPTIONS", "KEYS"))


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
