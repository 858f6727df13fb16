"""End-to-end tests of the program against a hostile neighbourhood: another
user on the machine, a shared directory, files that are not what they seem,
and a terminal left in odd modes by an earlier program.

Each test sets up what an attacker could, on copies of the built program in
a temporary directory, and checks that nothing is lost and nobody gets in:
the write-back stays in the directory the run started in, and so on. Races
are run for enough rounds that their window is hit, and each test counts the
rounds in which it was.

Python standard library only.
"""

import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

import harness
from harness import read, write
from program import DOC, NOT_FOUND, PROMPT, STATDFLT, STATPGDN, STATPGUP, UNABLE, Record, document_file, load, page

GUIDE = ["Harbour guide"] + ["Guide line %03d" % i for i in range(1, 41)]


def first_page(lines):
    return page(lines, 1, STATPGDN)


def running(pid):
    """The process runs (it is neither gone nor a zombie)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state not in ("Z", "X")


def seconds_to_end(pid, limit):
    """How long the process takes to end from now, polled every 2 ms; None
    when it still runs after limit seconds."""
    start = time.monotonic()
    while running(pid):
        if time.monotonic() - start > limit:
            return None
        time.sleep(0.002)
    return time.monotonic() - start


def cpu_and_wakeups(pid):
    """The CPU time (clock ticks) of a process and how often it went to sleep
    of its own accord."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    with open("/proc/%d/status" % pid) as f:
        switches = [int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches")]
    return int(fields[11]) + int(fields[12]), switches[0]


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


LOADING = " \u00bb\u00bb\u2550\u2550\u00bb Loading Text From: lisero.TXT"


class Load(harness.EndToEndTest):
    """F9 on files that would never end, or never give a byte."""

    def setUp(self):
        super().setUp()
        self.program = self.sandbox.install("lisero")
        self.text = self.sandbox.path("lisero.TXT")

    def start_load(self):
        s = self.session(self.program)
        s.wait_for_screen(first_page(DOC))
        s.send("F1")
        s.wait_for(PROMPT)
        s.send("F9")
        return s

    def test_what_is_no_regular_file_is_not_found(self):
        def fifo_with_an_idle_writer():
            os.mkfifo(self.text)
            fd = os.open(self.text, os.O_RDWR)
            self.addCleanup(os.close, fd)

        cases = {
            "a FIFO whose writer stays idle": fifo_with_an_idle_writer,
            "a link to /dev/zero": lambda: os.symlink("/dev/zero", self.text),
        }
        for what, make in cases.items():
            with self.subTest(what):
                make()
                s = self.start_load()
                s.wait_for(NOT_FOUND)
                s.send("Enter")
                s.wait_for_screen(first_page(DOC))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                s.close()
                os.unlink(self.text)

    def test_a_file_that_keeps_growing_loads_what_it_held_at_the_open(self):
        # One line that never ends, of 200 MB (a hole of NUL bytes behind the
        # title, which takes no room on the disk), and growing faster than
        # anything can read it from the moment the program has opened it:
        # the load takes what was there at the open.
        write(self.text, b"Growing title " + b"x" * 100)
        os.truncate(self.text, 200 << 20)
        stop = threading.Event()

        def grow():
            while not stop.wait(0.001):
                os.truncate(self.text, os.path.getsize(self.text) + (64 << 20))

        s = self.start_load()
        fds = "/proc/%d/fd" % s.pid()

        def has_it_open():
            for fd in os.listdir(fds):
                try:
                    if os.readlink(os.path.join(fds, fd)) == self.text:
                        return True
                except OSError:
                    pass
            return False

        s._poll(has_it_open, 10, "the program to open the file")
        writer = threading.Thread(target=grow)
        writer.start()
        self.addCleanup(writer.join)
        self.addCleanup(stop.set)
        title = "Growing title " + "x" * 65
        # A document of one line fills one page: its first is its last.
        s.wait_for(lambda lines: lines[0].rstrip() == title and lines[24].startswith(STATPGUP), timeout=30)
        stop.set()
        self.assertGreater(os.path.getsize(self.text), 200 << 20, "the file grew during the load")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(Record(read(self.program)).line(0), title)

    def test_ctrl_c_typed_during_a_long_load_ends_the_run(self):
        # Ctrl-C from the keyboard during the load of 4 GB: the user's screen
        # back at once, as at a key read, and nothing stored.
        with open(self.text, "wb") as f:
            f.truncate(4 << 30)
        before = read(self.program)
        s = self.start_load()
        s.wait_for(LOADING)
        pid = s.pid()
        time.sleep(0.2)
        self.assertTrue(running(pid), "the load still runs")
        s.send("C-c")
        took = seconds_to_end(pid, harness.scaled(10))
        self.assertIsNotNone(took, "the load went on")
        print("\n  the run ended %.0f ms after the Ctrl-C" % (took * 1000))
        self.assertLess(took, harness.scaled(0.3))
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.after_exit_screen()[0].rstrip(), harness.SHELL_PROMPT, "the screen given back")
        self.assertEqual(read(self.program), before, "nothing stored")

    def test_a_signal_during_a_long_load_ends_the_run(self):
        # A file of 4 GB of NUL bytes, one line without an end: its reading
        # lasts far longer than any of these runs.
        with open(self.text, "wb") as f:
            f.truncate(4 << 30)
        before = read(self.program)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                s = self.start_load()
                s.wait_for(LOADING)
                s.kill(sig)
                self.assertEqual(s.wait_exit(), 255)
                self.assertIn("^C", s.after_exit_screen()[1])
                s.close()
        self.assertEqual(read(self.program), before, "nothing stored")


