"""End-to-end tests of the program at its limits: a small stack, an
address-space limit that leaves too little memory, floods of keys and of a
terminal's reports, a storm of resizes, and a thousand dumps and loads in
one run that must leak nothing.

Under a limit the program runs, or ends with one line and exit code 1,
never an abort, and stores nothing. A flood never holds its writer up, an
Esc or Ctrl-C behind it acts at once, and a tone is shared by a burst of
keys; the open files and the memory after a thousand cycles are those after
two hundred.

Python standard library only.
"""

import fcntl
import os
import select
import shlex
import struct
import subprocess
import termios
import time
import unittest

import harness
from documents import GUIDE, NOTES
from harness import read, sanitized, write
from processes import cpu_ticks, memory_kb, open_descriptors
from program import DOC, STATDFLT, STATPGDN, document_file, first_page, load, page, stored


@unittest.skipIf(sanitized(), "a sanitizer's runtime needs far more stack and address space")
class SmallStack(harness.EndToEndTest):
    def test_the_viewer_and_load_run_with_a_64_kib_stack(self):
        program = self.sandbox.install("guide")
        write(self.sandbox.path("guide.TXT"), document_file(GUIDE))
        runner = self.script("small.sh", "ulimit -s 64 && exec %s" % shlex.quote(program))
        s = self.session(runner, cwd=self.sandbox.path())
        s.wait_for_screen(first_page(DOC))
        load(s, "guide", GUIDE)
        s.send("End", "Home")
        s.wait_for_screen(first_page(GUIDE))
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(stored(read(program)), GUIDE)

        write(self.sandbox.path("notes.txt"), "".join(l + "\n" for l in NOTES).encode())
        for limit in (64, 16):
            with self.subTest(limit=limit):
                done = subprocess.run(["sh", "-c", "ulimit -s %d && exec ./guide --load notes.txt" % limit],
                                      cwd=self.sandbox.path(), capture_output=True, timeout=harness.scaled(30))
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(stored(read(program)), NOTES)

    def test_a_stack_that_cannot_be_had_is_one_line(self):
        # Under an address-space limit that leaves no room for the stack the
        # program would map for itself: the smallest limit at which the
        # program runs on the system's stack, which with a 64 KiB stack is
        # too small for the stack of its own.
        program = self.sandbox.install("guide")

        def version(stack, space):
            return subprocess.run(["sh", "-c", "ulimit -s %d && ulimit -v %d && exec %s --version"
                                   % (stack, space, shlex.quote(program))], capture_output=True,
                                  timeout=harness.scaled(30))

        space = os.path.getsize(program) // 1024
        while version(8192, space).returncode != 0:
            space += 64
            self.assertLess(space, 64 << 10, "the program never ran")
        done = version(64, space)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        self.assertRegex(done.stderr.decode(), r"\Aguide: the stack limit of 64 KiB is too small, and no stack of "
                         r"1024 KiB could be made instead: Cannot allocate memory\n\Z")


@unittest.skipIf(sanitized(), "a sanitizer's runtime needs far more address space than the program")
class OutOfMemory(harness.EndToEndTest):
    """Under an address-space limit: a text or program file too large to be
    a document is refused by its size before it is read, and memory that
    cannot be had ends the run with one line and exit code 1, never an
    abort, with nothing stored."""

    def limited(self, space, *args):
        return subprocess.run(["sh", "-c", "ulimit -v %d && exec \"$@\"" % space, "sh", *args],
                              cwd=self.sandbox.path(), capture_output=True, timeout=harness.scaled(30))

    def test_loads_too_large_for_a_document_and_a_viewer_without_memory(self):
        program = self.sandbox.install("guide")
        before = read(program)
        with open(self.sandbox.path("big"), "wb") as f:
            f.truncate(10 << 30)
        done = self.limited(65536, program, "--load", "big")
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "guide: big: more than 1 MiB, far more than a document of 277 lines of 79 "
                          "characters\n"))
        # A program file of a size that may hold a document, yet more than
        # the limit leaves room for: one line, and nothing stored.
        write(self.sandbox.path("padded"), before + bytes(62 << 20))
        done = self.limited(65536, program, "--load", "padded")
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "guide: out of memory: no more could be had under the limit of 65536 KiB\n"))
        self.assertEqual(read(program), before)

        # The smallest limit, in steps of 256 KiB, at which the program
        # runs at all leaves the viewer too little memory.
        space = os.path.getsize(program) // 1024
        while self.limited(space, program, "--version").returncode != 0:
            space += 256
            self.assertLess(space, 64 << 10, "the program never ran")
        runner = self.script("limited.sh", "ulimit -v %d && exec %s" % (space, shlex.quote(program)))
        s = self.session(runner, cwd=self.sandbox.path())
        code = s.wait_exit()
        lines = [l.rstrip() for l in s.after_exit_screen()]
        self.assertEqual(code, 1)
        self.assertEqual(lines[1:3], ["guide: out of memory: no more could be had under the limit of %d KiB"
                                      % space, ""])
        self.assertEqual(read(program), before)


