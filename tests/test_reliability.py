"""End-to-end reliability tests: the program under damage, faults and abuse.

- A damaged program file (MAXENT outside 23..276, length bytes above 79)
  starts, shows and pages safely and is left byte for byte as it was unless
  a document is loaded, when a whole, valid record is written.
- Faults with their exact outcomes: the write-back onto a read-only file
  system (error 150) and onto a full one (the write error, exit code 7); the
  terminal closed while the program waits for a key or at a message, and
  SIGTERM, after a load: exit code 255, no write-back, no hang, and no CPU
  used while waiting; a storm of resizes; ten thousand keys pasted at once.
- Nothing leaks: a thousand dumps and loads in one run keep the open files
  and the memory as they were after a hundred.
- What reaches the terminal: a document of every byte 00h to FFh is sent
  only as glyphs, never as control bytes or sequences of its own.
- The write-back: it writes only the file that the links to the program
  lead to, and the next start through them shows the new document; the
  program file's mode and owner are kept and never widened, the new copy is
  never more open than the program file; two runs of one program file
  writing back at the same moment always leave exactly one of the two whole
  programs and no temporary file, and each of the two is the last one in
  some round; runs killed (SIGKILL) on entering each step of the
  write-back, and at random moments of it, always leave the old or the new
  whole program, and the kills leave both.

Permission cases run the program as the unprivileged user nobody. Mounts
(a read-only or a tiny tmpfs) are used where this machine allows them;
elsewhere the same failure is injected into the very system call with
strace. strace also stretches the steps of the write-back where a test
needs two runs to overlap or a kill to fall between steps, and kills a run
on entering a given step; it only delays calls or kills, never changes
what a call does.
"""

import os
import random
import re
import shlex
import signal
import struct
import subprocess
import time
import unittest

import harness
from harness import read, write
from program import (DOC, MAXENT, PAGE, STATPGDN, STATDFLT, STATPGUP, UPDATING, WRITE_ERROR, LINES_AT,
                     SLOT, MAXENT_AT, cp437, document_file, glyph, load, not_found, page, record_at)

CAN_MOUNT = harness.can_mount()


def read_shown(program):
    """The document a program file shows: its record's lines 0 to MAXENT."""
    data = read(program)
    at = record_at(data)
    maxent = struct.unpack_from("<h", data, at + MAXENT_AT)[0]
    lines = []
    for i in range(maxent + 1):
        slot = data[at + LINES_AT + SLOT * i:at + LINES_AT + SLOT * (i + 1)]
        lines.append("".join(glyph(b) for b in slot[1:1 + slot[0]]))
    return lines


def written_back(program, lines):
    """The bytes a write-back of a loaded document (24 to 277 lines of text)
    makes of the program file's bytes: each line's length byte and
    characters go into its slot, 00h fill the rest of it; every slot after
    the last line is empty, all its bytes 00h; MAXENT is the index of the
    last line. The stored offset is right already."""
    data = bytearray(program)
    at = record_at(data)
    for i in range(277):
        chars = cp437(lines[i])[:79] if i < len(lines) else b""
        slot = at + LINES_AT + SLOT * i
        data[slot:slot + SLOT] = bytes([len(chars)]) + chars + bytes(79 - len(chars))
    struct.pack_into("<h", data, at + MAXENT_AT, len(lines) - 1)
    return bytes(data)


