"""The processes under test as /proc shows them: whether one still runs, its
children and the file it runs, what it holds open, its CPU time and its
memory. A test reads them to know that a run ended, that it waits without
using the processor, that a race's window was open, or that nothing leaks.

Python standard library only.
"""

import os
import time

from sandbox import POLL_SECONDS, scaled


def proc_stat(pid):
    """The fields of /proc/PID/stat after the command name, or None when the
    process is gone or a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if fields[0] in ("Z", "X") else fields


def running(pid):
    """The process runs (it is neither gone nor a zombie)."""
    return proc_stat(pid) is not None


def seconds_to_end(pid, limit):
    """How long the process takes to end from now, polled every 2 ms; None
    when it still runs after limit seconds."""
    start = time.monotonic()
    while running(pid):
        if time.monotonic() - start > limit:
            return None
        time.sleep(0.002)
    return time.monotonic() - start


def cpu_ticks(pid):
    """User and system CPU time of a process, in clock ticks."""
    fields = proc_stat(pid)
    return int(fields[11]) + int(fields[12])


def memory_kb(pid, field):
    """A figure of /proc/PID/status in KiB: VmRSS (resident now), VmHWM (the
    most resident so far)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


def children_of(pid):
    """The child processes of pid, as they are now."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


def child_of(pid, timeout=10):
    """The one child process of pid (the program that a wrapper runs)."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        children = children_of(pid)
        if children:
            return children[0]
        if time.monotonic() > deadline:
            raise AssertionError("process %d started no program" % pid)
        time.sleep(POLL_SECONDS)


def exe_of(pid):
    """The file that pid runs, as the system names it ("PATH (deleted)" once
    no name holds it), or None when it cannot be read."""
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


def open_descriptors(pid):
    """What each open descriptor of a process refers to."""
    fd_dir = "/proc/%d/fd" % pid
    return sorted((int(fd), os.readlink(os.path.join(fd_dir, fd))) for fd in os.listdir(fd_dir))


def open_paths(pid):
    """The paths of the files that pid holds open, other than terminals
    and the like."""
    fds = "/proc/%d/fd" % pid
    paths = []
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue
        if target.startswith("/") and not target.startswith("/dev/"):
            paths.append(target)
    return paths
