#!/usr/bin/env python3
"""Measures lisero alone, against fixed limits.

Every run starts the program on a fresh 80x25 pseudo-terminal with
TERM=xterm-256color in a UTF-8 locale, in a temporary directory of its own
and on a copy of the program, because a run that loads a document rewrites
the program file.  The expected screens come from lisero's own default
document, which lisero dumps (F1 then F6) at the start.  No other program
is run for comparison: each figure stands against a limit that needs none.

The figures, and how each is taken:
  start       exec to the moment the first screen is complete (a screen
              model fed with the terminal's bytes shows all of it)
  bytes       counted on the pseudo-terminal for the first screen and for
              PgDn, Down, End and Home, up to the point where the program
              has gone quiet; against the UTF-8 of the glyphs that the key
              changed on the screen, the least any presenter must send
  writes      write(2) calls per key, from strace -ttt, split at the moments
              the keys were sent; the limit is one per key
  idle        CPU time and scheduler time slices over 3 s without a key
              (/proc/PID/schedstat); the limit is none
  Ir          instructions per PgDn and per Down: callgrind runs with N keys
              minus a run without, divided by N
  memory      peak resident set (VmHWM) after the keys
  write-back  Esc after a load until the process has ended, against writing
              and fsyncing one file of the program's size (at most 1.5 times)
  exchange    load and dump of a 277-line document: time, and system calls
              against the 128-byte blocks that the text stream needs

This is a measurement, not a test: it checks nothing about time by its exit
status, which says only whether it could measure.  Medians come with
min-max.

    python3 bench/bench.py [--program build/lisero] [--runs 20] [--quick]
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Session, ScreenTimeout  # noqa: E402
from vt import Screen  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PGDN, DOWN, END, HOME = b"\x1b[6~", b"\x1bOB", b"\x1bOF", b"\x1bOH"
ESC = b"\x1b"
KEYS = [("PgDn", PGDN), ("Down", DOWN), ("End", END), ("Home", HOME)]
STEPS = ["start"] + [name for name, _ in KEYS]
BLOCK = 128  # the text stream's buffer

# The limits that the figures stand against.
WRITEBACK_LIMIT = 1.5  # times a write and fsync of one file of the program's size

STATPGDN = " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit "
STATDFLT = " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit "
STATPGUP = " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit "

# The PC glyphs of the control range, which a CP437 codec leaves as controls.
_LOW_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def cp437_to_text(data: bytes) -> str:
    out = []
    for b in data:
        if b < 0x20:
            out.append(_LOW_GLYPHS[b])
        elif b == 0x7F:
            out.append("⌂")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


# ---------------------------------------------------------------- the program

class Lisero:
    """How to start the program and what its screens look like."""

    quit_key = ESC

    def __init__(self, doc, program):
        self.doc = doc  # lines, the title first
        self.program = program

    def prepare(self, workdir):
        shutil.copy2(self.program, os.path.join(workdir, "lisero"))

    def argv(self, workdir):
        return [os.path.join(workdir, "lisero")]

    def page(self, top, status, doc=None):
        """The screen with document line top on row 2."""
        doc = doc or self.doc
        maxent = len(doc) - 1
        rows = [doc[0][:79].rstrip()]
        for i in range(23):
            k = top + i
            rows.append(doc[k].rstrip() if k <= maxent else "")
        return rows, status.rstrip()

    @staticmethod
    def shows(expected):
        rows, status = expected

        def test(screen):
            for r, want in enumerate(rows):
                if screen.row(r) != want:
                    return False
            return "".join(screen.cells[24][:79]).rstrip() == status
        return test

    def screens(self):
        """The expected screen after the start and after each key of KEYS."""
        last = len(self.doc) - 1 - 22
        return [self.shows(self.page(1, STATPGDN)),
                self.shows(self.page(24, STATDFLT)),
                self.shows(self.page(25, STATDFLT)),  # an arrow leaves row 25
                self.shows(self.page(last, STATPGUP)),
                self.shows(self.page(1, STATPGDN))]

    @staticmethod
    def status_has(text):
        return lambda screen: text in screen.row(24)


def environment(home):
    return {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "HOME": home,
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    }


# ---------------------------------------------------------------- helpers

class Bench:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="lisero-bench-")
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.env = environment(self.home)
        self.count = 0

    def workdir(self):
        self.count += 1
        d = os.path.join(self.root, "run%04d" % self.count)
        os.mkdir(d)
        return d

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, prog, workdir=None, wrapper=(), keep_data=False):
        workdir = workdir or self.workdir()
        prog.prepare(workdir)
        argv = list(wrapper) + prog.argv(workdir)
        return Session(argv, workdir, self.env, keep_data=keep_data), workdir


def median_range(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values),
            "max": max(values), "n": len(values)}


def ms(ns):
    return ns / 1e6


# ---------------------------------------------------------------- the document

def dump_document(bench, lisero_path):
    """Lisero's default document as lisero itself dumps it (F1, F6)."""
    probe = Lisero([""] * 185, lisero_path)
    s, wd = bench.start(probe)
    try:
        s.expect("the first screen", lambda sc: STATPGDN.rstrip() in sc.row(24), timeout=10)
        s.send(b";")
        s.expect("the F1 prompt", probe.status_has("F6:Dump Text"), timeout=5)
        s.send(b"@")
        s.expect("the screen after the dump", lambda sc: STATPGDN.rstrip() in sc.row(24),
                 timeout=10)
        s.send(ESC)
        s.wait_exit()
    except (ScreenTimeout, RuntimeError) as e:
        s.kill()
        return None, "the dump did not work: %s" % str(e).splitlines()[0]
    path = os.path.join(wd, "lisero.TXT")
    if not os.path.exists(path):
        return None, "the dump wrote no lisero.TXT"
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [cp437_to_text(line) for line in lines], None


