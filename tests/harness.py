"""End-to-end harness: the built program in a real terminal.

Each Session starts a tmux server of its own (a private socket, no
configuration, no status line) with one pane of the asked size, and runs the
program in it through a small shell script, so that the pane stays after the
program ends and shows what the user's shell would show. The script records
the program's process id and exit code in files beside it, and, once the
program is gone, the line modes of the terminal (stty -a) and an invisible
mark (the pane title), so that a test knows when tmux has taken in every byte
the program wrote.

Tests run on copies of the program in fresh temporary directories (Sandbox),
never on the build output; EndToEndTest gives each test one and starts its
sessions there. Everything waits by polling (20 ms) with a
generous deadline; nothing sleeps a fixed time. LISERO_E2E_TIMEOUT_SCALE
stretches every deadline (for sanitizer builds on a slow machine).

Python standard library only.
"""

import difflib
import functools
import os
import pwd
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import uuid

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = os.environ.get("LISERO_BINARY", os.path.join(REPO, "build", "lisero"))
# The command that runs a program built for another machine (a cross build:
# qemu-user for an aarch64 program), or nothing for a program of this one.
# Every start of the program under test goes through program_command, so
# that no test needs the kernel to run a foreign program by itself
# (binfmt_misc), which a machine may not have set up.
EMULATOR = shlex.split(os.environ.get("LISERO_EMULATOR", ""))
# The program under test is a Windows program (lisero.exe), which runs
# under wine: the Windows build's emulator (scripts/wine-run.sh) in the
# session that its tests set up (scripts/wine-session.sh), a wine server
# and wine's desktop that stay up for the whole run.
WINDOWS = BINARY.endswith(".exe")
TIMEOUT_SCALE = float(os.environ.get("LISERO_E2E_TIMEOUT_SCALE", "1") or "1")
POLL_SECONDS = 0.02
# What the pane shows before the program starts, standing in for the user's
# shell screen that the program must give back.
SHELL_PROMPT = "user@host:~$ lisero"

# The environment every session starts with; a Session's env adds to it
# (a value of None removes a variable).
BASE_ENV = {
    "LANG": "C.UTF-8",
    "TERM": "xterm-256color",
    "LC_ALL": None,
    "LC_CTYPE": None,
    "NO_COLOR": None,
    "ESCDELAY": None,
    "LINES": None,
    "COLUMNS": None,
}

# The keys that wine's console knows in one form only, which is not the one
# tmux sends for them: sent as those bytes instead.
_WINE_KEY_BYTES = {"Home": b"\x1b[H", "End": b"\x1b[F"}

# Names that send-keys takes as keys rather than as text.
_KEY_NAME = re.compile(
    r"(?:[CMS]-)+\S+|F[0-9]{1,2}|Up|Down|Left|Right|Home|End|PgUp|PgDn|PageUp|PageDown|"
    r"PPage|NPage|IC|DC|Insert|Delete|BSpace|BTab|Enter|Escape|Space|Tab|KP\w+"
)


def without_leak_check():
    """ASAN_OPTIONS for a program whose terminal is taken away under it.

    A sanitizer build checks for leaks at exit by stopping the process under
    ptrace. When the terminal hangs up, the kernel can send the program's
    orphaned process group a SIGCONT just then, which cancels that stop and
    leaves the check waiting for ever. The check is left out for such runs;
    every other run keeps it."""
    current = os.environ.get("ASAN_OPTIONS", "")
    return (current + ":" if current else "") + "detect_leaks=0"


def stty_flags(text):
    """The settings in the output of stty -a, as a set of words."""
    return set(re.split(r"[\s;]+", text))


def steady_allocator():
    """ASAN_OPTIONS for a run whose resident memory is measured.

    A sanitizer build keeps freed memory in quarantine instead of reusing it,
    and records the stack of every allocation; both grow with the length of
    the run whatever the program does. Without them the sanitizer build's
    memory is the program's own, as in the optimised build."""
    current = os.environ.get("ASAN_OPTIONS", "")
    return (current + ":" if current else "") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:malloc_context_size=0"