def proc_stat(pid):
    """The fields of /proc/PID/stat after the command name, or None when the
    process is gone or a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if fields[0] in ("Z", "X") else fields


def cpu_ticks(pid):
    """User and system CPU time of a process, in clock ticks."""
    fields = proc_stat(pid)
    return int(fields[11]) + int(fields[12])


def open_files(pid):
    """What each open descriptor of a process refers to."""
    fd_dir = "/proc/%d/fd" % pid
    return sorted((int(fd), os.readlink(os.path.join(fd_dir, fd))) for fd in os.listdir(fd_dir))


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def child_of(pid):
    """The one child process of pid (the program that a wrapper runs)."""
    def children():
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                return f.read().split()
        except FileNotFoundError:
            return []
    deadline = time.monotonic() + harness.scaled(10)
    while not children():
        if time.monotonic() > deadline:
            raise AssertionError("process %d started no program" % pid)
        time.sleep(harness.POLL_SECONDS)
    return int(children()[0])


class ReliabilityTest(harness.EndToEndTest):
    def assert_idle(self, pid, seconds):
        """The process uses no CPU while it waits (at most one clock tick
        over the time, for the tick that may fall into it)."""
        before = cpu_ticks(pid)
        time.sleep(seconds)
        self.assertLessEqual(cpu_ticks(pid) - before, 1, "the waiting program uses CPU")

    def assert_gone(self, pid, timeout=10):
        deadline = time.monotonic() + harness.scaled(timeout)
        while proc_stat(pid) is not None:
            if time.monotonic() > deadline:
                raise AssertionError("the program still runs")
            time.sleep(harness.POLL_SECONDS)

    def assert_shows(self, program, lines, cwd=None):
        """A run of the program starts and shows lines on its first page."""
        s = self.session(program, cwd=cwd or self.sandbox.path())
        s.wait_for_screen(page(lines, 1, STATPGDN), timeout=20)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        s.close()


def numbered(title, count, word):
    """A document of count body lines whose line i has the same length in
    every document made with a word of the same length."""
    return [title] + ["%s line %03d %s" % (word, i, "=" * (i % 40)) for i in range(1, count + 1)]


GUIDE = numbered("Harbour guide \u00bb alpha \u00ab", 40, "Alpha")
NOTES = numbered("Harbour notes \u00bb bravo \u00ab", 40, "Bravo")


class DamagedProgramFile(ReliabilityTest):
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
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        s = self.session(program)
        s.wait_for_screen(page(DOC + [""] * (276 - MAXENT), 1, STATPGDN, 276))
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        data = read(program)
        at = record_at(data)
        self.assertEqual(struct.unpack_from("<h", data, at + MAXENT_AT)[0], len(GUIDE) - 1)
        lengths = [data[at + LINES_AT + SLOT * i] for i in range(277)]
        self.assertLessEqual(max(lengths), 79)
        self.assertEqual(lengths[250], 0)
        self.assertEqual(data[at + LINES_AT + SLOT * len(GUIDE):at + LINES_AT + SLOT * 277],
                         bytes(SLOT * (277 - len(GUIDE))))


class FileSystemFaults(ReliabilityTest):
    """The write-back onto a file system that refuses it: the outcome the
    program's rules give, and the program file as it was."""

    def program_on_tmpfs(self, size_for):
        """The program and its document text file in a directory of their
        own, on a tmpfs of size_for(program size) bytes where mounting
        works."""
        home = self.sandbox.path("home")
        if CAN_MOUNT:
            self.mount_tmpfs(home, size_for(os.path.getsize(harness.BINARY)))
        program = self.sandbox.install("home/guide")
        write(os.path.join(home, "guide.TXT"), document_file(GUIDE))
        return home, program

    def run_to_write_back(self, program, runner=None):
        s = self.session(runner or program, cwd=os.path.dirname(program))
        s.wait_for_screen(page(DOC, 1, STATPGDN), timeout=20)
        load(s, "guide", GUIDE)
        s.send("Escape")
        return s

    def test_read_only_file_system_is_error_150(self):
        home, program = self.program_on_tmpfs(lambda size: 2 * size + (1 << 20))
        before = read(program)
        if CAN_MOUNT:
            subprocess.run(["mount", "-o", "remount,ro", home], check=True, capture_output=True)
            runner = None
        else:
            # Where nothing can be mounted, the file system's answer to the
            # write-back's first request that needs it writable.
            runner = self.under_strace(program, "ro.sh", "-e", "inject=faccessat,faccessat2:error=EROFS")
        s = self.run_to_write_back(program, runner)
        self.assertEqual(s.wait_exit(), 150)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(lines[:2], [harness.SHELL_PROMPT, "Runtime error 150 at 2000:0010."])
        self.assert_terminal_restored(s)
        self.assertEqual(read(program), before)
        self.assert_only_files(home, "guide", "guide.TXT")

    def test_full_file_system_is_the_write_error_and_code_7(self):
        # Room for the program file and its text, not for the new copy.
        home, program = self.program_on_tmpfs(lambda size: size + (64 << 10))
        before = read(program)
        runner = None
        if not CAN_MOUNT:
            # A file-size limit below the program's size fails the copy's
            # write as a full disk does.
            runner = self.script("limited.sh", "exec prlimit --fsize=%d -- %s"
                                 % (len(before) // 2, shlex.quote(program)))
        s = self.run_to_write_back(program, runner)
        s.wait_for(lambda lines: lines[24][:79] == WRITE_ERROR.ljust(79))
        self.assertFalse(s.exited(), "the message waits for a key")
        self.assert_only_files(home, "guide", "guide.TXT")
        s.send("x")
        self.assertEqual(s.wait_exit(), 7)
        self.assert_terminal_restored(s)
        self.assertEqual(read(program), before)
        self.assert_only_files(home, "guide", "guide.TXT")


class EndsFromOutside(ReliabilityTest):
    """The terminal going away, or a SIGTERM, after a document was loaded:
    the run ends as a break (255) at once, and nothing is written back."""

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("guide")
        self.before = read(self.program)
        self.text = self.sandbox.path("guide.TXT")
        write(self.text, document_file(GUIDE))
        # The wrapper outlives the terminal (it ignores the hang-up; the
        # program sets its own handling) to tell the program's exit code.
        self.code_file = self.sandbox.path("code")
        # The terminal is taken away under the program here: no leak check at
        # its exit (harness.without_leak_check says why).
        self.wrapper = self.script("wrapper.sh", "trap '' HUP\nASAN_OPTIONS=%s %s\necho $? > %s.tmp && mv %s.tmp %s" % (
            shlex.quote(harness.without_leak_check()), shlex.quote(self.program),
            *([shlex.quote(self.code_file)] * 3)))

    def code(self, timeout=10):
        deadline = time.monotonic() + harness.scaled(timeout)
        while not os.path.exists(self.code_file):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end")
            time.sleep(harness.POLL_SECONDS)
        return int(read(self.code_file))

    def loaded_session(self):
        s = self.session(self.wrapper)
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        load(s, "guide", GUIDE)
        return s, child_of(s.pid())

    def close_terminal(self, s):
        subprocess.run(s._tmux_argv("kill-server"), capture_output=True, timeout=30)

    def test_terminal_closed_at_a_key_wait(self):
        s, pid = self.loaded_session()
        s.send("End")
        s.wait_for_screen(page(GUIDE, 18, STATPGUP))
        self.assert_idle(pid, 2)
        self.close_terminal(s)
        self.assert_gone(pid)
        self.assertEqual(self.code(), 255)
        self.assertEqual(read(self.program), self.before, "no write-back")

    def test_terminal_closed_while_a_message_waits(self):
        s, pid = self.loaded_session()
        os.unlink(self.text)
        s.send("F1")
        s.wait_for("guide.TXT: F6:Dump Text")
        s.send("F9")
        s.wait_for(lambda lines: lines[24][:79] == not_found("guide").ljust(79))
        self.assert_idle(pid, 2)
        self.close_terminal(s)
        self.assert_gone(pid)
        self.assertEqual(self.code(), 255)
        self.assertEqual(read(self.program), self.before, "no write-back")

    def test_sigterm_after_a_load(self):
        s, pid = self.loaded_session()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 0, "the wrapper ends normally")
        self.assertEqual(self.code(), 255)
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(lines[:2], [harness.SHELL_PROMPT, "^C"])
        self.assert_terminal_restored(s)
        self.assertEqual(read(self.program), self.before, "no write-back")


class Storms(ReliabilityTest):
    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install()

    def test_a_hundred_resizes_in_a_second(self):
        s = self.session(self.program)
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        pid = s.pid()
        sizes = [(60, 20), (100, 30), (80, 24), (40, 10), (132, 43), (79, 25), (80, 23), (80, 25),
                 (20, 5), (81, 26)]
        for i in range(100):
            width, height = sizes[i % len(sizes)]
            s._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
            if i % 25 == 24:
                s.send("Q")  # keys act in the middle of the storm
        s.resize(80, 25)
        s.wait_for_screen(page(DOC, 93, STATDFLT))
        self.assert_idle(pid, 1)
        s.send("Q")
        s.wait_for_screen(page(DOC, 116, STATDFLT))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)

    def test_ten_thousand_keys_in_one_paste(self):
        # Plain keys and the escape sequences of the cursor keys mixed, in
        # one paste: every key moves the page, so a key lost, reordered or
        # decoded wrongly where a sequence is split between reads shows. A
        # long Esc delay keeps a sequence split by a slow machine one key.
        keys = ["\x1b[B"] * 5
        pairs = [("P", "\x1b[A"), ("\x1b[B", "H"), ("\x1bOB", "\x1bOA"), ("P", "H")]
        for i in range(4997):
            keys += pairs[i % len(pairs)]
        keys.append("\x1b[6~")
        self.assertEqual(len(keys), 10000)
        buffer = self.sandbox.path("paste")
        write(buffer, "".join(keys).encode("ascii"))
        s = self.session(self.program, env={"ESCDELAY": "3000"})
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        s._tmux("load-buffer", "-b", "keys", buffer)
        s._tmux("paste-buffer", "-d", "-r", "-b", "keys", "-t", "main")
        s.wait_for_screen(page(DOC, 29, STATDFLT), timeout=60)
        s.send("Q")
        s.wait_for_screen(page(DOC, 52, STATDFLT))
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)


