"""End-to-end tests of the self-update: a document loaded with F1 F9 goes
into the program file at Esc and shows at the next start.

Every test works on copies of the built program in a temporary directory:
the whole road (load, write-back, next start, dump back byte for byte), a
second write-back, a copy without a stored offset, a copy whose record tag
is damaged, a read-only program file run by an unprivileged user, and two
programs writing back in one directory. The built program itself is read
only, to check where the build put the record. How the write-back stands up
to links, modes and owners is tested in test_rights, to two runs of one
program file writing back at once and to kills in test_write_back_races, to
signals and file systems that refuse it in test_write_back_faults, and to
another file in the program's place in test_program_identity.
"""

import os
import re
import unittest

import harness
from harness import read, write
from program import (DOC, UPDATING, CORRUPTED, TAG, RECLEN, OFFCNFG_AT, SLOT, Record, document_file,
                     first_page, load, tag_copies)

LONG_DIRECTORY = "a-directory-whose-name-makes-the-path-of-the-program-longer-than-79-characters"

# The progress text as it reaches the terminal, which is sent only the cells
# that change: the "n" of "Updating" stands where the status line before it
# had an "n" too, so it may be skipped.
UPDATING_SENT = re.compile(re.escape(UPDATING).replace("Updating", "Updati(?:n)?g"))


def shown_text(log):
    """The characters in the bytes sent to the terminal, without the escape
    sequences between them."""
    text = re.sub(rb"\x1b\[[0-9;?>=]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78MDEc]", b"", log)
    return text.decode("utf-8", errors="replace")


def document(title, count, word):
    return [title] + ["%s line %03d: %s" % (word, i, "x" * (i % 50)) for i in range(1, count + 1)]


# Two documents with glyphs outside ASCII; the second has fewer and shorter
# lines, so the slots it leaves keep bytes of the first.
GUIDE = document("Harbour guide \u00bb f\u00fcr G\u00e4ste \u00ab", 40, "Guide")
SHORTER = ["Short notes \u2550 two"] + ["Note %02d" % i for i in range(1, 31)]


class BuiltProgram(unittest.TestCase):
    def test_record_lies_where_its_offset_says_and_is_the_first_tag(self):
        data = read(harness.BINARY)
        copies = tag_copies(data)
        self.assertEqual(len(copies), 2, "the record's tag and KEYID, no other copy")
        record = Record(data)
        self.assertEqual(copies[1], record.at + RECLEN, "KEYID directly behind the record")
        self.assertGreaterEqual(record.at, 7441)
        self.assertEqual(record.offcnfg, record.at - 1, "the build stamped the offset")
        self.assertEqual(record.maxent, len(DOC) - 1)
        self.assertEqual(record.document(), DOC)


class Stamp(harness.EndToEndTest):
    """lisero-stamp, the build step that stores the record's offset minus 1
    in the linked program, on copies of the built program."""

    TOOL = os.path.join(os.environ.get("LISERO_BUILD_DIR", os.path.dirname(harness.BINARY)),
                        "selfupdate", "lisero-stamp")

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("guide")
        self.data = bytearray(read(self.program))
        self.at = Record(self.data).at

    def stamp(self, data):
        write(self.program, bytes(data), 0o755)
        return harness.run_as(None, [self.TOOL, self.program], capture_output=True, text=True)

    def test_stamps_the_offset_and_keeps_everything_else(self):
        data = bytearray(self.data)
        data[self.at + OFFCNFG_AT:self.at + OFFCNFG_AT + 4] = bytes(4)
        for _ in range(2):  # and once more on the stamped file
            r = self.stamp(data)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(read(self.program), bytes(self.data))
            data = bytearray(self.data)
        self.assertEqual(os.stat(self.program).st_mode & 0o7777, 0o755)
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["guide"])

    def test_refuses_a_file_whose_record_is_not_unique(self):
        cases = {
            "a copy of the tag before the record": (8000, TAG),
            "a copy of the tag behind KEYID": (len(self.data) - 100, TAG),
            "no record": (self.at + 3, b"?"),
            "no KEYID behind the record": (self.at + RECLEN + 3, b"?"),
        }
        for what, (at, piece) in cases.items():
            with self.subTest(what):
                data = bytearray(self.data)
                data[at:at + len(piece)] = piece
                r = self.stamp(data)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("lisero-stamp: %s: " % self.program, r.stderr)
                self.assertEqual(read(self.program), bytes(data), "left as it was")


class SelfUpdateTest(harness.EndToEndTest):
    def load_and_leave(self, session, name, shown_before, loaded):
        """F1 F9 on a session that shows shown_before, then Esc once the
        loaded document is on the screen."""
        session.wait_for_screen(first_page(shown_before))
        load(session, name, loaded)
        session.send("Escape")

    def write_back(self, program, name, shown_before, loaded, **kw):
        """A whole run that loads `loaded` and ends with Esc; its exit code."""
        write(os.path.join(os.path.dirname(program), name + ".TXT"), document_file(loaded))
        s = self.session(program, **kw)
        self.load_and_leave(s, name, shown_before, loaded)
        return s.wait_exit(), s

    def assert_shows(self, program, lines, **kw):
        s = self.session(program, **kw)
        s.wait_for_screen(first_page(lines))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)


