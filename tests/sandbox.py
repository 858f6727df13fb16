"""The end-to-end tests' machine: where the program under test is, how a
copy of it is started (through the emulator of a cross build), the users a
test runs it as, files read and written whole, and the Sandbox, a fresh
temporary directory that a test copies the program into. Tests run on such
copies, never on the build output.

Every deadline is stretched by LISERO_E2E_TIMEOUT_SCALE (for sanitizer
builds on a slow machine), and everything waits by polling every
POLL_SECONDS; nothing sleeps a fixed time.

Python standard library only.
"""

import functools
import os
import pwd
import shlex
import shutil
import subprocess
import tempfile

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
# The unprivileged user that the permission cases run the program as.
NOBODY = "nobody"


def without_leak_check():
    """ASAN_OPTIONS for a program whose terminal is taken away under it.

    A sanitizer build checks for leaks at exit by stopping the process under
    ptrace. When the terminal hangs up, the kernel can send the program's
    orphaned process group a SIGCONT just then, which cancels that stop and
    leaves the check waiting for ever. The check is left out for such runs;
    every other run keeps it."""
    current = os.environ.get("ASAN_OPTIONS", "")
    return (current + ":" if current else "") + "detect_leaks=0"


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


def sanitized():
    """Whether the program under test is a sanitizer build, whose runtime
    takes far more stack and address space than the program itself."""
    return b"__asan_init" in read(BINARY)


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