class NothingLeaks(ReliabilityTest):
    def test_a_thousand_dumps_and_loads(self):
        program = self.sandbox.install()
        s = self.session(program, env={"ASAN_OPTIONS": harness.steady_allocator()})
        s.wait_for_screen(page(DOC, 1, STATPGDN))
        pid = s.pid()
        measured = {}
        for batch in range(1, 11):
            # F1 F6 dumps, F1 F9 loads it back; the PgDn behind the batch
            # shows when every key of it has been taken.
            s.send_text(";@;C" * 100 + "Q")
            s.wait_for_screen(page(DOC, 24, STATDFLT), timeout=60)
            # Counted from the end of the second batch: by then every step
            # of the loop, the G behind the first batch too, has run once,
            # and whatever memory its first run takes (a block of a size
            # the allocator had not yet given out) is taken.
            if batch in (2, 10):
                measured[batch * 100] = (open_files(pid), resident_kib(pid))
            s.send("G")
            s.wait_for_screen(page(DOC, 1, STATPGDN))
        (files_200, rss_200), (files_1000, rss_1000) = measured[200], measured[1000]
        print("\n  open files %d and %d, resident %d KiB and %d KiB after 200 and 1000 cycles"
              % (len(files_200), len(files_1000), rss_200, rss_1000))
        self.assertEqual(files_1000, files_200, "the same open files")
        self.assertLessEqual(rss_1000 - rss_200, 16, "the same memory (KiB, within four pages)")
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["lisero", "lisero.BAK", "lisero.TXT"])
        self.assertEqual(read(self.sandbox.path("lisero.TXT")), document_file(DOC))
        s.send("C-c")
        self.assertEqual(s.wait_exit(), 0)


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


