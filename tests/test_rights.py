"""End-to-end tests of the rights the program runs and writes with, among
other users: a set-user-ID, set-group-ID or capable copy refuses to run
with its owner's rights; the write-back keeps the program file's mode and
owner, never widens them and never makes the new copy more open than the
program file was, and writes only the file that the links to the program
lead to; F6 leaves another user's text file in a sticky directory as it is,
and writes nothing through a link that another user plants while it
rotates the text file.

Cases of another user run the program, or the attacker's loop, as nobody
through setpriv; they need the superuser to set up files of other owners.

Python standard library only.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

import harness
from documents import ALPHA
from harness import NOBODY, read, write
from program import DOC, PROMPT, STATPGDN, UNABLE, document_file, first_page, load, page, written_back


# The refusal, naming the copy as it was started.
REFUSED = "%s: refusing to run set-user-ID or set-group-ID, with its owner's rights"


class SetId(harness.EndToEndTest):
    """A copy with the set-user-ID or set-group-ID bit of its owner (root),
    run by another user, would read and create files with the owner's
    rights: it must not start."""

    @unittest.skipUnless(os.geteuid() == 0, "needs a copy owned by another user than the one who runs it")
    def test_a_set_id_copy_run_by_another_user_refuses_to_start(self):
        for mode in (0o4755, 0o2755):
            with self.subTest(oct(mode)):
                # A short name, so that the line fits the pane's width.
                name = "g%o" % mode
                program = self.sandbox.install(name)
                os.chmod(program, mode)
                s = self.session(program, user="nobody")
                self.assertEqual(s.wait_exit(), 1)
                lines = [l.rstrip() for l in s.after_exit_screen()]
                self.assertEqual(lines[:3], [harness.SHELL_PROMPT, REFUSED % name, ""],
                                 "one line, and no viewer")
                r = harness.run_as("nobody", [program], capture_output=True, stdin=subprocess.DEVNULL)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", (REFUSED % name).encode() + b"\n"))


    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setcap"), "needs the superuser and setcap")
    def test_a_copy_with_file_capabilities_refuses_to_start_and_says_so(self):
        program = self.sandbox.install("guide-cap")
        subprocess.run(["setcap", "cap_dac_read_search+ep", program], check=True)
        r = harness.run_as("nobody", [program], capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"guide-cap: refusing to run with file capabilities, with rights that are not "
                          b"the user's own\n"))


class WriteBackSecurity(harness.EndToEndTest):
    """The write-back replaces the program file with a copy that is exactly
    as accessible as the program file was, never more, at every moment."""

    def write_back(self, program, user=None, runner=None):
        home = os.path.dirname(program)
        write(os.path.join(home, "guide.TXT"), document_file(ALPHA))
        s = self.session(runner or program, cwd=home, user=user)
        s.wait_for_screen(page(DOC, 1, STATPGDN), timeout=20)
        load(s, "guide", ALPHA)
        s.send("Escape")
        self.assertEqual(s.wait_exit(timeout=20), 0)
        s.close()

    def test_mode_and_owner_are_kept(self):
        # As the superuser, the copy takes the owner of the program file too.
        ids = harness.unprivileged_ids("nobody")
        others = ids if ids else (os.getuid(), os.getgid())
        own = (os.getuid(), os.getgid())
        # The set-ID copies are in the runner's own user or group: with
        # another's, the program would refuse to start.
        for mode, owner in ((0o700, others), (0o750, others), (0o711, others), (0o4750, own),
                            (0o2755, (others[0], own[1]))):
            with self.subTest(mode=oct(mode)):
                program = self.sandbox.install("m%o/guide" % mode)
                os.chown(program, *owner)
                os.chmod(program, mode)
                self.write_back(program)
                st = os.stat(program)
                self.assertEqual((oct(st.st_mode & 0o7777), st.st_uid, st.st_gid), (oct(mode), *owner))
                self.assertEqual(read(program), written_back(read(harness.BINARY), ALPHA))
                self.assert_only_files(os.path.dirname(program), "guide", "guide.TXT")

    def test_only_the_program_file_behind_the_links_is_written(self):
        # Started through a link to a directory and a link to the file in
        # it: the write-back works on the file the links lead to, in its own
        # directory, and leaves the links and every other file as they were.
        program = self.sandbox.install("real/bin/guide")
        neighbour = self.sandbox.install("real/bin/other")
        os.symlink("real/bin", self.sandbox.path("linked-bin"))
        os.makedirs(self.sandbox.path("work"))
        os.symlink("../linked-bin/guide", self.sandbox.path("work/guide"))
        write(self.sandbox.path("work/guide.TXT"), document_file(ALPHA))
        s = self.session(self.sandbox.path("work/guide"), cwd=self.sandbox.path("work"))
        s.wait_for_screen(page(DOC, 1, STATPGDN), timeout=20)
        load(s, "guide", ALPHA)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(program), written_back(read(harness.BINARY), ALPHA))
        self.assertEqual(read(neighbour), read(harness.BINARY))
        self.assertEqual(os.readlink(self.sandbox.path("linked-bin")), "real/bin")
        self.assertEqual(os.readlink(self.sandbox.path("work/guide")), "../linked-bin/guide")
        self.assert_only_files(self.sandbox.path("real/bin"), "guide", "other")
        self.assert_only_files(self.sandbox.path("work"), "guide", "guide.TXT")
        # The next start through the links shows the loaded document.
        self.assert_shows(self.sandbox.path("work/guide"), ALPHA, cwd=self.sandbox.path("work"))

    def test_the_copy_is_never_more_open_than_the_program_file(self):
        # The requests on the copy, in order: it is made with room for its
        # owner alone, gets the program file's owner and mode before a byte
        # of it is written, and a name only once it is whole.
        program = self.sandbox.install("home/guide")
        os.chmod(program, 0o750)
        trace = self.sandbox.path("trace")
        runner = self.under_strace(program, "traced.sh", "-e", "trace=openat,fchown,fchmod,write,"
                                   "pwrite64,copy_file_range,fsync,linkat,renameat,renameat2",
                                   trace=trace)
        self.write_back(program, runner=runner)
        self.assertEqual(os.stat(program).st_mode & 0o7777, 0o750)
        with open(trace) as f:
            calls = [line.rstrip("\n") for line in f if not line.startswith(("+++", "---"))]
        made = [i for i, c in enumerate(calls)
                if c.startswith("openat(") and ("O_TMPFILE" in c or "O_EXCL" in c)]
        self.assertEqual(len(made), 1, "one copy")
        first = calls[made[0]]
        self.assertRegex(first, r", 0600\)\s+= \d+$", "made for its owner alone")
        fd = first.rsplit("= ", 1)[1].strip()
        # The bytes go in by write, pwrite or, from the program file,
        # copy_file_range (the copy is its third argument): all writes here.
        wrote = re.compile(r"(?:(?:write|pwrite64)\(%s,|copy_file_range\(\d+, [^,]*, %s,)" % (fd, fd))
        on_copy = ["write" if wrote.match(c) else c.split("(", 1)[0] for c in calls[made[0]:]
                   if wrote.match(c) or re.match(r"(fchown|fchmod|fsync)\(%s," % fd, c)
                   or c.startswith(("linkat", "rename"))]
        self.assertEqual(on_copy[:3], ["fchown", "fchmod", "write"], calls[made[0]:])
        self.assertTrue(any(re.match(r"fchmod\(%s, 0750\)\s+= 0$" % fd, c) for c in calls), calls)
        named = [c for c in calls if c.startswith(("linkat", "rename"))]
        self.assertTrue(named and named[-1].startswith("renameat("), named)

    def test_a_copy_that_cannot_keep_the_owner_or_group_gives_no_rights_away(self):
        # Only the superuser can give a file away. The user nobody writes
        # back a program file that is nobody's but in a group nobody is not
        # in (root): the copy is nobody's, in nobody's group, and that group
        # gets no more than everyone had. One that is root's and writable by
        # nobody's group: the copy is nobody's, in the same group.
        if harness.unprivileged_ids("nobody") is None:
            self.skipTest("setting up files of other owners needs the superuser")
        nobody, nogroup = harness.unprivileged_ids("nobody")
        cases = [
            # owner, group, mode before -> owner, group, mode after
            ((nobody, 0, 0o774), (nobody, nogroup, 0o744)),
            ((0, nogroup, 0o775), (nobody, nogroup, 0o775)),
        ]
        for (uid, gid, mode), after in cases:
            with self.subTest(before=(uid, gid, oct(mode))):
                program = self.sandbox.install("u%d-g%d/guide" % (uid, gid))
                self.sandbox.give_to("nobody", os.path.relpath(os.path.dirname(program), self.sandbox.path()))
                os.chown(program, uid, gid)
                os.chmod(program, mode)
                self.write_back(program, user="nobody")
                st = os.stat(program)
                self.assertEqual((st.st_uid, st.st_gid, oct(st.st_mode & 0o7777)), (*after[:2], oct(after[2])))
                self.assertEqual(read(program), written_back(read(harness.BINARY), ALPHA))
                self.assert_only_files(os.path.dirname(program), "guide", "guide.TXT")


class StickyDirectory(harness.EndToEndTest):
    @unittest.skipUnless(os.geteuid() == 0, "needs a text file of another user than the one who runs it")
    def test_f6_leaves_another_users_text_file_as_it_is(self):
        # A directory like /tmp (mode 1777, root's) and root's lisero.TXT
        # in it, open to everyone: nobody may change the file but not move
        # it, nor take away a second link to it once made.
        shared = self.sandbox.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        program = self.sandbox.install("lisero")
        text = os.path.join(shared, "lisero.TXT")
        write(text, b"root's own text\r\n", 0o666)
        s = self.session(program, cwd=shared, user=NOBODY)
        s.wait_for_screen(first_page(DOC))
        s.send("F1")
        s.wait_for("lisero.TXT: F6:Dump Text")
        s.send("F6")
        s.wait_for(UNABLE)
        s.send("Enter")
        s.wait_for_screen(first_page(DOC))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(text), b"root's own text\r\n")
        self.assertEqual(os.stat(text).st_nlink, 1, "no second link")
        self.assert_only_files(shared, "lisero.TXT")


# Another user's loop that plants a link at NAME over and over, until the
# file STOP appears.
PLANT_LINKS = """
import os, sys
target, name, stop = sys.argv[1:]
while not os.path.exists(stop):
    try:
        os.symlink(target, name)
    except FileExistsError:
        pass