def source_document():
    with open(os.path.join(ROOT, "record", "default_document.txt"), encoding="utf-8") as f:
        return f.read().rstrip("\n").split("\n")


# ---------------------------------------------------------------- bytes on the wire

def cells_of(screen):
    return [list(screen.cells[r]) for r in range(screen.rows)]


def glyph_text_bytes(before, after, scrolled=False):
    """The UTF-8 bytes of the glyphs that a step changed on the screen: every
    cell up to the last glyph of its row that does not show what it showed
    before (a blank that replaces a glyph counts as one byte; the first
    screen is drawn over a blank one).  A presenter that sends each glyph it
    changes must send at least these bytes; what it sends beyond them are
    escape sequences, moves and blanks.  With scrolled, the page (rows 2 to
    24) moved up by one line, which a scroll command does without sending a
    glyph, so a page cell is compared with the cell below it before, and the
    row scrolled in with a blank row."""
    blank = [" "] * len(after[0])
    total = 0
    for r, row in enumerate(after):
        if before is None:
            old = blank
        elif scrolled and 1 <= r <= 23:
            old = before[r + 1] if r < 23 else blank
        else:
            old = before[r]
        text = "".join(row).rstrip()
        for c in range(len(text)):
            if old[c] != row[c]:
                total += len(row[c].encode("utf-8"))
    return total


def line_text_bytes(row):
    """The UTF-8 bytes of one row's text, up to its last glyph."""
    return len("".join(row).rstrip().encode("utf-8"))


_CSI_KIND = {}
for _final in "rSTLM":
    _CSI_KIND[_final] = "scroll"
for _final in "HfABCDEFG`dsu":
    _CSI_KIND[_final] = "cursor"
for _final in "KJX@Pb":
    _CSI_KIND[_final] = "erase"
_CSI_KIND["m"] = "rendition"
KINDS = ["text", "scroll", "cursor", "rendition", "erase", "other"]


def byte_kinds(data: bytes):
    """The bytes of one step by what they do: text (printable characters),
    scroll (scroll regions, index, line feeds, insert and delete of lines),
    cursor moves, rendition (colours, attributes, character sets), erase
    (erase, repeat, insert and delete of characters), and the rest (modes,
    titles, bells)."""
    text = data.decode("utf-8", errors="replace")
    counts = dict.fromkeys(KINDS, 0)
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if ch == "\x1b":
            end = Screen._escape_end(text, i) or n
            seq = text[i:end]
            kind = "other"
            if len(seq) >= 2:
                second = seq[1]
                if second == "[":
                    private = len(seq) > 2 and seq[2] in "?>=<"
                    kind = "other" if private else _CSI_KIND.get(seq[-1], "other")
                elif second in "DM":
                    kind = "scroll"
                elif second in "78E":
                    kind = "cursor"
                elif second in "()":
                    kind = "rendition"
            counts[kind] += len(seq.encode("utf-8"))
            i = end
            continue
        if ch == "\n":
            kind = "scroll"
        elif ch in "\r\b\t":
            kind = "cursor"
        elif ch in "\x0e\x0f":
            kind = "rendition"
        elif ch < " " or ch == "\x7f":
            kind = "other"
        else:
            kind = "text"
        counts[kind] += len(ch.encode("utf-8"))
        i += 1
    return counts