# The harness's terminal for a flood: the program on a pseudo-terminal of
# the test's own, whose master side the test writes the keys into and reads
# everything the program sends from, with no terminal program in between.
class PtyRun:
    def __init__(self, test, program):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in harness.BASE_ENV}
        env.update({k: v for k, v in harness.BASE_ENV.items() if v is not None})
        self.proc = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave,
                                     cwd=test.sandbox.path(), env=env, start_new_session=True)
        os.close(slave)
        test.addCleanup(self.close)
        os.set_blocking(self.master, False)
        self.shown = bytearray()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)

    def read_shown(self):
        try:
            while True:
                self.shown += os.read(self.master, 65536)
        except (BlockingIOError, OSError):
            pass

    def wait_shown(self, text, timeout):
        deadline = time.monotonic() + harness.scaled(timeout)
        while text not in self.shown:
            if time.monotonic() > deadline:
                raise AssertionError("the program never showed %r" % text)
            select.select([self.master], [], [], 0.01)
            self.read_shown()

    def flood(self, data, rate, seconds, until=None):
        """Writes data over and over at rate bytes a second for seconds (or
        until until() is true), reading all the program shows meanwhile.
        Gives the bytes written and the longest time that the program held
        the writing up, in seconds: the time the writer was more than 64 KiB
        behind its schedule."""
        start = time.monotonic()
        written = 0
        behind_since = None
        longest = 0.0
        while True:
            now = time.monotonic()
            if now - start > seconds or (until is not None and until()):
                break
            due = int((now - start) * rate)
            writable = [self.master] if written < due else []
            readable, writable, _ = select.select([self.master], writable, [], 0.002)
            if readable:
                self.read_shown()
            if writable:
                at = written % len(data)
                try:
                    written += os.write(self.master, data[at:at + min(due - written, 16384)])
                except BlockingIOError:
                    pass
            if due - written > 65536:
                behind_since = behind_since or now
                longest = max(longest, now - behind_since)
            else:
                behind_since = None
        return written, longest


class Tones(harness.EndToEndTest):
    def test_a_burst_of_unknown_keys_shares_one_tone_and_esc_behind_it_acts(self):
        # 200 unknown keys pasted, then Esc: one tone of 100 ms for all of
        # them, and Esc ends the run within about a tone's time (a tone for
        # each key took 20 s).
        program = self.sandbox.install("lisero")
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        s.start_output_log()
        start = time.monotonic()
        s.send_text("x" * 200)
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        took = time.monotonic() - start
        print("\n  200 keys and Esc in %.2f s" % took)
        self.assertEqual(s.output_log().count(b"\x07"), 1, "one tone for the burst")
        self.assertLess(took, harness.scaled(5), "Esc behind the burst acts at once")

    def test_keys_typed_apart_each_get_their_tone(self):
        program = self.sandbox.install("lisero")
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        s.start_output_log()
        cpu = cpu_ticks(s.pid())
        for n in range(1, 4):
            s.send_text("x")
            s._poll(lambda: s.output_log().count(b"\x07") >= n, harness.scaled(10), "tone %d" % n)
            # Typed after the tone has ended.
            time.sleep(0.2)
        s.send("PgDn")
        s.wait_for_screen(page(DOC, 24, STATDFLT))
        self.assertEqual(s.output_log().count(b"\x07"), 3, "one tone for each key")
        self.assertLessEqual(cpu_ticks(s.pid()) - cpu, 10, "asleep in the kernel through the tones")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)


class Flood(harness.EndToEndTest):
    RATE = 1 << 20  # bytes a second

    def test_ctrl_c_ends_the_run_during_a_flood_of_mouse_reports(self):
        # A terminal left in mouse mode sends reports at 1 MiB/s: each is an
        # unknown key and a tone of 100 ms, so the program takes ten a second
        # and keeps a few thousand. It reads on all the same, so that the
        # writer is never held up, and a Ctrl-C behind three seconds of
        # reports ends the run at once.
        program = self.sandbox.install("lisero")
        run = PtyRun(self, program)
        run.wait_shown(b"Top Of File", 10)
        reports = b"\x1b[M ;@\x1b[<0;27;32M" * 1000
        written, held_up = run.flood(reports, self.RATE, 3)
        print("\n  %d KiB written in 3 s, held up for at most %.2f s" % (written >> 10, held_up))
        # Far more than every store on the way holds: the program's (256 KiB
        # of bytes and 4096 keys, a report each) and the kernel's.
        stores = 256 * 1024 + 4096 * 16 + 64 * 1024
        self.assertGreater(written, 4 * stores, "the flood filled every store")
        self.assertLess(held_up, harness.scaled(0.5), "the writer was held up")
        os.write(run.master, b"\x03")
        sent = time.monotonic()
        run.flood(reports, self.RATE, harness.scaled(5), until=lambda: run.proc.poll() is not None)
        took = time.monotonic() - sent
        print("  the run ended %.0f ms after the Ctrl-C" % (took * 1000))
        self.assertEqual(run.proc.poll(), 0)
        self.assertLess(took, harness.scaled(0.3))


class Storms(harness.EndToEndTest):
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


class NothingLeaks(harness.EndToEndTest):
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
                measured[batch * 100] = (open_descriptors(pid), memory_kb(pid, "VmRSS"))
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


if __name__ == "__main__":
    unittest.main()
