"""lisero alone: its load, dump and write-back against the file system."""

import os
import time

from session import ScreenTimeout
from common import ESC, STATPGDN
from measure import traced_session


def big_document():
    """277 lines of 79 characters, the largest document a program holds."""
    lines = []
    for i in range(277):
        text = ("Line %03d of the largest document: " % i) + "abcdefghijklmnopqrstuvwxyz" * 3
        lines.append(text[:79])
    return lines


# The Esc key takes effect at once: the write-back is timed from the key.
NO_ESC_WAIT = {"ESCDELAY": "0"}


def exchange_runs(bench, lisero, runs, baseline):
    """Load (F1 F9) and dump (F1 F6) of the 277-line document, then Esc, which
    writes the record back; every step timed to its screen or the end.  The
    key decoder's Esc wait is off (ESCDELAY=0), so the Esc is decoded as it
    is read and the time from the key to the end is the write-back and the
    exit; the wait is measured apart."""
    big = big_document()
    data = b"".join(line.encode("ascii") + b"\r\n" for line in big)
    first = lisero.page(1, STATPGDN, doc=big)
    prompt = lisero.status_has("F6:Dump Text")
    home = lisero.screens()["start"]
    results = []
    for _ in range(runs):
        s, wd = bench.start(lisero, env=NO_ESC_WAIT)
        with open(os.path.join(wd, "lisero.TXT"), "wb") as f:
            f.write(data)
        run = {}
        try:
            s.expect("the first screen", home)
            s.send(b";")
            s.expect("the F1 prompt", prompt)
            step = s.send(b"C")
            s.expect("the loaded document", first)
            run["load_ns"] = step.latency_ns
            s.send(b";")
            s.expect("the F1 prompt", prompt)
            step = s.send(b"@")
            s.expect("the screen after the dump", first)
            run["dump_ns"] = step.latency_ns
            # What the bench and the dump left unwritten would be flushed by
            # the write-back's fsync (a journal commit writes out all of it):
            # flush it first, as the baseline finds nothing pending either.
            flush(wd, ("lisero", "lisero.TXT"))
            step = s.send(ESC)
            s.wait_exit(timeout=30)
            run["exit_ns"] = s.exited_at - step.sent_at
            run["status"] = s.exit_status
            with open(os.path.join(wd, "lisero.TXT"), "rb") as f:
                run["dump_same"] = f.read() == data
            with open(os.path.join(wd, "lisero"), "rb") as f:
                written = f.read()
            with open(lisero.program, "rb") as f:
                run["program_changed"] = written != f.read()
        except (ScreenTimeout, RuntimeError, OSError) as e:
            s.kill()
            run["error"] = str(e)
        # The baseline, taken right after each run, so that both see the same
        # load on the disk.
        run["replace_ns"] = durable_replace(bench, os.path.getsize(lisero.program))
        baseline.append(run["replace_ns"])
        results.append(run)
    return results, data


def flush(workdir, names):
    for name in names:
        fd = os.open(os.path.join(workdir, name), os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
    fd = os.open(workdir, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def exchange_syscalls(bench, lisero, data):
    big = big_document()
    first = lisero.page(1, STATPGDN, doc=big)
    prompt = lisero.status_has("F6:Dump Text")
    home = lisero.screens()["start"]
    wd = bench.workdir()
    with open(os.path.join(wd, "lisero.TXT"), "wb") as f:
        f.write(data)
    steps = [("start", None, home, 20), ("F1", b";", prompt, 20), ("load", b"C", first, 20),
             ("F1 again", b";", prompt, 20), ("dump", b"@", first, 20)]
    per, _ = traced_session(bench, lisero, steps, None, workdir=wd)
    return {name: classify(per.get(name, [])) for name in ("load", "dump", "exit")}


def classify(calls):
    """System calls of one step: the terminal's, and the files' by name."""
    terminal = {"read": 0, "write": 0, "wait": 0}
    files = {}
    file_reads, file_writes = [], []
    for _, name, args, result in calls:
        fd = args.split(",", 1)[0].strip()
        if name in ("read", "write", "writev") and fd in ("0", "1", "2"):
            terminal["read" if name == "read" else "write"] += 1
            continue
        if name in ("poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait"):
            terminal["wait"] += 1
            continue
        files[name] = files.get(name, 0) + 1
        if name == "read":
            file_reads.append(int(result) if result.lstrip("-").isdigit() else -1)
        if name == "write":
            file_writes.append(int(result) if result.lstrip("-").isdigit() else -1)
    return {"terminal": terminal, "files": files, "file_total": sum(files.values()),
            "reads": file_reads, "writes": file_writes, "total": len(calls)}


def durable_replace(bench, size):
    """The least that replaces a file durably, in the same file system as the
    runs: write and fsync one new file of the program's size, rename it over
    an existing file of that size, fsync the directory. The file replaced is
    as large as the program file that a write-back replaces, so that both
    pay the file system for giving back the old file's blocks."""
    wd = bench.workdir()
    path = os.path.join(wd, "file")
    with open(path, "wb") as f:
        f.write(os.urandom(size))
        f.flush()
        os.fsync(f.fileno())
    payload = os.urandom(size)
    t0 = time.perf_counter_ns()
    fd = os.open(path + ".new", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o755)
    os.write(fd, payload)
    os.fsync(fd)
    os.close(fd)
    os.rename(path + ".new", path)
    dfd = os.open(wd, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(dfd)
    os.close(dfd)
    return time.perf_counter_ns() - t0