def scroll_command():
    """The least command that scrolls the page (rows 2 to 24) up by one line
    in the terminal description: set the scroll region, go to its last row,
    index, and set the region back to the whole screen.  The program's own
    terminal library is not involved: Python's curses module only reads the
    description."""
    try:
        import curses
        fd = os.open(os.devnull, os.O_WRONLY)
        try:
            curses.setupterm("xterm-256color", fd)
        finally:
            os.close(fd)
        csr, cup, ind = (curses.tigetstr(c) for c in ("csr", "cup", "ind"))
        if not (csr and cup and ind):
            return None
        return [curses.tparm(csr, 1, 23), curses.tparm(cup, 23, 0), ind,
                curses.tparm(csr, 0, 24)]
    except Exception:  # noqa: BLE001 (no curses module, or no terminfo entry)
        return None


# ---------------------------------------------------------------- the figures

def step_record(step, before, after, scrolled=False):
    record = {"ns": step.latency_ns, "bytes": step.bytes, "chunks": step.chunks,
              "glyph_text": glyph_text_bytes(before, after, scrolled),
              "kinds": byte_kinds(step.data)}
    if scrolled:
        record["new_line"] = line_text_bytes(after[23])
    return record


def timed_runs(bench, p, runs):
    """Start, PgDn, Down, End, Home, quit; every run on a fresh copy."""
    results = []
    for _ in range(runs):
        screens = p.screens()
        s, _ = bench.start(p, keep_data=True)
        run = {}
        try:
            step = s.expect("the first screen", screens[0])
            shown = cells_of(s.screen)
            run["start"] = step_record(step, None, shown)
            run["start_cpu_ns"] = s.cpu_since_exec_ns()
            for (name, key), expected in zip(KEYS, screens[1:]):
                before = shown
                step = s.send(key)
                s.expect("the screen after " + name, expected)
                shown = cells_of(s.screen)
                run[name] = step_record(step, before, shown, scrolled=(key == DOWN))
            run["peak_rss_kib"] = s.peak_rss_kib()
            run["keys_cpu_ns"] = s.cpu_since_exec_ns() - run["start_cpu_ns"]
            quit_step = s.send(p.quit_key)
            s.wait_exit()
            run["exit"] = {"ns": s.exited_at - quit_step.sent_at, "bytes": quit_step.bytes}
            run["status"] = s.exit_status
        except (ScreenTimeout, RuntimeError) as e:
            s.kill()
            run["error"] = str(e)
        results.append(run)
    return results


def idle_runs(bench, p, runs, seconds=3.0):
    out = []
    for _ in range(runs):
        s, _ = bench.start(p)
        try:
            s.expect("the first screen", p.screens()[0], quiet=0.3)
            cpu0, slices0, sw0 = s.sched()
            before = s.current.bytes
            time.sleep(seconds)
            s.drain(0.01)
            cpu1, slices1, sw1 = s.sched()
            out.append({"cpu_ms": (cpu1 - cpu0) / 1e6, "slices": slices1 - slices0,
                        "wakeups": sw1 - sw0, "bytes": s.current.bytes - before})
            s.send(p.quit_key)
            s.wait_exit()
        except (ScreenTimeout, RuntimeError) as e:
            s.kill()
            out.append({"error": str(e)})
    return out


_STRACE_LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")


def strace_log(path):
    calls = []
    with open(path, errors="replace") as f:
        for line in f:
            m = _STRACE_LINE.match(line)
            if m:
                calls.append((float(m.group(2)), m.group(3), m.group(4),
                              m.group(5)))
    return calls