class WhatTheTerminalGets(ReliabilityTest):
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


class WriteBackSecurity(ReliabilityTest):
    """The write-back replaces the program file with a copy that is exactly
    as accessible as the program file was, never more, at every moment."""

    def write_back(self, program, user=None, runner=None):
        home = os.path.dirname(program)
        write(os.path.join(home, "guide.TXT"), document_file(GUIDE))
        s = self.session(runner or program, cwd=home, user=user)
        s.wait_for_screen(page(DOC, 1, STATPGDN), timeout=20)
        load(s, "guide", GUIDE)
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
                self.assertEqual(read(program), written_back(read(harness.BINARY), GUIDE))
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
        write(self.sandbox.path("work/guide.TXT"), document_file(GUIDE))
        s = self.session(self.sandbox.path("work/guide"), cwd=self.sandbox.path("work"))
        s.wait_for_screen(page(DOC, 1, STATPGDN), timeout=20)
        load(s, "guide", GUIDE)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(program), written_back(read(harness.BINARY), GUIDE))
        self.assertEqual(read(neighbour), read(harness.BINARY))
        self.assertEqual(os.readlink(self.sandbox.path("linked-bin")), "real/bin")
        self.assertEqual(os.readlink(self.sandbox.path("work/guide")), "../linked-bin/guide")
        self.assert_only_files(self.sandbox.path("real/bin"), "guide", "other")
        self.assert_only_files(self.sandbox.path("work"), "guide", "guide.TXT")
        # The next start through the links shows the loaded document.
        self.assert_shows(self.sandbox.path("work/guide"), GUIDE, cwd=self.sandbox.path("work"))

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
                self.assertEqual(read(program), written_back(read(harness.BINARY), GUIDE))
                self.assert_only_files(os.path.dirname(program), "guide", "guide.TXT")