def scaled(seconds):
    return seconds * TIMEOUT_SCALE


def document_lines():
    """The default document as the screen shows it: the title first."""
    with open(os.path.join(REPO, "record", "default_document.txt"), encoding="utf-8") as f:
        return f.read().splitlines()


def program_command(program, *args):
    """The argv that starts program (a copy of the program under test) with
    args, through the emulator where there is one; a script (a test's
    wrapper) starts as it is."""
    if EMULATOR and _is_program(program):
        return [*EMULATOR, program, *args]
    return [program, *args]


def _is_program(path):
    """Whether path is a program file (ELF, or Windows' MZ) rather than a
    script."""
    try:
        with open(path, "rb") as f:
            head = f.read(4)
    except OSError:
        return False
    return head == b"\x7fELF" or head[:2] == b"MZ"


def unprivileged_ids(user):
    """(uid, gid) to run as user, or None when the tests do not run as root
    and so are unprivileged already."""
    if os.geteuid() != 0:
        return None
    entry = pwd.getpwnam(user)
    return entry.pw_uid, entry.pw_gid


def drop_prefix(user):
    """The command prefix that runs a program as user (empty if not root)."""
    if user is None:
        return []
    ids = unprivileged_ids(user)
    if ids is None:
        return []
    return ["setpriv", "--reuid=%d" % ids[0], "--regid=%d" % ids[1], "--clear-groups", "--"]


def run_as(user, argv, **kw):
    """Runs argv (no terminal) as the unprivileged user, like
    subprocess.run. When the tests do not run as root the child runs as the
    current user, who is unprivileged already."""
    kw.setdefault("timeout", scaled(60))
    return subprocess.run(drop_prefix(user) + list(argv), **kw)


def read(path):
    """The bytes of a file, or None when it is not there."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(path, data, mode=0o644):
    """Writes a file and gives it mode, so that an unprivileged run may read
    it whatever the tests' umask."""
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


