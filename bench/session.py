"""One run of a program in a pseudo-terminal, driven key by key.

A Session starts a program on a fresh 80x25 pseudo-terminal, timestamps
every chunk of output it writes, feeds that output to a screen model, and
sends keys.  After each key it reads until the screen shows what the caller
expects and then until the program has gone quiet, so that every byte a key
caused is counted against that key.  The start is the moment just before
the program is spawned, which is its exec: the child has no copy of this
script to free first.
"""

import fcntl
import os
import select
import struct
import termios
import time

from vt import Screen

ROWS, COLS = 25, 80


class ScreenTimeout(Exception):
    """The expected screen did not appear in time."""

    def __init__(self, what, screen, ended):
        shown = [screen.row(r) for r in range(screen.rows) if screen.row(r)]
        first = ("; it shows: %s" % shown[0][:70]) if shown else "; the screen is blank"
        super().__init__("%s did not appear%s%s\n%s" % (
            what, " (the program ended)" if ended else "", first, screen.text()))


class Step:
    """What one key (or the start) cost: bytes, chunks and time to its screen."""

    def __init__(self, sent_at):
        self.sent_at = sent_at
        self.bytes = 0
        self.chunks = 0
        self.shown_at = None  # when the expected screen was complete
        self.data = b""

    @property
    def latency_ns(self):
        return None if self.shown_at is None else self.shown_at - self.sent_at


class Session:
    def __init__(self, argv, cwd, env, keep_data=False):
        self.screen = Screen(ROWS, COLS)
        self.keep_data = keep_data
        self.exit_status = None
        self.rusage = None
        self.exited_at = None
        master, slave = os.openpty()  # neither is inherited
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        # The child is spawned without a copy of this script (a vfork): with
        # a fork, the exec would first have to free that copy, about 2 ms
        # that are not the program's.  The child starts a new session and
        # opens the pseudo-terminal, which becomes its controlling terminal.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.start = Step(time.perf_counter_ns())
            pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        except OSError as e:
            os.close(master)
            raise RuntimeError("exec failed: %s" % e) from e
        finally:
            os.chdir(here)
            os.close(slave)
        self.pid, self.fd = pid, master
        # The program's CPU time counts from the spawn: the child's work
        # before its exec is a few system calls.
        self.cpu_before_exec = 0
        self.current = self.start
        self.eof = False
        self._unfed = []

    def _read(self, timeout):
        """Reads what is there within timeout seconds; False when nothing
        came.  A chunk is only timestamped and kept here: the screen model
        is fed later (_feed), so that a program that writes a frame in many
        pieces is not timed late by the model's own work between them."""
        if self.eof:
            return False
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            chunk = os.read(self.fd, 1 << 16)
        except OSError:  # EIO: the program has closed the terminal
            chunk = b""
        now = time.perf_counter_ns()
        if not chunk:
            self.eof = True
            return False
        step = self.current
        step.bytes += len(chunk)
        step.chunks += 1
        if self.keep_data:
            step.data += chunk
        self._unfed.append((now, chunk))
        self.last_output_at = now
        return True

    def _feed(self, shown=None):
        """Feeds the kept chunks to the screen model; gives the time of the
        chunk after which shown(screen) first held, if it did."""
        at = None
        for when, chunk in self._unfed:
            self.screen.feed(chunk)
            if at is None and shown is not None and shown(self.screen):
                at = when
        self._unfed.clear()
        return at

    def expect(self, what, shown, timeout=10.0, quiet=0.15):
        """Reads until shown(screen) holds, then until quiet seconds pass
        without output.  Records the moment the screen was complete: the
        arrival of the chunk after which the model first showed it."""
        step = self.current
        deadline = time.monotonic() + timeout
        at = None
        while at is None:
            left = deadline - time.monotonic()
            if left <= 0 or self.eof:
                at = self._feed(shown)
                if at is not None:
                    break
                raise ScreenTimeout(what, self.screen, self.eof)
            # While output streams in, only read; model it in a pause.
            if self._read(min(left, 0.001)):
                continue
            at = self._feed(shown)
        step.shown_at = at
        while self._read(quiet):
            pass
        self._feed()
        return step

    def drain(self, quiet=0.15):
        while self._read(quiet):
            pass
        self._feed()

    def send(self, key: bytes):
        self.current = Step(time.perf_counter_ns())
        os.write(self.fd, key)
        return self.current

    def wait_exit(self, timeout=10.0):
        """Reads until the program ends; gives its exit status.  The moment
        of the end comes from a process descriptor, not from polling."""
        deadline = time.monotonic() + timeout
        pidfd = os.pidfd_open(self.pid)
        try:
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    os.kill(self.pid, 9)
                    os.wait4(self.pid, 0)
                    raise RuntimeError("the program did not end")
                fds = [pidfd] if self.eof else [pidfd, self.fd]
                r, _, _ = select.select(fds, [], [], min(left, 0.5))
                if pidfd in r:
                    self.exited_at = time.perf_counter_ns()
                    break
                if self.fd in r:
                    self._read(0)
        finally:
            os.close(pidfd)
        _, status, usage = os.wait4(self.pid, 0)
        self.exit_status = os.waitstatus_to_exitcode(status)
        self.rusage = usage
        while self._read(0.01):
            pass
        self._feed()
        os.close(self.fd)
        return self.exit_status

    def kill(self):
        if self.exit_status is None:
            try:
                os.kill(self.pid, 9)
                os.wait4(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
            self.exit_status = -9
            try:
                os.close(self.fd)
            except OSError:
                pass

    def cpu_since_exec_ns(self):
        """CPU time the program has used since its exec."""
        return self.sched()[0] - self.cpu_before_exec

    def peak_rss_kib(self):
        """The program's peak resident set so far (VmHWM).  The rusage of
        the child would also count the forked copy of this script before
        the exec."""
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def sched(self):
        """(CPU ns, time slices, voluntary switches) of the running program."""
        with open("/proc/%d/schedstat" % self.pid) as f:
            cpu, _, slices = (int(v) for v in f.read().split())
        switches = 0
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    switches = int(line.split()[1])
        return cpu, slices, switches
