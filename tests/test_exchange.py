"""End-to-end tests of the text exchange in a real terminal: F1 F6 writes
lisero.TXT, F1 F9 reads it back, the messages on the status line and the
keys pressed at them, and the run-time error stop (a full disk, a read-only
backup, a read-only directory or file system) with its line in the shell,
its exit code, the terminal given back and the program file untouched.

Permission cases run the program as the unprivileged user nobody (the tests
usually run as root, which no file mode stops). A full disk is a file-size
limit (prlimit) and, where this machine lets the tests mount one, a tiny
tmpfs; a read-only file system is a tmpfs mounted read-only where mounting
works, and otherwise a read-only directory, which the program meets in the
same way.
"""

import os
import subprocess
import unittest

import harness
from harness import read, write
from program import (DOC, BLOCK, STATPGDN, STATPGUP, PROMPT, UNABLE, NOT_FOUND, TEXT_LOST,
                     document_file)

DEFAULT_FILE = document_file(DOC)
CAN_MOUNT = harness.can_mount()


class ExchangeTest(harness.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install()
        with open(self.program, "rb") as f:
            self.program_bytes = f.read()
        self.work = self.sandbox.path("work")
        os.mkdir(self.work)

    def file(self, name):
        return os.path.join(self.work, name)

    def session(self, program=None, cwd=None, **kw):
        """A session in the work directory, once the first screen shows."""
        s = super().session(program or self.program, cwd or self.work, **kw)
        s.wait_for(lambda lines: lines[24][:79] == STATPGDN)
        return s

    def wait_status(self, session, text):
        return session.wait_for(lambda lines: lines[24][:79] == text.ljust(79)[:79])

    def limited(self, fsize):
        """A script that starts the program under a file-size limit."""
        return self.script("limited.sh", "exec prlimit --fsize=%d -- %s" % (fsize, self.program))

    def assert_stopped(self, session, line, code):
        """The run-time error stop: its code, its line in the shell after the
        shell's own screen, the terminal given back, no write-back."""
        self.assertEqual(session.wait_exit(), code)
        got = [row.rstrip() for row in session.after_exit_screen()]
        self.assertEqual(got[:2], [harness.SHELL_PROMPT, line])
        self.assertEqual(set(got[2:]), {""})
        self.assert_terminal_restored(session)
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), self.program_bytes, "the program file is not written")


class DumpAndLoad(ExchangeTest):
    def test_f6_dumps_and_f9_loads_a_changed_file(self):
        s = self.session()
        s.send("F1")
        self.wait_status(s, PROMPT)
        s.send("F6")
        self.wait_status(s, STATPGDN)
        self.assertEqual(read(self.file("lisero.TXT")), DEFAULT_FILE)
        self.assertEqual(DEFAULT_FILE.count(b"\r\n"), 185)
        self.assertIsNone(read(self.file("lisero.BAK")))

        changed = ["Changed title \u2550 new"] + ["Changed line %d" % i for i in range(1, 30)]
        write(self.file("lisero.TXT"), document_file(changed))
        s.send("F1")
        self.wait_status(s, PROMPT)
        s.send("F9")
        lines = s.wait_for(lambda lines: lines[0].startswith("Changed title"))
        self.assertEqual([row.rstrip() for row in lines[:24]], [line for line in changed[:24]])
        self.assertEqual(lines[24], STATPGDN + BLOCK)

        # A second dump keeps the loaded file as the backup.
        s.send(";", "@")
        s.wait_for(lambda lines: read(self.file("lisero.BAK")) is not None)
        self.wait_status(s, STATPGDN)
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(self.file("lisero.BAK")), document_file(changed))
        self.assertEqual(read(self.file("lisero.TXT")), document_file(changed), "MAXENT is 29")

    def test_a_file_that_is_not_there(self):
        s = self.session()
        s.send("PgDn", ";", "C")
        self.wait_status(s, NOT_FOUND)
        self.assertEqual(s.screen()[0].rstrip(), DOC[0])
        # Esc at the message counts as Enter: the prompt closes, the run goes
        # on at the same place.
        s.send("Escape")
        lines = s.wait_for(lambda lines: lines[1].rstrip() == DOC[24])
        self.assertFalse(s.exited())
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_the_warning_for_278_lines(self):
        lines = ["Long file"] + ["line %03d" % i for i in range(1, 278)]
        write(self.file("lisero.TXT"), document_file(lines))
        s = self.session()
        s.send(";", "C")
        screen = self.wait_status(s, TEXT_LOST)
        self.assertEqual(screen[0].rstrip(), "Long file", "the warning comes over the new title")
        s.send("Enter")
        screen = self.wait_status(s, STATPGDN)
        self.assertEqual([row.rstrip() for row in screen[:24]], lines[:24])
        s.send("End")
        screen = self.wait_status(s, STATPGUP)
        self.assertEqual(screen[23].rstrip(), "line 276", "277 lines were taken")
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_text_file_that_cannot_be_created(self):
        os.mkdir(self.file("lisero.TXT"))
        s = self.session()
        s.send(";", "@")
        self.wait_status(s, UNABLE)
        s.send("x")
        self.wait_status(s, PROMPT)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(os.listdir(self.file("lisero.TXT")), [])


