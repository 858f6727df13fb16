"""The user documentation: the manual page renders without a warning from
man-db, in a UTF-8 locale and in the C locale, and carries the sections a
user looks for; the install rules put the program, its manual page and the
documents where a prefix expects them, the program unchanged byte for byte
(its record lies at a stamped file offset, so an install that rewrote the
file would break the write-back), and the README's uninstall removes them.

Needs man-db (the test command installs it) and the build directory in
LISERO_BUILD_DIR, the built program in LISERO_BINARY.
"""
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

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
                self.assertTrue(filecmp.cmp(os.path.join(docs, name), os.path.join(REPO, name), shallow=False),
                                name)
            # The README's uninstall: every file goes, the folders stay.
            done = subprocess.run("xargs rm < " + os.path.join(build, "install_manifest.txt"), shell=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace"))
            left = [os.path.join(top, name) for top, _, names in os.walk(prefix) for name in names]
            self.assertEqual(left, [], "files left after the uninstall")


if __name__ == "__main__":
    unittest.main()