def traced_session(bench, p, steps, trace, workdir=None):
    """Runs p under strace (trace: a filter, or None for every call); steps
    are (name, key or None, expected screen, timeout).  Gives, for each step,
    the system calls made between its key and the next one."""
    wd = workdir or bench.workdir()
    log = os.path.join(bench.root, "strace-%d.log" % bench.count)
    wrapper = [shutil.which("strace") or "/usr/bin/strace", "-f", "-ttt", "-s", "0"]
    if trace:
        wrapper += ["-e", "trace=" + trace]
    wrapper += ["-o", log, "--"]
    s, _ = bench.start(p, workdir=wd, wrapper=wrapper)
    marks = []
    try:
        for name, key, shown, timeout in steps:
            if key is not None:
                marks.append((name, time.time()))
                s.send(key)
            else:
                marks.append((name, 0.0))
            s.expect(name, shown, timeout=timeout, quiet=0.3)
        marks.append(("exit", time.time()))
        s.send(p.quit_key)
        s.wait_exit(timeout=60)
    except (ScreenTimeout, RuntimeError):
        s.kill()
        raise
    calls = strace_log(log)
    per = {}
    for i, (name, t0) in enumerate(marks):
        t1 = marks[i + 1][1] if i + 1 < len(marks) else float("inf")
        per[name] = [c for c in calls if t0 <= c[0] < t1]
    return per, wd


def write_counts(bench, p):
    screens = p.screens()
    steps = [("start", None, screens[0], 20)]
    steps += [(name, key, shown, 20) for (name, key), shown in zip(KEYS, screens[1:])]
    try:
        per, _ = traced_session(bench, p, steps, "write,writev,pwrite64,pwritev")
    except (ScreenTimeout, RuntimeError) as e:
        return {"error": str(e)}
    return {name: len(calls) for name, calls in per.items()}


def callgrind_total(bench, p, keys, shown_list):
    wd = bench.workdir()
    outfile = os.path.join(bench.root, "callgrind-%d.out" % bench.count)
    logfile = os.path.join(bench.root, "callgrind-%d.log" % bench.count)
    wrapper = [shutil.which("valgrind") or "/usr/bin/valgrind", "--tool=callgrind",
               "--callgrind-out-file=" + outfile, "--log-file=" + logfile]
    s, _ = bench.start(p, workdir=wd, wrapper=wrapper)
    try:
        s.expect("the first screen", shown_list[0], timeout=120, quiet=0.5)
        for key, shown in zip(keys, shown_list[1:]):
            s.send(key)
            s.expect("a page", shown, timeout=120, quiet=0.5)
        s.send(p.quit_key)
        s.wait_exit(timeout=120)
    except (ScreenTimeout, RuntimeError):
        s.kill()
        raise
    with open(outfile) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError("no totals in " + outfile)


def instructions(bench, p, reps, n=6):
    """reps rounds of three callgrind runs: none, n PgDn and n Down keys."""
    pages = [p.shows(p.page(1 + 23 * i, STATPGDN if i == 0 else STATDFLT))
             for i in range(n + 1)]
    lines = [p.shows(p.page(1 + i, STATPGDN)) for i in range(n + 1)]
    out = {"n": n, "base": [], "PgDn": [], "Down": []}
    try:
        for _ in range(reps):
            base = callgrind_total(bench, p, [], pages[:1])
            pgdn = callgrind_total(bench, p, [PGDN] * n, pages)
            down = callgrind_total(bench, p, [DOWN] * n, lines)
            out["base"].append(base)
            out["PgDn"].append((pgdn - base) / n)
            out["Down"].append((down - base) / n)
    except (ScreenTimeout, RuntimeError) as e:
        out["error"] = str(e)
    return out


# ---------------------------------------------------------------- exchange

def big_document():
    """277 lines of 79 characters, the largest document a program holds."""
    lines = []
    for i in range(277):
        text = ("Line %03d of the largest document: " % i) + "abcdefghijklmnopqrstuvwxyz" * 3
        lines.append(text[:79])
    return lines


def exchange_runs(bench, lisero, runs, baseline):
    """Load (F1 F9) and dump (F1 F6) of the 277-line document, then Esc, which
    writes the record back; every step timed to its screen or the end."""
    big = big_document()
    data = b"".join(line.encode("ascii") + b"\r\n" for line in big)
    first = lisero.shows(lisero.page(1, STATPGDN, doc=big))
    prompt = lisero.status_has("F6:Dump Text")
    home = lisero.shows(lisero.page(1, STATPGDN))
    results = []
    for _ in range(runs):
        s, wd = bench.start(lisero)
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
        results.append(run)
        # The limit, taken right after each run, so that both see the same
        # load on the disk.
        for k, v in fsync_baseline(bench, os.path.getsize(lisero.program), 1).items():
            baseline.setdefault(k, []).extend(v)
    return results, data