@functools.cache
def can_mount():
    """Whether this machine lets the tests mount a tmpfs. Asked once, and
    only by the tests that would mount one."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    probe = tempfile.mkdtemp(prefix="lisero-mount-probe-")
    try:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", probe],
                          capture_output=True).returncode != 0:
            return False
        subprocess.run(["umount", probe], capture_output=True)
        return True
    finally:
        os.rmdir(probe)


class Sandbox:
    """A fresh temporary directory, removed at exit."""

    def __init__(self):
        self.root = None

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="lisero-e2e-")
        os.chmod(self.root, 0o755)
        return self

    def __exit__(self, *exc):
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    def path(self, rel=""):
        return os.path.join(self.root, rel) if rel else self.root

    def install(self, name="lisero"):
        """Copies the built program into the sandbox (mode 0755). A Windows
        program's copy is NAME.exe, as Windows names programs."""
        if WINDOWS and not name.endswith(".exe"):
            name += ".exe"
        target = self.path(name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(BINARY, target)
        os.chmod(target, 0o755)
        return target

    def give_to(self, user, rel=""):
        """Makes the sandbox (or a part of it) belong to user, so that a
        program run as user may write there. Does nothing when not root."""
        ids = unprivileged_ids(user)
        if ids is None:
            return
        top = self.path(rel)
        os.chown(top, *ids)
        for dirpath, dirnames, filenames in os.walk(top):
            for name in dirnames + filenames:
                os.chown(os.path.join(dirpath, name), *ids, follow_symlinks=False)


class SessionError(AssertionError):
    pass


class Session:
    """The program running in a tmux pane of its own.

    screen() gives the pane as `height` strings of exactly `width`
    characters (blank cells as spaces), so a column can be indexed:
    screen()[24][79] is the cell at column 80 of row 25.
    """

    def __init__(self, program_path, cwd, width=80, height=25, env=None, user=None, args=(),
                 log_output=False):
        self.program_path = program_path
        self.cwd = cwd
        self.width = width
        self.height = height
        self.env = dict(BASE_ENV)
        self.env.update(env or {})
        self.user = user
        self.args = list(args)
        self.socket = "lisero-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:12])
        self.control = None
        self._exit_code = None
        self._log = None
        self._log_from_start = log_output
        self._started = False

    # -- life cycle ---------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        self.control = tempfile.mkdtemp(prefix="lisero-tmux-")
        fifo = self._control("go")
        os.mkfifo(fifo)
        script = self._control("run.sh")
        with open(script, "w") as f:
            f.write(self._script())
        # The pane's shell waits on the fifo until the pane has its final
        # size, so the program never starts in a window still being set up.
        self._tmux(
            "new-session", "-d", "-s", "main", "-x", str(self.width), "-y", str(self.height),
            "sh " + shlex.quote(script))
        self._started = True
        self._tmux("set-option", "-g", "status", "off")
        self._tmux("set-option", "-g", "history-limit", "0")
        self.resize(self.width, self.height)
        if self._log_from_start:
            self.start_output_log()
        self._release(fifo)
        return self

    def _release(self, fifo):
        # Opening the fifo without blocking fails until the pane's shell has
        # it open for reading.
        fd = None
        def opened():
            nonlocal fd
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return False
            return True
        self._poll(opened, 10, "the pane's shell to start")
        os.write(fd, b"go\n")
        os.close(fd)

    def close(self):
        if self._started:
            try:
                if self._exit_code is None and os.path.exists(self._control("pid")):
                    try:
                        os.kill(self.pid(), signal.SIGKILL)
                    except (ProcessLookupError, SessionError):
                        pass
            finally:
                subprocess.run(self._tmux_argv("kill-server"), capture_output=True, timeout=30)
                self._started = False
        if self.control:
            shutil.rmtree(self.control, ignore_errors=True)
            self.control = None

    # -- input --------------------------------------------------------------

    def send(self, *keys):
        """Sends tmux key names ("PgDn", "F1", "Escape", "C-c") as keys and
        anything else as literal text."""
        for key in keys:
            if _KEY_NAME.fullmatch(key):
                self.send_keys(key)
            else:
                self.send_text(key)

    def send_keys(self, *names):
        if WINDOWS and any(name in _WINE_KEY_BYTES for name in names):
            for name in names:
                if name in _WINE_KEY_BYTES:
                    self._send_bytes(_WINE_KEY_BYTES[name])
                else:
                    self._tmux("send-keys", "-t", "main", name)
        elif names:
            self._tmux("send-keys", "-t", "main", *names)

    def send_text(self, text):
        # As hexadecimal bytes: tmux would take an argument ending in ";" for
        # a command separator. 500 bytes per command stay well inside its
        # message size.
        self._send_bytes(text.encode("utf-8"))

    def _send_bytes(self, data):
        for i in range(0, len(data), 500):
            self._tmux("send-keys", "-t", "main", "-H", *("%02x" % b for b in data[i:i + 500]))

    # -- output -------------------------------------------------------------

    def screen(self):
        out = self._tmux("capture-pane", "-p", "-t", "main")
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        lines = (lines + [""] * self.height)[: self.height]
        return [line.ljust(self.width) for line in lines]

    def screen_text(self):
        return "\n".join(line.rstrip() for line in self.screen())

    def screen_attrs(self):
        """The pane with its attributes as escape sequences (capture-pane -e)."""
        return self._tmux("capture-pane", "-p", "-e", "-t", "main")

    def cursor(self):
        """(column, row, visible), 1-based."""
        x, y, flag = self._tmux(
            "display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(x) + 1, int(y) + 1, flag == "1"

    def wait_for(self, expected, timeout=10):
        """Waits until the screen contains the text expected, or until
        expected(screen lines) is true; returns the screen."""
        if callable(expected):
            test = expected
        else:
            test = lambda lines: expected in "\n".join(lines)
        deadline = time.monotonic() + scaled(timeout)
        lines = []
        while True:
            lines = self.screen()
            if test(lines):
                return lines
            if time.monotonic() > deadline:
                raise SessionError(
                    "timed out waiting for %r; the screen:\n%s" % (expected, "\n".join(lines)))
            time.sleep(POLL_SECONDS)

    def wait_for_screen(self, expected, timeout=10):
        """Waits until the screen is exactly the given lines (each compared
        without trailing blanks; missing lines at the bottom are blank); on
        timeout the error shows the difference."""
        want = [line.rstrip() for line in expected]
        want += [""] * (self.height - len(want))
        try:
            return self.wait_for(lambda lines: [l.rstrip() for l in lines] == want, timeout)
        except SessionError:
            got = [line.rstrip() for line in self.screen()]
            diff = "\n".join(difflib.unified_diff(want, got, "expected", "screen", lineterm=""))
            raise SessionError("the screen did not become the expected one:\n" + diff) from None

    # -- the program --------------------------------------------------------

    def pid(self, timeout=10):
        text = self._wait_file("pid", timeout)
        return int(text)

    def kill(self, sig):
        os.kill(self.pid(), sig)

    def exited(self):
        return os.path.exists(self._control("exit"))

    def wait_exit(self, timeout=10):
        """The program's exit code, once it has ended and tmux has shown all
        it wrote."""
        if self._exit_code is None:
            code = int(self._wait_file("exit", timeout))
            mark = "lisero-exited-%d" % code
            self._poll(lambda: self._tmux(
                "display-message", "-p", "-t", "main", "#{pane_title}").strip() == mark,
                timeout, "the pane to take in the program's last output")
            self._exit_code = code
        return self._exit_code

    def after_exit_screen(self, timeout=10):
        """What the pane shows once the program has ended: the shell's
        screen."""
        self.wait_exit(timeout)
        return self.screen()

    def stty_after_exit(self, timeout=10):
        """stty -a of the terminal right after the program ended."""
        self.wait_exit(timeout)
        with open(self._control("stty")) as f:
            return f.read()

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self._poll(lambda: self._tmux(
            "display-message", "-p", "-t", "main", "#{pane_width}x#{pane_height}").strip()
            == "%dx%d" % (width, height), 10, "the pane to be %dx%d" % (width, height))
        self.width, self.height = width, height

    # -- the bytes the program sends ----------------------------------------

    def start_output_log(self):
        """From now on, every byte the program writes to the terminal is also
        appended to a file (tmux pipe-pane). Session(log_output=True) starts
        the log before the program starts."""
        self._log = self._control("output.log")
        open(self._log, "wb").close()
        self._tmux("pipe-pane", "-o", "-t", "main", "cat >> " + shlex.quote(self._log))

    def output_log(self):
        with open(self._log, "rb") as f:
            return f.read()

    def settled_output_log(self, quiet=0.3, timeout=10):
        """The log once it has stopped growing for `quiet` seconds."""
        deadline = time.monotonic() + scaled(timeout)
        last = self.output_log()
        since = time.monotonic()
        while time.monotonic() - since < quiet:
            if time.monotonic() > deadline:
                break
            time.sleep(POLL_SECONDS)
            now = self.output_log()
            if now != last:
                last, since = now, time.monotonic()
        return last

    # -- inside -------------------------------------------------------------

    def _control(self, name):
        return os.path.join(self.control, name)

    def _script(self):
        env_lines = []
        for key, value in sorted(self.env.items()):
            if value is None:
                env_lines.append("unset %s" % key)
            else:
                env_lines.append("export %s=%s" % (key, shlex.quote(value)))
        program = drop_prefix(self.user) + program_command(self.program_path, *self.args)
        c = lambda name: shlex.quote(self._control(name))
        # Wine's console leaves the terminal's signals on and takes the
        # SIGINT of a Ctrl-C for the control event: the pane's shell, in the
        # same process group, must outlive it.
        trap = ["trap : INT"] if WINDOWS else []
        return "\n".join([
            *trap,
            "read go < %s" % c("go"),
            "cd %s || exit 1" % shlex.quote(self.cwd),
            *env_lines,
            "printf '%%s\\n' %s" % shlex.quote(SHELL_PROMPT),
            # The inner shell's process id is the program's, as it execs it.
            "sh -c 'echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec \"$@\"' %s %s"
            % (c("pid"), " ".join(shlex.quote(a) for a in program)),
            "rc=$?",
            "stty -a > %s 2>&1" % c("stty"),
            "printf '%%s\\n' \"$rc\" > %s.tmp && mv %s.tmp %s" % (c("exit"), c("exit"), c("exit")),
            # Invisible: the pane title says that all output before it is in.
            "printf '\\033]2;lisero-exited-%s\\033\\\\' \"$rc\"",
            "exec sleep 1000000",
            "",
        ])

    def _tmux_argv(self, *args):
        return ["tmux", "-u", "-L", self.socket, "-f", "/dev/null", *args]

    def _tmux(self, *args):
        env = dict(os.environ)
        env["LANG"] = "C.UTF-8"
        env.pop("LC_ALL", None)
        env.pop("TMUX", None)
        r = subprocess.run(self._tmux_argv(*args), capture_output=True, env=env,
                           timeout=scaled(30))
        if r.returncode != 0:
            raise SessionError("tmux %s failed: %s" % (" ".join(args),
                                                        r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", errors="replace")

    def _poll(self, test, timeout, what):
        deadline = time.monotonic() + scaled(timeout)
        while not test():
            if time.monotonic() > deadline:
                raise SessionError("timed out waiting for %s; the screen:\n%s"
                                   % (what, self.screen_text()))
            time.sleep(POLL_SECONDS)

    def _wait_file(self, name, timeout):
        path = self._control(name)
        self._poll(lambda: os.path.exists(path), timeout, name)
        with open(path) as f:
            return f.read().strip()


class EndToEndTest(unittest.TestCase):
    """A test with a fresh sandbox of its own; the sessions it starts and the
    file systems it mounts go when it ends."""

    def setUp(self):
        self.sandbox = Sandbox().__enter__()
        self.addCleanup(self.sandbox.__exit__, None, None, None)

    def session(self, program, cwd=None, **kw):
        """A started Session of program, by default in its own directory."""
        s = Session(program, cwd or os.path.dirname(program), **kw)
        self.addCleanup(s.close)
        return s.start()

    def under_strace(self, program, name, *options, trace="/dev/null"):
        """A script that runs the program under strace with the options,
        writing the trace to the file trace. The sanitizers' leak check
        cannot run in a traced process and is left out there."""
        return self.script(name, 'ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" '
                           "exec strace -o %s %s %s" % (
                               shlex.quote(trace), " ".join(shlex.quote(o) for o in options),
                               shlex.quote(program)))

    def script(self, name, body):
        """An executable shell script in the sandbox."""
        path = self.sandbox.path(name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def mount_tmpfs(self, path, size):
        """A tmpfs of size mounted at path (made if need be) for this test;
        only where can_mount()."""
        os.makedirs(path, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "tmpfs", path],
                       check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["umount", "-l", path], capture_output=True)

    def assert_terminal_restored(self, session):
        """The line modes of the terminal and the cursor as they were before
        the program ran."""
        flags = stty_flags(session.stty_after_exit())
        for flag in ("echo", "icanon", "isig", "icrnl", "opost"):
            self.assertIn(flag, flags, "%s is off after the run" % flag)
        self.assertTrue(session.cursor()[2], "the cursor is hidden after the run")

    def assert_one_line_said(self, session, said):
        """After the run: the shell's screen, one line that starts with
        `said` below its prompt and nothing else, and the terminal given
        back."""
        lines = [line.rstrip() for line in session.after_exit_screen()]
        self.assertEqual(lines[0], SHELL_PROMPT)
        self.assertTrue(lines[1].startswith(said), lines[1])
        self.assertEqual(lines[2:], [""] * (len(lines) - 2))
        self.assert_terminal_restored(session)

    def assert_only_files(self, directory, *names):
        """The directory holds exactly these names: no copy or other file
        left behind."""
        self.assertEqual(sorted(os.listdir(directory)), sorted(names), "nothing left behind")