class Keys(harness.EndToEndTest):
    def test_alt_keys_and_mouse_reports_are_no_keys(self):
        # Alt-x (Esc and x in one write) must not end the run and store the
        # loaded text; a mouse click of a terminal left in X10 mouse mode
        # (coordinates ";" and "@", the codes of F1 and F6) must not dump.
        program = self.sandbox.install("lisero")
        text = self.sandbox.path("lisero.TXT")
        write(text, document_file(GUIDE))
        before = read(program)
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        load(s, "lisero", GUIDE)
        s.send("M-x")
        for _ in range(2):
            s.send_text("\x1b[M ;@\x1b[M#;@")
            s.send_text("\x1b[<0;27;32M\x1b[<0;27;32m")
        s.send("PgDn")
        s.wait_for_screen(page(GUIDE, 24, STATDFLT))
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["lisero", "lisero.TXT"], "no dump")
        self.assertEqual(read(text), document_file(GUIDE))
        self.assertEqual(read(program), before, "nothing stored yet")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(Record(read(program)).document(), GUIDE)


    def test_control_strings_are_no_keys(self):
        # A terminal's reports (a title, a colour, the clipboard) are
        # control strings; their bytes ";", "C" and "@" would be F1, F9 and
        # F6, and the Esc of their end would end the run.
        program = self.sandbox.install("lisero")
        text = self.sandbox.path("lisero.TXT")
        write(text, document_file(GUIDE))
        before = read(program)
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        for string in ["\x1b]0;C\x07", "\x1b]11;@C\x1b\\", "\x1bP;C\x1b\\", "\x1b_;C\x07",
                       "\x1b^;@\x1b\\", "\x1bX;C\x07"]:
            s.send_text(string)
        # One split over more than the Esc delay is still one key.
        s.send_text("\x1b]0")
        time.sleep(0.1)
        s.send_text(";C\x07")
        # One left open is cut off after a second: the key typed later is
        # a key again.
        s.send_text("\x1b]0;")
        time.sleep(1.3)
        s.send_text("Q")
        s.wait_for_screen(page(DOC, 24, STATDFLT))
        self.assertEqual(sorted(os.listdir(self.sandbox.path())), ["lisero", "lisero.TXT"], "no dump")
        s.send("Escape")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(program), before, "nothing loaded, nothing stored")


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
        cpu, _ = cpu_and_wakeups(s.pid())
        for n in range(1, 4):
            s.send_text("x")
            s._poll(lambda: s.output_log().count(b"\x07") >= n, harness.scaled(10), "tone %d" % n)
            # Typed after the tone has ended.
            time.sleep(0.2)
        s.send("PgDn")
        s.wait_for_screen(page(DOC, 24, STATDFLT))
        self.assertEqual(s.output_log().count(b"\x07"), 3, "one tone for each key")
        self.assertLessEqual(cpu_and_wakeups(s.pid())[0] - cpu, 10, "asleep in the kernel through the tones")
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


