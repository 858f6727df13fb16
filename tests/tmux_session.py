"""The program under test in a real terminal: a tmux pane of its own.

Each Session starts a tmux server of its own (a private socket, no
configuration, no status line) with one pane of the asked size, and runs the
program in it through a small shell script, so that the pane stays after the
program ends and shows what the user's shell would show. The script records
the program's process id and exit code in files beside it, and, once the
program is gone, the line modes of the terminal (stty -a) and an invisible
mark (the pane title), so that a test knows when tmux has taken in every byte
the program wrote. Everything waits by polling with a generous deadline.

Python standard library only.
"""

import difflib
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

from sandbox import POLL_SECONDS, WINDOWS, drop_prefix, program_command, scaled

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


def stty_flags(text):
    """The settings in the output of stty -a, as a set of words."""
    return set(re.split(r"[\s;]+", text))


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