def strace_options(*injections, trace=()):
    """strace options that trace the calls in trace and in the injections,
    each with its time, and make the injections (strace's -e inject=
    expressions, "calls:what")."""
    calls = set(trace)
    for injection in injections:
        calls.update(injection.split(":", 1)[0].split(","))
    options = ["-ttt", "-e", "trace=" + ",".join(sorted(calls))]
    for injection in injections:
        options += ["-e", "inject=" + injection]
    return options


def delay(calls, micros, at="enter"):
    """The injection that delays the calls by micros on entering them (at
    "enter") or on leaving them ("exit")."""
    return "%s:delay_%s=%d" % (calls, at, micros)


def traced_times(trace, call):
    """The times (seconds) at which the traced calls whose line matches the
    regular expression call were made."""
    with open(trace) as f:
        return [float(m.group(1)) for m in (re.match(r"(\d+\.\d+) " + call, line) for line in f) if m]


ACCESS = "faccessat,faccessat2"
# The traced calls that make the copy and that put it in place.
MAKES_COPY = r"openat\(.*O_(?:TMPFILE|EXCL)"
RENAMES = r"renameat2?\("
KILLED = 128 + signal.SIGKILL


class WriteBackRuns(ReliabilityTest):
    """Runs of one program file, bin/guide, that write back documents whose
    lines have the same lengths, so that the bytes a write-back leaves do
    not depend on which program file it read: each outcome is known
    exactly."""

    def setUp(self):
        super().setUp()
        self.home = self.sandbox.path("bin")
        self.program = self.sandbox.install("bin/guide")
        self.original = read(self.program)

    def loaded(self, name, lines, strace_options, trace="/dev/null"):
        """A run of the program under strace in a directory of its own with
        a document loaded, ready for Esc; and its process id."""
        cwd = self.sandbox.path(name)
        os.makedirs(cwd, exist_ok=True)
        write(os.path.join(cwd, "guide.TXT"), document_file(lines))
        runner = self.under_strace(self.program, name + ".sh", *strace_options, trace=trace)
        s = self.session(runner, cwd=cwd)
        s.wait_for_screen(page(read_shown(self.program), 1, STATPGDN), timeout=20)
        load(s, "guide", lines)
        return s, child_of(s.pid())

    def assert_whole(self, data, old, new, what):
        """data is the old or the new program, byte for byte; which one."""
        if data == old:
            return "old"
        if data == new:
            return "new"
        self.fail("%s: the program file is neither the old nor the new program" % what)

    def left_copies(self, new, what):
        """The copies a run left beside the program file, each checked to be
        the whole new program, then removed."""
        left = sorted(name for name in os.listdir(self.home) if name != "guide")
        for name in left:
            self.assertTrue(name.startswith(".guide."), "%s: %s left" % (what, name))
            self.assertTrue(read(os.path.join(self.home, name)) == new,
                            "%s: the copy %s is not the whole new program" % (what, name))
            os.unlink(os.path.join(self.home, name))
        return left