class TerminalDescription(harness.EndToEndTest):
    """TERMINFO is the user's to set: a compiled description whose cursor
    move or colours take a string parameter (%s) or its length (%l) would
    make the terminal library read a number as a pointer."""

    HOSTILE = {
        "cup": r"\E[%i%p1%s;%p2%dH",
        "setaf": r"\E[3%p1%sm",
        "setab": r"\E[4%p1%l%dm",
    }

    def compile_description(self, name, changes):
        source = subprocess.run(["infocmp", "-x", "xterm-256color"], check=True, capture_output=True,
                                text=True).stdout
        lines = source.split("\n")
        lines[1] = name + ","
        for cap, value in changes.items():
            # Each capability of infocmp's output is "NAME=VALUE," after a
            # tab or a space.
            pattern = re.compile(r"(?<=[\t ])" + cap + r"=(?:[^,\\]|\\.)*,")
            changed = [pattern.subn(cap + "=" + value.replace("\\", "\\\\") + ",", line) for line in lines]
            self.assertEqual(sum(n for _, n in changed), 1, cap)
            lines = [line for line, _ in changed]
        path = self.sandbox.path(name + ".src")
        write(path, "\n".join(lines).encode())
        subprocess.run(["tic", "-x", "-o", self.sandbox.path("terminfo"), path], check=True,
                       capture_output=True)

    def test_a_string_parameter_gets_the_built_in_form(self):
        program = self.sandbox.install("lisero")
        cases = {"hostile-" + cap: {cap: value} for cap, value in self.HOSTILE.items()}
        cases["hostile-all"] = self.HOSTILE
        for name, changes in cases.items():
            self.compile_description(name, changes)
        for name in cases:
            with self.subTest(name):
                s = self.session(program, env={"TERMINFO": self.sandbox.path("terminfo"), "TERM": name})
                s.wait_for_screen(first_page(DOC))
                # The bar in bright cyan on blue, the body in bright white on
                # black: the built-in colours where the description's failed.
                attrs = s.screen_attrs().split("\n")
                self.assertTrue(attrs[0].startswith("\x1b[96m\x1b[44m" + DOC[0][:10]), attrs[0][:40])
                self.assertTrue(attrs[1].startswith("\x1b[97m\x1b[40m"), attrs[1][:40])
                s.send("PgDn")
                s.wait_for_screen(page(DOC, 24, STATDFLT))
                s.send("Escape")
                self.assertEqual(s.wait_exit(), 0)
                s.close()


REFUSED = "lisero: refusing to run set-user-ID or set-group-ID, with its owner's rights"


class SetId(harness.EndToEndTest):
    """A copy with the set-user-ID or set-group-ID bit of its owner (root),
    run by another user, would read and create files with the owner's
    rights: it must not start."""

    @unittest.skipUnless(os.geteuid() == 0, "needs a copy owned by another user than the one who runs it")
    def test_a_set_id_copy_run_by_another_user_refuses_to_start(self):
        for mode in (0o4755, 0o2755):
            with self.subTest(oct(mode)):
                program = self.sandbox.install("guide-%o" % mode)
                os.chmod(program, mode)
                s = self.session(program, user="nobody")
                self.assertEqual(s.wait_exit(), 1)
                lines = [l.rstrip() for l in s.after_exit_screen()]
                self.assertEqual(lines[:3], [harness.SHELL_PROMPT, REFUSED, ""],
                                 "one line, and no viewer")
                r = harness.run_as("nobody", [program], capture_output=True, stdin=subprocess.DEVNULL)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", REFUSED.encode() + b"\n"))


    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setcap"), "needs the superuser and setcap")
    def test_a_copy_with_file_capabilities_refuses_to_start_and_says_so(self):
        program = self.sandbox.install("guide-cap")
        subprocess.run(["setcap", "cap_dac_read_search+ep", program], check=True)
        r = harness.run_as("nobody", [program], capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"lisero: refusing to run with file capabilities, with rights that are not "
                          b"the user's own\n"))


class WriteBack(harness.EndToEndTest):
    def test_stays_in_the_directory_the_run_started_in(self):
        # During the run the program's directory is moved away and a link to
        # another directory, with a program of the same name, put in its
        # place: Esc must not replace that other program.
        program = self.sandbox.install("a/guide")
        write(self.sandbox.path("a/guide.TXT"), document_file(GUIDE))
        s = self.session(program)
        s.wait_for_screen(first_page(DOC))
        load(s, "guide", GUIDE)

        os.rename(self.sandbox.path("a"), self.sandbox.path("moved"))
        other = self.sandbox.install("b/guide")
        before = read(other)
        os.symlink("b", self.sandbox.path("a"))
        s.send("Escape")

        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(read(other), before, "the other program keeps its text")
        self.assertEqual(sorted(os.listdir(self.sandbox.path("b"))), ["guide"])
        self.assertEqual(Record(read(self.sandbox.path("moved/guide"))).document(), GUIDE,
                         "the started program holds the loaded document")


if __name__ == "__main__":
    unittest.main()