class RunTimeErrorStop(ExchangeTest):
    def test_full_disk_under_a_file_size_limit(self):
        write(self.file("lisero.TXT"), b"old text\r\n")
        s = self.session(program=self.limited(1000))
        s.send(";", "@")
        self.assert_stopped(s, "Runtime error 101 at 1000:0030.", 101)
        self.assertEqual(read(self.file("lisero.TXT")), DEFAULT_FILE[:1000])
        self.assertEqual(read(self.file("lisero.BAK")), b"old text\r\n")

    def test_full_disk_on_a_small_file_system(self):
        if CAN_MOUNT:
            self.mount_tmpfs(self.work, "8k")
            program = self.program
        else:
            program = self.limited(4096)  # where nothing can be mounted
        write(self.file("lisero.TXT"), b"old text\r\n")
        s = self.session(program=program)
        s.send(";", "@")
        self.assert_stopped(s, "Runtime error 101 at 1000:0030.", 101)
        text = read(self.file("lisero.TXT"))
        self.assertTrue(0 < len(text) < len(DEFAULT_FILE))
        self.assertEqual(text, DEFAULT_FILE[:len(text)], "the text that reached the disk")
        self.assertEqual(read(self.file("lisero.BAK")), b"old text\r\n")

    def test_a_read_only_backup_is_kept(self):
        write(self.file("lisero.TXT"), b"old text\r\n")
        write(self.file("lisero.BAK"), b"old backup\r\n", 0o444)
        self.sandbox.give_to("nobody", "work")
        s = self.session(user="nobody")
        s.send(";", "@")
        self.assert_stopped(s, "Runtime error 005 at 1000:0020.", 5)
        self.assertEqual(read(self.file("lisero.TXT")), b"old text\r\n")
        self.assertEqual(read(self.file("lisero.BAK")), b"old backup\r\n")

    def test_a_read_only_directory(self):
        write(self.file("lisero.TXT"), b"old text\r\n")
        self.sandbox.give_to("nobody", "work")
        os.chmod(self.work, 0o555)
        s = self.session(user="nobody")
        s.send(";", "@")
        self.assert_stopped(s, "Runtime error 005 at 1000:0020.", 5)
        self.assertEqual(sorted(os.listdir(self.work)), ["lisero.TXT"])
        self.assertEqual(read(self.file("lisero.TXT")), b"old text\r\n")

    def test_a_read_only_file_system(self):
        # Nothing there can be opened for writing, so nothing is rotated and
        # the create fails: the message, not a stop. F9 there loads the file.
        changed = ["Read-only title"] + ["read-only line %d" % i for i in range(1, 24)]
        if CAN_MOUNT:
            self.mount_tmpfs(self.work, "64k")
            write(self.file("lisero.TXT"), document_file(changed))
            subprocess.run(["mount", "-o", "remount,ro", self.work], check=True, capture_output=True)
            user = None
        else:
            write(self.file("lisero.TXT"), document_file(changed), 0o444)
            self.sandbox.give_to("nobody", "work")
            os.chmod(self.work, 0o555)
            user = "nobody"
        s = self.session(user=user)
        s.send(";", "@")
        self.wait_status(s, UNABLE)
        s.send("C")
        screen = self.wait_status(s, STATPGUP)
        self.assertEqual([row.rstrip() for row in screen[:24]], changed)
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(sorted(os.listdir(self.work)), ["lisero.TXT"])


if __name__ == "__main__":
    unittest.main()