def exchange_syscalls(bench, lisero, data):
    big = big_document()
    first = lisero.shows(lisero.page(1, STATPGDN, doc=big))
    prompt = lisero.status_has("F6:Dump Text")
    home = lisero.shows(lisero.page(1, STATPGDN))
    wd = bench.workdir()
    with open(os.path.join(wd, "lisero.TXT"), "wb") as f:
        f.write(data)
    steps = [("start", None, home, 20), ("F1", b";", prompt, 20), ("load", b"C", first, 20),
             ("F1 again", b";", prompt, 20), ("dump", b"@", first, 20)]
    per, _ = traced_session(bench, lisero, steps, None, workdir=wd)
    out = {}
    for name in ("load", "dump", "exit"):
        out[name] = classify(per.get(name, []))
    return out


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


def fsync_baseline(bench, size, runs):
    """Writing and fsyncing one new file of the program's size, in the same
    file system as the runs; and the same followed by a rename over an
    existing file and an fsync of the directory, the least that replaces a
    file durably."""
    payload = os.urandom(size)
    plain, replace = [], []
    for _ in range(runs):
        wd = bench.workdir()
        path = os.path.join(wd, "file")
        t0 = time.perf_counter_ns()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o755)
        os.write(fd, payload)
        os.fsync(fd)
        os.close(fd)
        plain.append(time.perf_counter_ns() - t0)
        t0 = time.perf_counter_ns()
        fd = os.open(path + ".new", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o755)
        os.write(fd, payload)
        os.fsync(fd)
        os.close(fd)
        os.rename(path + ".new", path)
        dfd = os.open(wd, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(dfd)
        os.close(dfd)
        replace.append(time.perf_counter_ns() - t0)
    return {"write_fsync": plain, "replace": replace}


# ---------------------------------------------------------------- report

def machine(bench, lisero_path):
    info = {}
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    info["cpu"] = "%s, %d cores" % (cpu, os.cpu_count() or 0)
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
        info["memory"] = "%.1f GiB" % (kib / 1048576)
    except (OSError, ValueError, IndexError):
        pass
    info["kernel"] = platform.release()
    fs = subprocess.run(["stat", "-f", "-c", "%T", bench.root], capture_output=True,
                        text=True).stdout.strip()
    info["work directory"] = "%s (%s)" % (os.path.dirname(bench.root), fs or "?")
    info["lisero"] = "%s, %d bytes" % (lisero_path, os.path.getsize(lisero_path))
    commit = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    if commit:
        info["commit"] = commit
    cache = os.path.join(os.path.dirname(os.path.abspath(lisero_path)), "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    info["build"] = line.split("=", 1)[1].strip()
    info["python"] = platform.python_version()
    info["date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return info


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "lisero"))
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--quick", action="store_true", help="5 runs, no callgrind")
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--no-strace", action="store_true")
    ap.add_argument("--keep", action="store_true", help="keep the temporary directory")
    ap.add_argument("--json", default=os.path.join(HERE, "out", "last.json"))
    ap.add_argument("--render", metavar="JSON", help="print the table of a saved run, measure nothing")
    args = ap.parse_args()
    if args.render:
        with open(args.render) as f:
            print(render(json.load(f)))
        return
    if args.quick:
        args.runs, args.no_callgrind = 5, True
    lisero_path = os.path.abspath(args.program)
    if not os.access(lisero_path, os.X_OK):
        sys.exit("bench: no program at %s (build it first, or use scripts/bench.sh)" % lisero_path)
    have_strace = shutil.which("strace") and not args.no_strace
    have_valgrind = shutil.which("valgrind") and not args.no_callgrind

    bench = Bench(args)
    report = {"command": os.environ.get("BENCH_COMMAND") or " ".join(
        ["python3", "bench/bench.py"] + sys.argv[1:]), "runs": args.runs}
    notes = []
    if not have_strace:
        notes.append("write(2) calls and system calls: %s" % (
            "--no-strace" if args.no_strace else "strace is not installed"))
    if not have_valgrind:
        notes.append("instructions: %s" % (
            "--no-callgrind or --quick" if args.no_callgrind else "valgrind is not installed"))
    try:
        report["machine"] = machine(bench, lisero_path)
        doc, why = dump_document(bench, lisero_path)
        if doc is None:
            doc = source_document()
            report["document"] = "record/default_document.txt (%s)" % why
        else:
            report["document"] = "lisero's dump (F1, F6), CP437 to UTF-8, %d lines" % len(doc)
            if doc != source_document():
                report["document"] += "; differs from record/default_document.txt"
        lisero = Lisero(doc, lisero_path)
        reps = 3 if args.runs >= 10 else 1

        print("measuring: %d timed runs ..." % args.runs, file=sys.stderr)
        report["timed"] = timed_runs(bench, lisero, args.runs)
        print("measuring: idle CPU ...", file=sys.stderr)
        report["idle"] = idle_runs(bench, lisero, reps)
        if have_strace:
            print("measuring: write(2) calls per key ...", file=sys.stderr)
            report["writes"] = write_counts(bench, lisero)
        if have_valgrind:
            print("measuring: instructions (callgrind) ...", file=sys.stderr)
            report["instructions"] = instructions(bench, lisero, reps)
        print("measuring: load, dump and write-back ...", file=sys.stderr)
        report["fsync"] = {}
        report["exchange"], data = exchange_runs(bench, lisero, max(5, args.runs),
                                                 report["fsync"])
        if have_strace and all("error" not in r for r in report["exchange"]):
            try:
                report["exchange_syscalls"] = exchange_syscalls(bench, lisero, data)
            except (ScreenTimeout, RuntimeError) as e:
                report["exchange_syscalls"] = {"error": str(e)}
        report["document_lines"] = len(doc)
        report["exchange_bytes"] = len(data)
        command = scroll_command()
        report["scroll_command"] = command and [piece.decode("latin-1") for piece in command]
        report["notes"] = notes
    finally:
        if args.keep:
            print("kept: " + bench.root, file=sys.stderr)
        else:
            bench.cleanup()
    os.makedirs(os.path.dirname(args.json), exist_ok=True)
    with open(args.json, "w") as f:
        json.dump(report, f, indent=1, default=str)
    table = render(report)
    print(table)
    with open(os.path.splitext(args.json)[0] + ".md", "w") as f:
        f.write(table + "\n")


# ---------------------------------------------------------------- the table

def fmt_ms(stat):
    if not stat:
        return "n/a"
    return "%.2f ms (%.2f-%.2f)" % (ms(stat["median"]), ms(stat["min"]), ms(stat["max"]))


def fmt_num(stat, unit="", fmt="{:,.0f}"):
    if not stat:
        return "n/a"
    return "%s%s (%s-%s)" % (fmt.format(stat["median"]), unit, fmt.format(stat["min"]),
                              fmt.format(stat["max"]))


class Table:
    """The rows of the table, and the tally of the checks."""

    def __init__(self):
        self.rows = []
        self.checks = []  # (figure, met)

    def row(self, figure, measured, goal="reported", met=None):
        if met is not None:
            self.checks.append((figure, met))
        self.rows.append("| %s | %s | %s | %s |" % (
            figure, measured, goal, "" if met is None else ("yes" if met else "**no**")))


def render(rep):
    out = []
    w = out.append
    w("lisero alone against fixed limits, %s" % rep["machine"].get("date", ""))
    w("")
    for k, v in rep["machine"].items():
        if k != "date":
            w("- %s: %s" % (k, v))
    w("- document: %s" % rep["document"])
    w("- terminal: pseudo-terminal 80x25, TERM=xterm-256color, LANG=C.UTF-8, an empty HOME; "
      "no other program is measured")
    w("- command: `%s`" % rep["command"])
    w("")
    errors = list(rep.get("notes", []))
    timed = [r for r in rep["timed"] if "error" not in r]
    for r in rep["timed"]:
        if "error" in r:
            errors.append("a timed run: %s" % r["error"].splitlines()[0])

    def stat(key, field=None):
        return median_range([(r[key][field] if field else r[key]) for r in timed
                             if key in r])

    t = Table()
    # Start.
    t.row("start to first full screen, median of %d" % len(timed), fmt_ms(stat("start", "ns")))
    t.row("CPU time from exec to the settled first screen", fmt_ms(stat("start_cpu_ns")))
    ins = rep.get("instructions")
    if ins and ins.get("base"):
        t.row("instructions, start and quit (callgrind, runs: %d)" % len(ins["base"]),
              fmt_num(median_range(ins["base"])))
    t.row("peak memory (VmHWM, after the keys)", fmt_num(stat("peak_rss_kib"), " KiB"))

    # The keys: system calls, bytes, time, instructions.
    wr = rep.get("writes")
    if wr and "error" not in wr:
        t.row("write(2) calls: first screen", wr.get("start", "n/a"))
        for name in ("PgDn", "Down", "End", "Home"):
            n = wr.get(name)
            t.row("write(2) calls: %s" % name, "n/a" if n is None else n, "exactly 1",
                  n == 1)
        t.row("write(2) calls: Esc to the end, no load", wr.get("exit", "n/a"))
    elif wr:
        errors.append("write(2) calls under strace: %s" % wr["error"].splitlines()[0])
    labels = {"start": "first screen", "Down": "one Down"}
    for step in STEPS:
        b = stat(step, "bytes")
        g = stat(step, "glyph_text")
        goal = "reported"
        if b and g:
            goal = "reported; the glyph text changed: %.0f, beyond it %.0f (%.2f times the text)" % (
                g["median"], b["median"] - g["median"], b["median"] / max(1, g["median"]))
        t.row("bytes to the terminal: %s" % labels.get(step, step), fmt_num(b), goal)
    down = stat("Down", "bytes")
    down_text = stat("Down", "new_line")
    scroll = rep.get("scroll_command")
    if down and down_text:
        overhead = down["median"] - down_text["median"]
        if scroll:
            limit = sum(len(piece.encode("latin-1")) for piece in scroll)
            shown = " ".join(piece.replace("\x1b", "ESC").replace("\n", "LF") for piece in scroll)
            goal = ("the new line's own text (%.0f bytes, its blanks included) and a scroll command: %d bytes (`%s`)"
                    % (down_text["median"], limit, shown))
            t.row("bytes to the terminal: one Down, beyond the new line's own text",
                  "%.0f" % overhead, "at most " + goal, overhead <= limit)
        else:
            t.row("bytes to the terminal: one Down, beyond the new line's own text",
                  "%.0f" % overhead, "at most a scroll command (no terminal description)")
    for step in STEPS[1:]:
        t.row("key to full screen: %s" % labels.get(step, step), fmt_ms(stat(step, "ns")))
    t.row("CPU time for the four keys", fmt_ms(stat("keys_cpu_ns")))
    if ins:
        for what in ("PgDn", "Down"):
            t.row("instructions per %s (callgrind, %s keys minus none, runs: %d)" % (
                what, ins.get("n", "?"), len(ins.get(what, []))),
                fmt_num(median_range(ins.get(what, []))))
        if "error" in ins:
            errors.append("instructions under callgrind: %s" % ins["error"].splitlines()[0])

    # Idle.
    idle = [r for r in rep["idle"] if "error" not in r]
    for r in rep["idle"]:
        if "error" in r:
            errors.append("an idle run: %s" % r["error"].splitlines()[0])
    if idle:
        cpu = max(r["cpu_ms"] for r in idle)
        slices = max(r["slices"] for r in idle)
        t.row("CPU while idle, 3 s, the most of %d runs" % len(idle), "%.3f ms" % cpu, "0 ms",
              cpu == 0)
        t.row("scheduler time slices while idle, 3 s, the most of %d runs" % len(idle),
              "%d" % slices, "0 (no wake-ups)", slices == 0)

    # The end of the run and the write-back.
    quit_stat = stat("exit", "ns")
    t.row("Esc to the end, no load (with the key decoder's 25 ms wait)", fmt_ms(quit_stat))
    ex = rep.get("exchange", [])
    good = [r for r in ex if "error" not in r]
    for r in ex:
        if "error" in r:
            errors.append("load/dump/write-back: %s" % r["error"].splitlines()[0])
    fs = median_range(rep.get("fsync", {}).get("write_fsync", []))
    fr = median_range(rep.get("fsync", {}).get("replace", []))
    if good and fs:
        wb = median_range([r["exit_ns"] for r in good])
        net = wb["median"] - quit_stat["median"] if quit_stat else None
        t.row("write-back: Esc after a load (F1 F9) to the end of the process, runs: %d"
              % wb["n"], fmt_ms(wb))
        t.row("limit: write and fsync one new file of the program's size", fmt_ms(fs))
        t.row("reference: the same, then a rename over a file and an fsync of the directory",
              fmt_ms(fr))
        t.row("write-back / limit, as measured", "%.2f" % (wb["median"] / fs["median"]),
              "at most %.1f" % WRITEBACK_LIMIT, wb["median"] <= WRITEBACK_LIMIT * fs["median"])
        if net is not None:
            t.row("write-back / limit, without the Esc key's wait (minus Esc to the end "
                  "without a load)", "%.2f" % (net / fs["median"]),
                  "at most %.1f" % WRITEBACK_LIMIT, net <= WRITEBACK_LIMIT * fs["median"])
            if fr:
                t.row("write-back without the Esc key's wait / reference",
                      "%.2f" % (net / fr["median"]))
        statuses = sorted(set(r["status"] for r in good))
        changed = all(r.get("program_changed") for r in good)
        same = all(r.get("dump_same") for r in good)
        t.row("exit status after write-back; program file rewritten; dump equal to the "
              "loaded file", "%s; %s; %s" % ("/".join(map(str, statuses)),
                                             "yes" if changed else "no",
                                             "yes" if same else "no"),
              "0; yes; yes", statuses == [0] and changed and same)
        size = rep.get("exchange_bytes", 0)
        t.row("load of 277 lines (%d bytes), key to its first page" % size,
              fmt_ms(median_range([r["load_ns"] for r in good])))
        t.row("dump of 277 lines, key to the page again",
              fmt_ms(median_range([r["dump_ns"] for r in good])))
    elif not good:
        errors.append("write-back, load and dump: no run succeeded")

    # The system calls of the text exchange.
    xs = rep.get("exchange_syscalls")
    if xs and "error" not in xs:
        size = rep.get("exchange_bytes", 0)
        blocks = -(-size // BLOCK)
        reads = xs["load"]["reads"]
        ends = sum(1 for n in reads if n == 0)
        t.row("file reads, load of %d bytes" % size,
              "%d (%d with data, %d at the end returning 0)" % (len(reads), len(reads) - ends,
                                                                 ends),
              "%d: the %d blocks of %d bytes and one read that returns 0" % (
                  blocks + 1, blocks, BLOCK), len(reads) == blocks + 1 and ends == 1)
        writes = xs["dump"]["writes"]
        t.row("file writes, dump of %d bytes" % size,
              "%d, the largest %d bytes" % (len(writes), max(writes or [0])),
              "%d: ceil(%d / %d), none over %d bytes" % (blocks, size, BLOCK, BLOCK),
              len(writes) == blocks and max(writes or [0]) <= BLOCK)
        for name in ("load", "dump", "exit"):
            c = xs[name]
            files = ", ".join("%s %d" % kv for kv in sorted(c["files"].items()))
            label = {"exit": "write-back (Esc to the end)"}.get(name, name)
            t.row("system calls, %s" % label,
                  "%d in all: files %d (%s); terminal: %d writes, %d reads, %d waits" % (
                      c["total"], c["file_total"], files, c["terminal"]["write"],
                      c["terminal"]["read"], c["terminal"]["wait"]))
    elif xs:
        errors.append("system calls of load and dump: %s" % xs["error"].splitlines()[0])

    met = sum(1 for _, ok in t.checks if ok)
    w("Checks met: %d of %d%s." % (met, len(t.checks), "" if met == len(t.checks) else
                                   " (not met: %s)" % "; ".join(
                                       f for f, ok in t.checks if not ok)))
    w("")
    w("| figure | measured: median (min-max) | goal | met |")
    w("|---|---|---|---|")
    out.extend(t.rows)
    if timed:
        # The bytes of each step by kind, from the first run (the counts of
        # the runs are the same where the min-max above shows one number).
        first = timed[0]
        w("")
        w("Bytes to the terminal by kind (first run); the glyph text changed is the least "
          "that any presenter sending each changed glyph must send:")
        w("")
        w("| step | all | glyph text changed | %s |" % " | ".join(KINDS))
        w("|---|---|---|%s" % ("---|" * len(KINDS)))
        for step in STEPS:
            if step in first:
                rec = first[step]
                w("| %s | %d | %d | %s |" % (labels.get(step, step), rec["bytes"],
                                             rec["glyph_text"], " | ".join(
                                                 "%d" % rec["kinds"][k] for k in KINDS)))
    if errors:
        w("")
        w("Not measured:")
        for e in sorted(set(errors)):
            w("- " + e)
    return "\n".join(out)


if __name__ == "__main__":
    main()