class WholeRoad(SelfUpdateTest):
    def test_load_write_back_next_start_and_dump_back(self):
        # The whole path of the program is used, however long.
        program = self.sandbox.install(LONG_DIRECTORY + "/guide")
        self.assertGreater(len(program), 79)
        home = os.path.dirname(program)
        before = read(program)
        old = Record(before)

        code, s = self.write_back(program, "guide", DOC, GUIDE, log_output=True)
        self.assertEqual(code, 0)
        self.assertRegex(shown_text(s.output_log()), UPDATING_SENT, "the progress text was shown")
        self.assertEqual([l.rstrip() for l in s.after_exit_screen()][:2], [harness.SHELL_PROMPT, ""],
                         "the user's screen is back")

        after = read(program)
        new = Record(after)
        self.assertEqual(len(after), len(before))
        self.assertEqual(new.at, old.at)
        self.assertEqual(after[:old.at], before[:old.at], "nothing before the record changed")
        self.assertEqual(after[old.at + RECLEN:], before[old.at + RECLEN:], "nor behind it")
        self.assertEqual(new.document(), GUIDE)
        self.assertEqual(new.maxent, 40)
        self.assertEqual(new.offcnfg, old.at - 1)
        self.assertEqual(new.tables, old.tables)
        # Nothing of the old document stays above the new MAXENT.
        self.assertEqual(new.slot(150), bytes(SLOT))
        self.assertEqual(os.stat(program).st_mode & 0o7777, 0o755)
        self.assertTrue(os.access(program, os.X_OK))
        self.assert_only_files(home, "guide", "guide.TXT")

        # The next start shows the loaded document; F1 F6 dumps it back
        # byte for byte, and a run without a load leaves the program alone.
        inode = os.stat(program).st_ino
        s = self.session(program)
        s.wait_for_screen(first_page(GUIDE))
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for_screen(first_page(GUIDE))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(os.path.join(home, "guide.TXT")), document_file(GUIDE))
        self.assertEqual(read(os.path.join(home, "guide.BAK")), document_file(GUIDE))
        self.assertEqual(read(program), after)
        self.assertEqual(os.stat(program).st_ino, inode, "the program file was not replaced")

        # A second write-back finds the record where its offset says; slots
        # of shorter lines keep nothing of the longer ones: 00h after them.
        code, _ = self.write_back(program, "guide", GUIDE, SHORTER)
        self.assertEqual(code, 0)
        again = Record(read(program))
        self.assertEqual(again.at, old.at)
        self.assertEqual(again.offcnfg, old.at - 1)
        self.assertEqual(again.document(), SHORTER)
        slot = again.slot(12)
        self.assertEqual(slot[1 + slot[0]:], bytes(79 - slot[0]))
        self.assertGreater(new.slot(12)[0], slot[0], "the line was longer before")
        self.assert_shows(program, SHORTER)

    def test_a_copy_without_a_stored_offset_is_searched_from_7441(self):
        program = self.sandbox.install("guide")
        data = bytearray(read(program))
        at = Record(data).at
        data[at + OFFCNFG_AT:at + OFFCNFG_AT + 4] = bytes(4)
        write(program, bytes(data), 0o755)

        self.assertEqual(self.write_back(program, "guide", DOC, GUIDE)[0], 0)
        record = Record(read(program))
        self.assertEqual(record.offcnfg, at - 1, "the next search starts right before the record")
        self.assertEqual(record.document(), GUIDE)
        self.assertEqual(self.write_back(program, "guide", GUIDE, SHORTER)[0], 0)
        self.assertEqual(Record(read(program)).document(), SHORTER)


class Failures(SelfUpdateTest):
    def test_a_damaged_tag_ends_with_7_and_leaves_the_program(self):
        program = self.sandbox.install("guide")
        data = bytearray(read(program))
        data[Record(data).at + 5] ^= 0x20
        write(program, bytes(data), 0o755)

        code, s = self.write_back(program, "guide", DOC, GUIDE)
        self.assertEqual(code, 7)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(lines[:2], [harness.SHELL_PROMPT, CORRUPTED])
        self.assertEqual(read(program), bytes(data))
        self.assert_only_files(self.sandbox.path(), "guide", "guide.TXT")

    def test_a_read_only_program_file_is_error_5_for_an_unprivileged_user(self):
        program = self.sandbox.install("guide")
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        self.sandbox.give_to("nobody")
        os.chmod(program, 0o555)
        before = read(program)

        s = self.session(program, user="nobody")
        self.load_and_leave(s, "guide", DOC, GUIDE)
        self.assertEqual(s.wait_exit(), 5)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(lines[:2], [harness.SHELL_PROMPT, "Runtime error 005 at 2000:0010."])
        self.assertEqual(read(program), before)
        self.assertEqual(os.stat(program).st_mode & 0o7777, 0o555)
        self.assert_only_files(self.sandbox.path(), "guide", "guide.TXT")


class Neighbours(SelfUpdateTest):
    def test_two_programs_in_one_directory_write_back_side_by_side(self):
        guide = self.sandbox.install("guide")
        manual = self.sandbox.install("manual")
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        write(self.sandbox.path("manual.TXT"), document_file(SHORTER))
        a, b = self.session(guide), self.session(manual)
        for s, name, doc in ((a, "guide", GUIDE), (b, "manual", SHORTER)):
            s.wait_for_screen(first_page(DOC))
            load(s, name, doc)
        a.send("Escape")
        b.send("Escape")
        self.assertEqual((a.wait_exit(), b.wait_exit()), (0, 0))
        self.assertEqual(Record(read(guide)).document(), GUIDE)
        self.assertEqual(Record(read(manual)).document(), SHORTER)
        self.assert_only_files(self.sandbox.path(), "guide", "guide.TXT", "manual", "manual.TXT")
        self.assert_shows(guide, GUIDE)
        self.assert_shows(manual, SHORTER)


if __name__ == "__main__":
    unittest.main()