class WriteBackRaces(WriteBackRuns):
    def test_two_runs_writing_back_at_once_leave_one_whole_program(self):
        # Each run waits a random time before it checks the program file, and
        # holds its whole copy 100 to 200 ms before naming it: the reads and
        # copies of the two interleave in every order, and both copies are
        # made before either is renamed (the traces tell whether they were).
        # Rounds go on until each run has renamed last in a round where the
        # two overlapped.
        rng = random.Random(5)
        expected = {"alpha": written_back(self.original, GUIDE), "bravo": written_back(self.original, NOTES)}
        self.assertNotEqual(expected["alpha"], expected["bravo"])
        last = {"alpha": 0, "bravo": 0}
        overlapped = 0
        round_ = 0
        while round_ < 8 or not all(last.values()):
            if round_ == 30:
                break
            write(self.program, self.original, 0o755)
            runs, traces = [], {}
            for name, doc in (("alpha", GUIDE), ("bravo", NOTES)):
                traces[name] = self.sandbox.path(name + ".trace")
                runs.append(self.loaded(name, doc, strace_options(
                    delay(ACCESS, rng.randrange(0, 60000)),
                    delay("linkat", rng.randrange(100000, 200000)),
                    trace=("openat", "renameat", "renameat2")), trace=traces[name]))
            keys = [subprocess.Popen(s._tmux_argv("send-keys", "-t", "main", "Escape")) for s, _ in runs]
            for k in keys:
                k.wait(timeout=30)
            self.assertEqual([s.wait_exit(timeout=30) for s, _ in runs], [0, 0], "round %d" % round_)
            for s, _ in runs:
                s.close()
            data = read(self.program)
            winner = [name for name, want in expected.items() if data == want]
            self.assertEqual(len(winner), 1, "round %d: one of the two whole programs" % round_)
            self.assert_only_files(self.home, "guide")
            made, renamed = {}, {}
            for name, trace in traces.items():
                made[name] = traced_times(trace, MAKES_COPY)
                renamed[name] = traced_times(trace, RENAMES)
                self.assertEqual((len(made[name]), len(renamed[name])), (1, 1),
                                 "round %d: %s made one copy and renamed it" % (round_, name))
            if made["alpha"][0] < renamed["bravo"][0] and made["bravo"][0] < renamed["alpha"][0]:
                overlapped += 1
                last[winner[0]] += 1
            round_ += 1
        self.assertTrue(all(last.values()),
                        "in %d rounds, %d overlapped; the last rename there was alpha's %d times, "
                        "bravo's %d times" % (round_, overlapped, last["alpha"], last["bravo"]))
        for name, doc in (("alpha", GUIDE), ("bravo", NOTES)):
            write(self.program, expected[name], 0o755)
            self.assert_shows(self.program, doc)