"""


class Attacker:
    """A process of another user (nobody) running a Python loop, stopped
    and waited for at the end of the test."""

    def __init__(self, test, code, *args):
        self.stop = test.sandbox.path("stop-attacker")
        self.proc = subprocess.Popen(harness.drop_prefix("nobody") + [sys.executable, "-c", code, *args,
                                                                      self.stop])
        test.addCleanup(self.end)

    def end(self):
        if self.proc.poll() is None:
            write(self.stop, b"")
            self.proc.wait(timeout=harness.scaled(30))


class Dump(harness.EndToEndTest):
    ROUNDS = 30

    def test_a_link_planted_during_the_rotation_writes_nothing_through_it(self):
        # A directory that another user may write into, and a file of the
        # user's own elsewhere, which F6 must never write.
        shared = self.sandbox.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        victim = self.sandbox.path("victim.txt")
        write(victim, b"the user's own text\r\n", 0o644)
        program = self.sandbox.install("shared/lisero")
        attacker = Attacker(self, PLANT_LINKS, victim, os.path.join(shared, "lisero.TXT"))
        # The rotation's rename returns 30 ms late, so that the window
        # between it and the create is open long enough for the other
        # user's loop on a busy machine too.
        runner = self.under_strace(program, "slow-rename.sh", "-e",
                                   "inject=renameat2,renameat,rename:delay_exit=30000")

        s = self.session(runner, cwd=shared)
        s.wait_for_screen(first_page(DOC))
        refused = 0
        for _ in range(self.ROUNDS):
            s.send("F1")
            s.wait_for(PROMPT)
            s.send("F6")
            lines = s.wait_for(lambda l: l[24].startswith(UNABLE) or l[24].startswith(STATPGDN))
            if lines[24].startswith(UNABLE):
                refused += 1
                s.send("Enter")
                s.wait_for(lambda l: l[24].startswith(STATPGDN))
        attacker.end()
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

        self.assertEqual(read(victim), b"the user's own text\r\n", "nothing written through a link")
        # The window between the rotation and the create was hit: a link
        # stood there at the create, which refused it.
        self.assertGreater(refused, 0, "the link never came in time")
        print("\n  link planted in time: %d of %d dumps" % (refused, self.ROUNDS))


if __name__ == "__main__":
    unittest.main()