class WriteBackKills(WriteBackRuns):
    """Runs killed (SIGKILL) while they write back: the program file is
    always the old or the new whole program, and it starts. A copy gets its
    name only once it is whole and synced, just before the rename, so
    anything a killed run leaves beside the program file is the whole new
    program too."""

    # The steps of the write-back in their order, each begun by the n-th
    # call of a kind in the run, and what a run killed on entering it
    # leaves: the old or the new program, and whether a named copy.
    STEPS = [
        ("the check that the program file may be written", ACCESS, 1, "old", False),
        ("the copy's owner", "fchown", 1, "old", False),
        ("the copy's mode", "fchmod", 1, "old", False),
        ("the copy's sync", "fsync", 1, "old", False),
        ("the copy's name", "linkat", 1, "old", False),
        ("the rename", "renameat,renameat2", 1, "old", True),
        ("the directory's sync", "fsync", 2, "new", False),
    ]

    def test_killed_on_entering_each_step_of_the_write_back(self):
        shown = read_shown(self.program)
        for what, calls, n, outcome, named in self.STEPS:
            with self.subTest(what):
                before = read(self.program)
                doc = NOTES if shown == GUIDE else GUIDE
                new = written_back(before, doc)
                s, _ = self.loaded("work", doc, strace_options("%s:signal=KILL:when=%d" % (calls, n)))
                s.send("Escape")
                self.assertEqual(s.wait_exit(timeout=30), KILLED, "killed on entering " + what)
                s.close()
                self.assertEqual(self.assert_whole(read(self.program), before, new, what), outcome)
                self.assertEqual(bool(self.left_copies(new, what)), named, "a named copy left")
                if outcome == "new":
                    shown = doc
                self.assert_shows(self.program, shown)

    def test_killed_at_random_moments_of_the_write_back(self):
        # The program file is made larger (zero bytes appended, which a
        # program file may carry) and each step of the write-back takes 20 ms
        # more, so that kills fall into its reading, writing and syncing and
        # between all of its steps; the rename takes 150 ms more, so that
        # about as many fall after it as before. A write-back left alone
        # first tells how long it lasts from the moment the progress text
        # shows, which is drawn just before the write-back begins; the kills
        # fall at random moments from then on. Rounds go on until kills have
        # left both the old and the new program; when one of the two is
        # still missing after a few rounds, the moments are drawn from the
        # part of the time where it must lie, as the rounds so far tell it,
        # whatever the speed of the machine.
        with open(self.program, "ab") as f:
            f.write(bytes(8 << 20))
        stretch = strace_options(delay(ACCESS + ",fchown,fchmod,fsync,linkat", 20000, "exit"),
                                 delay("renameat,renameat2", 150000, "exit"))

        def write_back(doc):
            s, pid = self.loaded("work", doc, stretch)
            s.send("Escape")
            s.wait_for(lambda lines: UPDATING in lines[24] or s.exited())
            return s, pid, time.monotonic()

        s, _, started = write_back(GUIDE)
        self.assertEqual(s.wait_exit(timeout=30), 0)
        # Seconds from the progress text: a kill this late found the run
        # ended; one this early left the new program, this late the old.
        ended = 1.5 * (time.monotonic() - started)
        s.close()
        first_new, last_old = ended, 0.0
        shown = GUIDE
        rng = random.Random(1988)
        killed = {"old": 0, "new": 0}
        round_ = 0
        while round_ < 8 or not all(killed.values()):
            if round_ == 40:
                break
            what = "round %d" % round_
            before = read(self.program)
            doc = NOTES if shown == GUIDE else GUIDE
            new = written_back(before, doc)
            if round_ >= 4 and not killed["new"]:
                at = rng.uniform(last_old, ended)
            elif round_ >= 4 and not killed["old"]:
                at = rng.uniform(0, first_new)
            else:
                at = rng.uniform(0, ended)
            s, pid, started = write_back(doc)
            time.sleep(max(0.0, started + at - time.monotonic()))
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            code = s.wait_exit(timeout=30)
            s.close()
            self.assertIn(code, (0, KILLED), what)
            outcome = self.assert_whole(read(self.program), before, new, what)
            self.left_copies(new, what)
            if code == KILLED:
                killed[outcome] += 1
                if outcome == "old":
                    last_old = max(last_old, at)
                else:
                    first_new = min(first_new, at)
            else:
                ended = max(min(ended, at), last_old)
            if outcome == "new":
                shown = doc
            self.assert_shows(self.program, shown)
            round_ += 1
        self.assertTrue(all(killed.values()),
                        "in %d rounds, killed runs left the old program %d times, the new one %d times"
                        % (round_, killed["old"], killed["new"]))


if __name__ == "__main__":
    unittest.main()
