#!/usr/bin/env python3
"""Measures lisero and the system's less side by side on the same text.

Both programs run in one invocation, alternating run by run (lisero, less,
lisero, less, ...), each on a fresh 80x25 pseudo-terminal with
TERM=xterm-256color and LANG=C.UTF-8, in a temporary directory of its own.
The text is lisero's own manual: lisero dumps its default document (F1 then
F6) and the CP437 lines are turned into UTF-8 for less, so both show the
same lines and the same first screen.  lisero runs on a copy of the program,
because a run that loads a document rewrites the program file.

A screen is complete when a model of the terminal (vt.py), fed with every
byte from the pseudo-terminal, shows exactly the expected rows: nothing is
assumed about how a program draws.

The side-by-side figures (lisero / less, with the goals):
  start       exec to the chunk that completes the first screen (<= 0.5)
  bytes       to the terminal for the first screen, PgDn, one Down, End and
              Home (less: space, j, G, g), up to the point where the program
              has gone quiet (each <= 1; the first screen also <= 1.15 times
              the glyph text it shows)
  memory      peak resident set, VmHWM, after the keys (<= 0.6)
  Ir          instructions to the first screen, and per PgDn and per Down
              (callgrind, dumped at each settled screen)
  loader      shared objects mapped, relocations (LD_DEBUG=statistics)
  writes      write(2) calls per key (lisero: exactly 1)
lisero alone:
  idle        CPU time and scheduler time slices over 3 s without a key
  write-back  Esc after a load until the process has ended, with the key
              decoder's Esc wait turned off (ESCDELAY=0), against writing
              and fsyncing one file of the program's size, renaming it over
              another of that size and fsyncing the directory (<= 1.5); the Esc wait
              itself is measured apart
  exchange    load and dump of a 277-line document: time, and system calls
              against the 128-byte blocks of the text stream

This is a measurement, not a test: its exit status says only whether it
could measure.  Medians come with min-max.

    python3 bench/bench.py [--program build/lisero] [--runs 20] [--quick]
    python3 bench/bench.py --render bench/out/last.json [--paste]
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

ESC = b"\x1b"
STEPS = ["start", "PgDn", "Down", "End", "Home"]
LABELS = {"start": "first screen", "PgDn": "PgDn", "Down": "one Down", "End": "End",
          "Home": "Home", "exit": "quit key to the end"}
BLOCK = 128  # the text stream's buffer

# The goals, as ratios.
START_GOAL = 0.5        # exec to the first screen, times less's
MEMORY_GOAL = 0.6       # peak resident memory, times less's
BYTES_GOAL = 1.0        # bytes of each step, times less's
FIRST_TEXT_GOAL = 1.15  # bytes of the first screen, times the glyph text it shows
WRITEBACK_GOAL = 1.5    # times a durable replace of one file of the program's size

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


def rel(path):
    """A path as the table shows it: relative to the checkout, and only the
    name of a file outside it, so that no path of the machine is printed."""
    path = os.path.relpath(os.path.abspath(path), ROOT)
    if path.startswith(".."):
        return "%s (outside the checkout)" % os.path.basename(path)
    return path


# ---------------------------------------------------------------- the programs

def rows_test(rows, last_row):
    """A test of the screen: rows 1 to 24 as given, and row 25 by last_row."""
    def test(screen):
        for r, want in enumerate(rows):
            if screen.row(r) != want:
                return False
        return last_row(screen)
    return test


class Lisero:
    """How to start lisero, its keys and what its screens look like."""

    name = "lisero"
    quit_key = ESC
    env = {}
    keys = {"PgDn": b"\x1b[6~", "Down": b"\x1bOB", "End": b"\x1bOF", "Home": b"\x1bOH"}
    scrolled = (1, 23)  # the rows that one Down moves: the page under the title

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
        rows = [doc[0][:79].rstrip()]
        for i in range(23):
            k = top + i
            rows.append(doc[k].rstrip() if k < len(doc) else "")
        status = status.rstrip()
        # The last cell of the screen is not asked for: a program may leave it.
        return rows_test(rows, lambda sc: "".join(sc.cells[24][:79]).rstrip() == status)

    def screens(self):
        """The expected screen after the start and after each key, by step."""
        last = len(self.doc) - 23
        return {"start": self.page(1, STATPGDN), "PgDn": self.page(24, STATDFLT),
                "Down": self.page(25, STATDFLT),  # an arrow leaves the last page
                "End": self.page(last, STATPGUP), "Home": self.page(1, STATPGDN)}

    def pages(self, n):
        """The screens after 0..n PgDn, then after 1..n Down from there."""
        pg = [self.page(1 + 23 * i, STATPGDN if i == 0 else STATDFLT) for i in range(n + 1)]
        dn = [self.page(1 + 23 * n + i, STATDFLT) for i in range(1, n + 1)]
        return pg, dn

    @staticmethod
    def status_has(text):
        return lambda screen: text in screen.row(24)


class Less:
    """The system's less on the same lines as a UTF-8 file.  It shows 24 lines
    above its prompt, lisero the title and a page of 23 lines, so its first
    screen is lisero's (the title, then lines 1 to 23).  With a window of 23
    lines (-z23) its next page moves as far as lisero's PgDn, and after every
    key both show the same last line of the document: one line down scrolls
    in the same line.  Its keys for the moves are space (next page), j (down
    one line), G (end) and g (home)."""

    name = "less"
    quit_key = b"q"
    env = {"LESSHISTFILE": "-"}
    keys = {"PgDn": b" ", "Down": b"j", "End": b"G", "Home": b"g"}
    scrolled = (0, 23)
    file = "document.txt"

    def __init__(self, doc, path):
        self.doc = doc
        self.program = path

    def prepare(self, workdir):
        with open(os.path.join(workdir, self.file), "w", encoding="utf-8") as f:
            f.write("\n".join(self.doc) + "\n")

    def argv(self, workdir):
        return [self.program, "-z23", self.file]

    def window(self, top):
        rows = [self.doc[top + i].rstrip() if top + i < len(self.doc) else "~"
                for i in range(24)]
        # Its prompt: the file name at first, ":" after a key, "(END)" at the end.
        prompts = (self.file, ":", "(END)")
        return rows_test(rows, lambda sc: sc.row(24) in prompts)

    def screens(self):
        last = len(self.doc) - 24
        return {"start": self.window(0), "PgDn": self.window(23), "Down": self.window(24),
                "End": self.window(last), "Home": self.window(0)}

    def pages(self, n):
        pg = [self.window(23 * i) for i in range(n + 1)]
        dn = [self.window(23 * n + i) for i in range(1, n + 1)]
        return pg, dn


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
        self.count = 0
        self.unknown = {}  # controls the screen model did not act on, by program

    def workdir(self):
        self.count += 1
        d = os.path.join(self.root, "run%04d" % self.count)
        os.mkdir(d)
        return d

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, prog, workdir=None, wrapper=(), keep_data=False, env=None):
        workdir = workdir or self.workdir()
        prog.prepare(workdir)
        argv = list(wrapper) + prog.argv(workdir)
        full = environment(self.home)
        full.update(prog.env)
        full.update(env or {})
        s = Session(argv, workdir, full, keep_data=keep_data)
        s.program_name = prog.name
        return s, workdir

    def note_model(self, s):
        seen = self.unknown.setdefault(s.program_name, {})
        for what, n in s.screen.unknown.items():
            seen[what] = seen.get(what, 0) + n


def median_range(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values),
            "max": max(values), "n": len(values)}


def ms(ns):
    return ns / 1e6


def first_line(e):
    return str(e).splitlines()[0] if str(e) else type(e).__name__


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
        return None, "the dump did not work: %s" % first_line(e)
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


def glyph_text_bytes(before, after, scrolled=None):
    """The UTF-8 bytes of the glyphs that a step changed on the screen: every
    cell up to the last glyph of its row that does not show what it showed
    before (a blank that replaces a glyph counts as one byte; the first
    screen is drawn over a blank one).  A presenter that sends each glyph it
    changes must send at least these bytes; what it sends beyond them are
    escape sequences, moves and blanks.  With scrolled (first, last row), those
    rows moved up by one line, which a scroll command does without sending a
    glyph, so each of them is compared with the row below it before, and the
    row scrolled in with a blank row."""
    blank = [" "] * len(after[0])
    total = 0
    for r, row in enumerate(after):
        if before is None:
            old = blank
        elif scrolled and scrolled[0] <= r <= scrolled[1]:
            old = before[r + 1] if r < scrolled[1] else blank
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
    """The least command that scrolls lisero's page (rows 2 to 24) up by one
    line in the terminal description: set the scroll region, go to its last
    row, index, and set the region back to the whole screen.  Python's curses
    module only reads the description."""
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

def step_record(step, before, after, scrolled=None):
    record = {"ns": step.latency_ns, "bytes": step.bytes, "chunks": step.chunks,
              "glyph_text": glyph_text_bytes(before, after, scrolled),
              "kinds": byte_kinds(step.data)}
    if scrolled:
        record["new_line"] = line_text_bytes(after[scrolled[1]])
    return record


def timed_run(bench, p):
    """Start, PgDn, Down, End, Home, quit, on a fresh copy."""
    screens = p.screens()
    s, _ = bench.start(p, keep_data=True)
    run = {}
    try:
        step = s.expect("the first screen", screens["start"])
        shown = cells_of(s.screen)
        run["start"] = step_record(step, None, shown)
        run["start_cpu_ns"] = s.cpu_since_exec_ns()
        for name in STEPS[1:]:
            before = shown
            step = s.send(p.keys[name])
            s.expect("the screen after " + name, screens[name])
            shown = cells_of(s.screen)
            run[name] = step_record(step, before, shown,
                                    p.scrolled if name == "Down" else None)
        run["peak_rss_kib"] = s.peak_rss_kib()
        run["keys_cpu_ns"] = s.cpu_since_exec_ns() - run["start_cpu_ns"]
        quit_step = s.send(p.quit_key)
        s.wait_exit()
        run["exit"] = {"ns": s.exited_at - quit_step.sent_at, "bytes": quit_step.bytes}
        run["status"] = s.exit_status
    except (ScreenTimeout, RuntimeError) as e:
        s.kill()
        run["error"] = str(e)
    bench.note_model(s)
    return run


def timed_runs(bench, progs, runs):
    """runs of each program, alternating: A B A B ..."""
    results = {p.name: [] for p in progs}
    for _ in range(runs):
        for p in progs:
            results[p.name].append(timed_run(bench, p))
    return results


def quit_runs(bench, p, runs, env):
    """Start and quit at once, with env: the quit key to the end."""
    out = []
    for _ in range(runs):
        s, _ = bench.start(p, env=env)
        try:
            s.expect("the first screen", p.screens()["start"])
            step = s.send(p.quit_key)
            s.wait_exit()
            out.append(s.exited_at - step.sent_at)
        except (ScreenTimeout, RuntimeError):
            s.kill()
    return out


def idle_runs(bench, p, runs, seconds=3.0):
    out = []
    for _ in range(runs):
        s, _ = bench.start(p)
        try:
            s.expect("the first screen", p.screens()["start"], quiet=0.3)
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


def loader_run(bench, p):
    """One run with the dynamic loader's statistics on: the shared objects
    mapped at the first screen, and the relocations the loader did."""
    wd = bench.workdir()
    log = os.path.join(bench.root, "ld-%s" % p.name)
    s, _ = bench.start(p, workdir=wd, env={"LD_DEBUG": "statistics", "LD_DEBUG_OUTPUT": log})
    out = {}
    try:
        s.expect("the first screen", p.screens()["start"], quiet=0.3)
        objects = set()
        with open("/proc/%d/maps" % s.pid) as f:
            for line in f:
                parts = line.split(None, 5)
                if len(parts) == 6 and re.search(r"\.so(\.|$)", parts[5].strip()):
                    objects.add(os.path.basename(parts[5].strip()))
        out["objects"] = sorted(objects)
        s.send(p.quit_key)
        s.wait_exit()
    except (ScreenTimeout, RuntimeError, OSError) as e:
        s.kill()
        return {"error": str(e)}
    text = ""
    for name in os.listdir(bench.root):
        if name.startswith("ld-%s." % p.name):
            with open(os.path.join(bench.root, name), errors="replace") as f:
                text += f.read()
    for key, pattern in (("relocations", r"final number of relocations: (\d+)"),
                         ("relative", r"number of relative relocations: (\d+)"),
                         ("cycles", r"total startup time in dynamic loader: (\d+)")):
        m = re.search(pattern, text)
        out[key] = int(m.group(1)) if m else None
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
    wrapper = [shutil.which("strace") or "strace", "-f", "-ttt", "-s", "0"]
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
    steps = [("start", None, screens["start"], 20)]
    steps += [(name, p.keys[name], screens[name], 20) for name in STEPS[1:]]
    try:
        per, _ = traced_session(bench, p, steps, "write,writev,pwrite64,pwritev")
    except (ScreenTimeout, RuntimeError) as e:
        return {"error": str(e)}
    return {name: len(calls) for name, calls in per.items()}


def callgrind_totals(path):
    with open(path) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError("no totals in the callgrind output")


def callgrind_run(bench, p, n):
    """One run under callgrind, its counters dumped (and so reset) at the
    settled first screen, after n PgDn and after n Down: the instructions to
    the first screen and per key."""
    wd = bench.workdir()
    outfile = os.path.join(bench.root, "callgrind-%d.out" % bench.count)
    wrapper = [shutil.which("valgrind") or "valgrind", "--tool=callgrind",
               "--callgrind-out-file=" + outfile,
               "--log-file=" + os.path.join(bench.root, "callgrind-%d.log" % bench.count)]
    pages, lines = p.pages(n)
    s, _ = bench.start(p, workdir=wd, wrapper=wrapper)
    dumps = []

    def dump():
        subprocess.run([shutil.which("callgrind_control") or "callgrind_control", "-d",
                        str(s.pid)], capture_output=True, timeout=60, check=True)
        part = "%s.%d" % (outfile, len(dumps) + 1)
        deadline = time.monotonic() + 30
        while True:
            try:
                dumps.append(callgrind_totals(part))
                return
            except (OSError, RuntimeError):
                if time.monotonic() > deadline:
                    raise RuntimeError("callgrind wrote no dump")
                time.sleep(0.05)
    try:
        s.expect("the first screen", pages[0], timeout=120, quiet=0.3)
        dump()
        for shown in pages[1:]:
            s.send(p.keys["PgDn"])
            s.expect("a page", shown, timeout=120, quiet=0.3)
        dump()
        for shown in lines:
            s.send(p.keys["Down"])
            s.expect("a line", shown, timeout=120, quiet=0.3)
        dump()
        s.send(p.quit_key)
        s.wait_exit(timeout=120)
    except (ScreenTimeout, RuntimeError, subprocess.SubprocessError, OSError):
        s.kill()
        raise
    return {"start": dumps[0], "PgDn": dumps[1] / n, "Down": dumps[2] / n}


def instructions(bench, progs, reps, n=6):
    out = {}
    for p in progs:
        got = {"n": n, "start": [], "PgDn": [], "Down": []}
        try:
            for _ in range(reps):
                for k, v in callgrind_run(bench, p, n).items():
                    got[k].append(v)
        except (ScreenTimeout, RuntimeError, subprocess.SubprocessError, OSError) as e:
            got["error"] = str(e)
        out[p.name] = got
    return out


# ---------------------------------------------------------------- lisero alone: files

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


# ---------------------------------------------------------------- report

def less_version(path):
    r = subprocess.run([path, "--version"], capture_output=True, text=True)
    return (r.stdout.splitlines() or ["?"])[0].strip()


def machine(bench, lisero_path, less_path):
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
    info["temporary directory"] = "on %s" % (fs or "?")
    info["lisero"] = "%s, %d bytes" % (rel(lisero_path), os.path.getsize(lisero_path))
    commit = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    if commit:
        info["commit"] = commit
    cache = os.path.join(os.path.dirname(os.path.abspath(lisero_path)), "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    info["build"] = line.split("=", 1)[1].strip() or "(no type)"
    info["less"] = "%s, %d bytes" % (less_version(less_path), os.path.getsize(less_path))
    info["python"] = platform.python_version()
    info["date"] = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return info


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "lisero"))
    ap.add_argument("--less", default=shutil.which("less"))
    ap.add_argument("--runs", type=int, default=20, help="timed runs of each program")
    ap.add_argument("--quick", action="store_true", help="5 runs, no callgrind")
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--no-strace", action="store_true")
    ap.add_argument("--keep", action="store_true", help="keep the temporary directory")
    ap.add_argument("--json", default=os.path.join(HERE, "out", "last.json"))
    ap.add_argument("--render", metavar="JSON", help="print the table of a saved run, measure nothing")
    ap.add_argument("--paste", action="store_true",
                    help="also put the table into bench/README.md and the headline into README.md")
    args = ap.parse_args()
    if args.render:
        with open(args.render) as f:
            report = json.load(f)
        print(render(report))
        if args.paste:
            paste(report)
        return
    if args.quick:
        args.runs, args.no_callgrind = 5, True
    lisero_path = os.path.abspath(args.program)
    if not os.access(lisero_path, os.X_OK):
        sys.exit("bench: no program at %s (build it first, or use scripts/bench.sh)"
                 % rel(lisero_path))
    if not args.less or not os.access(args.less, os.X_OK):
        sys.exit("bench: less is not installed (scripts/setup.sh --bench)")
    have_strace = shutil.which("strace") and not args.no_strace
    have_valgrind = (shutil.which("valgrind") and shutil.which("callgrind_control")
                     and not args.no_callgrind)

    bench = Bench(args)
    # The command that made the figures (--paste does not change them).
    command = os.environ.get("BENCH_COMMAND") or " ".join(
        ["python3", "bench/bench.py"] + sys.argv[1:])
    command = " ".join(w for w in command.split(" ") if w != "--paste")
    report = {"command": command, "runs": args.runs}
    notes = []
    if not have_strace:
        notes.append("write(2) calls and system calls: %s" % (
            "--no-strace" if args.no_strace else "strace is not installed"))
    if not have_valgrind:
        notes.append("instructions: %s" % (
            "--no-callgrind or --quick" if args.no_callgrind else "valgrind is not installed"))
    if args.runs < 20:
        notes.append("fewer than 20 timed runs (%d): a trial, not a measurement" % args.runs)
    started = time.monotonic()
    try:
        report["machine"] = machine(bench, lisero_path, args.less)
        doc, why = dump_document(bench, lisero_path)
        if doc is None:
            doc = source_document()
            report["document"] = "record/default_document.txt (%s)" % why
        else:
            report["document"] = "lisero's dump (F1, F6), CP437 to UTF-8, %d lines" % len(doc)
            if doc != source_document():
                report["document"] += "; differs from record/default_document.txt"
        lisero = Lisero(doc, lisero_path)
        less = Less(doc, args.less)
        progs = [lisero, less]
        reps = 3 if args.runs >= 10 else 1

        print("measuring: %d timed runs of each, alternating ..." % args.runs, file=sys.stderr)
        report["timed"] = timed_runs(bench, progs, args.runs)
        print("measuring: shared objects and relocations ...", file=sys.stderr)
        report["loader"] = {p.name: loader_run(bench, p) for p in progs}
        if have_strace:
            print("measuring: write(2) calls per key ...", file=sys.stderr)
            report["writes"] = {p.name: write_counts(bench, p) for p in progs}
        if have_valgrind:
            print("measuring: instructions (callgrind) ...", file=sys.stderr)
            report["instructions"] = instructions(bench, progs, reps)
        print("measuring: lisero idle ...", file=sys.stderr)
        report["idle"] = idle_runs(bench, lisero, reps)
        print("measuring: lisero's Esc wait, load, dump and write-back ...", file=sys.stderr)
        report["quit_no_wait"] = quit_runs(bench, lisero, max(5, args.runs), NO_ESC_WAIT)
        report["replace"] = []
        report["exchange"], data = exchange_runs(bench, lisero, max(5, args.runs),
                                                 report["replace"])
        if have_strace and all("error" not in r for r in report["exchange"]):
            try:
                report["exchange_syscalls"] = exchange_syscalls(bench, lisero, data)
            except (ScreenTimeout, RuntimeError) as e:
                report["exchange_syscalls"] = {"error": str(e)}
        report["document_lines"] = len(doc)
        report["exchange_bytes"] = len(data)
        scroll = scroll_command()
        report["scroll_command"] = scroll and [piece.decode("latin-1") for piece in scroll]
        report["model_unknown"] = bench.unknown
        report["notes"] = notes
        report["seconds"] = round(time.monotonic() - started)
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
    base = os.path.splitext(args.json)[0]
    with open(base + ".md", "w") as f:
        f.write(table + "\n")
    with open(base + "-headline.md", "w") as f:
        f.write(render_headline(report) + "\n")
    if args.paste:
        paste(report)


# ---------------------------------------------------------------- the table

def fmt_ms(stat):
    if not stat:
        return "n/a"
    return "%.2f ms (%.2f-%.2f)" % (ms(stat["median"]), ms(stat["min"]), ms(stat["max"]))


def fmt_num(stat, unit="", fmt="{:,.0f}"):
    if not stat:
        return "n/a"
    if stat["min"] == stat["max"]:
        return fmt.format(stat["median"]) + unit
    return "%s%s (%s-%s)" % (fmt.format(stat["median"]), unit, fmt.format(stat["min"]),
                              fmt.format(stat["max"]))


def fmt_ratio(a, b):
    if a is None or b is None or b == 0:
        return "n/a"
    return "%.2f" % (a / b)


def med(stat):
    return stat["median"] if stat else None


class Table:
    """Rows of a table, and the tally of the goals."""

    def __init__(self, head):
        self.head = head
        self.rows = []

    def row(self, *cells):
        self.rows.append("| " + " | ".join(str(c) for c in cells) + " |")

    def lines(self):
        return (["| " + " | ".join(self.head) + " |", "|" + "---|" * len(self.head)]
                + self.rows)


class Figures:
    """What render and render_headline both need from a report."""

    def __init__(self, rep):
        self.rep = rep
        self.errors = list(rep.get("notes", []))
        self.checks = []  # (figure, value shown, goal shown, met)
        self.timed = {}
        for name, runs in rep["timed"].items():
            self.timed[name] = [r for r in runs if "error" not in r]
            for r in runs:
                if "error" in r:
                    self.errors.append("a timed run of %s: %s" % (name, first_line(r["error"])))

    def stat(self, name, key, field=None):
        return median_range([(r[key][field] if field else r[key])
                             for r in self.timed.get(name, []) if key in r])

    def check(self, figure, value, goal, met):
        self.checks.append((figure, value, goal, met))
        return "yes" if met else "**no**"

    def ratio_check(self, figure, a, b, goal):
        """A lisero / less ratio against its goal: the row's last two cells."""
        if a is None or b is None or b == 0:
            return "n/a", ""
        r = a / b
        return "%.2f" % r, self.check(figure, "%.2f" % r, "at most %g" % goal, r <= goal)


def side_by_side(f):
    rep = f.rep
    t = Table(["figure", "lisero", "less", "lisero / less", "goal", "met"])
    n = min(len(f.timed.get("lisero", [])), len(f.timed.get("less", [])))

    def times(label, key, field=None, goal=None, figure=None):
        a, b = f.stat("lisero", key, field), f.stat("less", key, field)
        if goal:
            r, met = f.ratio_check(figure or label, med(a), med(b), goal)
            t.row(label, fmt_ms(a), fmt_ms(b), r, "at most %g" % goal, met)
        else:
            t.row(label, fmt_ms(a), fmt_ms(b), fmt_ratio(med(a), med(b)), "reported", "")

    times("exec to the full first screen, median (min-max) of %d runs each" % n, "start", "ns",
          START_GOAL, "exec to the full first screen")
    times("CPU time from exec to the settled first screen", "start_cpu_ns")
    ins = rep.get("instructions", {})
    ia, ib = ins.get("lisero", {}), ins.get("less", {})
    if ia or ib:
        a, b = median_range(ia.get("start", [])), median_range(ib.get("start", []))
        t.row("instructions to the first screen (callgrind, runs: %d)" % (a["n"] if a else 0),
              fmt_num(a), fmt_num(b), fmt_ratio(med(a), med(b)), "reported", "")
    ld = rep.get("loader", {})
    la, lb = ld.get("lisero", {}), ld.get("less", {})
    if la or lb:
        def objects(x):
            return "n/a" if "objects" not in x else str(len(x["objects"]))
        t.row("shared objects mapped at the first screen (/proc/PID/maps)", objects(la),
              objects(lb), "", "reported", "")

        def relocs(x):
            if "objects" not in x:
                return "n/a"
            if x.get("relocations") is None:
                return "none (no dynamic loader)"
            text = "{:,} symbol, {:,} relative".format(x["relocations"], x.get("relative") or 0)
            if x.get("cycles"):
                text += "; {:,} cycles in the loader".format(x["cycles"])
            return text
        t.row("relocations by the dynamic loader (LD_DEBUG=statistics)", relocs(la), relocs(lb),
              "", "reported", "")
        for name, x in (("lisero", la), ("less", lb)):
            if "error" in x:
                f.errors.append("shared objects of %s: %s" % (name, first_line(x["error"])))
    a, b = f.stat("lisero", "peak_rss_kib"), f.stat("less", "peak_rss_kib")
    r, met = f.ratio_check("peak memory (VmHWM)", med(a), med(b), MEMORY_GOAL)
    t.row("peak memory (VmHWM, after the keys)", fmt_num(a, " KiB"), fmt_num(b, " KiB"), r,
          "at most %g" % MEMORY_GOAL, met)
    for step in STEPS:
        a, b = f.stat("lisero", step, "bytes"), f.stat("less", step, "bytes")
        key = "" if step == "start" else " (less: %s)" % {
            "PgDn": "space", "Down": "j", "End": "G", "Home": "g"}[step]
        label = "bytes to the terminal: %s%s" % (LABELS[step], key)
        r, met = f.ratio_check(label, med(a), med(b), BYTES_GOAL)
        t.row(label, fmt_num(a), fmt_num(b), r, "at most %g" % BYTES_GOAL, met)
    a, b = f.stat("lisero", "start", "bytes"), f.stat("less", "start", "bytes")
    ga, gb = f.stat("lisero", "start", "glyph_text"), f.stat("less", "start", "glyph_text")
    if a and ga:
        ra = med(a) / max(1, med(ga))
        met = f.check("bytes of the first screen / the glyph text it shows", "%.2f" % ra,
                      "at most %g" % FIRST_TEXT_GOAL, ra <= FIRST_TEXT_GOAL)
        t.row("bytes of the first screen / the glyph text it shows (%s / %s bytes)" % (
            "%.0f" % med(ga), "%.0f" % med(gb) if gb else "n/a"),
            "%.2f" % ra, fmt_ratio(med(b), med(gb)) if b and gb else "n/a", "",
            "lisero at most %g" % FIRST_TEXT_GOAL, met)
    for step in STEPS[1:]:
        times("key to full screen: %s" % LABELS[step], step, "ns")
    times("CPU time for the four keys", "keys_cpu_ns")
    if ia or ib:
        for what in ("PgDn", "Down"):
            a, b = median_range(ia.get(what, [])), median_range(ib.get(what, []))
            t.row("instructions per %s (callgrind, %s keys)" % (LABELS[what], ia.get("n", "?")),
                  fmt_num(a), fmt_num(b), fmt_ratio(med(a), med(b)), "reported", "")
        for name, x in (("lisero", ia), ("less", ib)):
            if "error" in x:
                f.errors.append("%s under callgrind: %s" % (name, first_line(x["error"])))
    wr = rep.get("writes", {})
    if wr:
        wa, wb = wr.get("lisero", {}), wr.get("less", {})
        for step in STEPS + ["exit"]:
            a, b = wa.get(step), wb.get(step)
            if step in STEPS[1:]:
                met = f.check("write(2) calls: %s" % LABELS[step], a, "exactly 1", a == 1)
                goal = "lisero exactly 1"
            else:
                met, goal = "", "reported"
            t.row("write(2) calls: %s" % LABELS[step], "n/a" if a is None else a,
                  "n/a" if b is None else b, "", goal, met)
        for name, x in (("lisero", wa), ("less", wb)):
            if "error" in x:
                f.errors.append("%s under strace: %s" % (name, first_line(x["error"])))
    times("quit key (Esc / q) to the end, no load", "exit", "ns")
    return t


def lisero_alone(f):
    rep = f.rep
    t = Table(["figure", "measured: median (min-max)", "goal", "met"])
    idle = [r for r in rep.get("idle", []) if "error" not in r]
    for r in rep.get("idle", []):
        if "error" in r:
            f.errors.append("an idle run: %s" % first_line(r["error"]))
    if idle:
        cpu = max(r["cpu_ms"] for r in idle)
        slices = max(r["slices"] for r in idle)
        t.row("CPU while idle, 3 s, the most of %d runs" % len(idle), "%.3f ms" % cpu, "0 ms",
              f.check("CPU while idle", "%.3f ms" % cpu, "0 ms", cpu == 0))
        t.row("scheduler time slices while idle, 3 s, the most of %d runs" % len(idle),
              "%d" % slices, "0 (no wake-ups)",
              f.check("time slices while idle", slices, "0", slices == 0))

    # The Esc wait, apart from the write-back.
    with_wait = f.stat("lisero", "exit", "ns")
    no_wait = median_range(rep.get("quit_no_wait", []))
    wait = med(with_wait) - med(no_wait) if with_wait and no_wait else None
    t.row("Esc to the end, no load, with the key decoder's Esc wait", fmt_ms(with_wait),
          "reported", "")
    t.row("Esc to the end, no load, ESCDELAY=0", fmt_ms(no_wait), "reported", "")
    t.row("the key decoder's Esc wait (the difference of the two)",
          "n/a" if wait is None else "%.2f ms" % ms(wait), "25 ms", "")
    if wait is not None and wait < 15e6:
        f.errors.append("ESCDELAY=0 did not shorten the Esc wait (%.2f ms): the write-back "
                        "below includes it" % ms(wait))
    ex = rep.get("exchange", [])
    good = [r for r in ex if "error" not in r]
    for r in ex:
        if "error" in r:
            f.errors.append("load/dump/write-back: %s" % first_line(r["error"]))
    base = median_range(rep.get("replace", []))
    if good and base:
        wb = median_range([r["exit_ns"] for r in good])
        t.row("write-back: Esc after a load (F1 F9) to the end of the process, ESCDELAY=0, "
              "runs: %d" % wb["n"], fmt_ms(wb), "reported", "")
        t.row("baseline: write and fsync one file of the program's size, rename it over "
              "another of that size, fsync the directory", fmt_ms(base), "reported", "")
        t.row("write-back / baseline, of the medians", "%.2f" % (med(wb) / med(base)),
              "reported", "")
        # Each run against the baseline taken right after it: a busy disk
        # slows both.
        pairs = median_range([r["exit_ns"] / r["replace_ns"] for r in good
                              if r.get("replace_ns")])
        if pairs:
            r = pairs["median"]
            t.row("write-back / baseline, run by run", fmt_num(pairs, fmt="{:.2f}"),
                  "at most %g" % WRITEBACK_GOAL,
                  f.check("write-back / baseline", "%.2f" % r, "at most %g" % WRITEBACK_GOAL,
                          r <= WRITEBACK_GOAL))
        statuses = sorted(set(r["status"] for r in good))
        changed = all(r.get("program_changed") for r in good)
        same = all(r.get("dump_same") for r in good)
        shown = "%s; %s; %s" % ("/".join(map(str, statuses)), "yes" if changed else "no",
                                "yes" if same else "no")
        t.row("exit status after the write-back; program file rewritten; dump equal to the "
              "loaded file", shown, "0; yes; yes",
              f.check("the write-back's result", shown, "0; yes; yes",
                      statuses == [0] and changed and same))
        size = rep.get("exchange_bytes", 0)
        t.row("load of 277 lines (%d bytes), key to its first page" % size,
              fmt_ms(median_range([r["load_ns"] for r in good])), "reported", "")
        t.row("dump of 277 lines, key to the page again",
              fmt_ms(median_range([r["dump_ns"] for r in good])), "reported", "")
    elif not good:
        f.errors.append("write-back, load and dump: no run succeeded")

    xs = rep.get("exchange_syscalls")
    if xs and "error" not in xs:
        size = rep.get("exchange_bytes", 0)
        blocks = -(-size // BLOCK)
        reads = xs["load"]["reads"]
        ends = sum(1 for n in reads if n == 0)
        t.row("file reads, load of %d bytes" % size,
              "%d (%d with data, %d at the end returning 0)" % (len(reads), len(reads) - ends,
                                                                 ends),
              "the %d blocks of %d bytes, and at most one read that returns 0" % (
                  blocks, BLOCK),
              f.check("file reads of the load", len(reads), "%d or %d" % (blocks, blocks + 1),
                      len(reads) - ends == blocks and ends <= 1))
        writes = xs["dump"]["writes"]
        t.row("file writes, dump of %d bytes" % size,
              "%d, the largest %d bytes" % (len(writes), max(writes or [0])),
              "%d: ceil(%d / %d), none over %d bytes" % (blocks, size, BLOCK, BLOCK),
              f.check("file writes of the dump", len(writes), blocks,
                      len(writes) == blocks and max(writes or [0]) <= BLOCK))
        for name in ("load", "dump", "exit"):
            c = xs[name]
            files = ", ".join("%s %d" % kv for kv in sorted(c["files"].items()))
            label = {"exit": "write-back (Esc to the end)"}.get(name, name)
            t.row("system calls, %s" % label,
                  "%d in all: files %d (%s); terminal: %d writes, %d reads, %d waits" % (
                      c["total"], c["file_total"], files, c["terminal"]["write"],
                      c["terminal"]["read"], c["terminal"]["wait"]), "reported", "")
    elif xs:
        f.errors.append("system calls of load and dump: %s" % first_line(xs["error"]))

    down = f.stat("lisero", "Down", "bytes")
    down_text = f.stat("lisero", "Down", "new_line")
    scroll = rep.get("scroll_command")
    if down and down_text and scroll:
        shown = " ".join(piece.replace("\x1b", "ESC").replace("\n", "LF") for piece in scroll)
        t.row("bytes of one Down beyond the new line's own text (%.0f bytes)" % med(down_text),
              "%.0f" % (med(down) - med(down_text)),
              "reported; a scroll command is %d bytes (`%s`)" % (
                  sum(len(piece.encode("latin-1")) for piece in scroll), shown), "")
    return t


def kinds_table(f):
    t = Table(["program", "step", "all", "glyph text changed"] + KINDS)
    for name in ("lisero", "less"):
        runs = f.timed.get(name, [])
        if not runs:
            continue
        first = runs[0]  # the counts of the runs agree where the min-max shows one number
        for step in STEPS:
            if step in first:
                rec = first[step]
                t.row(name, LABELS[step], rec["bytes"], rec["glyph_text"],
                      *(rec["kinds"][k] for k in KINDS))
    return t


def header(rep, title):
    out = ["%s, %s" % (title, rep["machine"].get("date", "")), ""]
    for k, v in rep["machine"].items():
        if k != "date":
            out.append("- %s: %s" % (k, v))
    out.append("- document: %s" % rep["document"])
    out.append("- terminal: pseudo-terminal 80x25, TERM=xterm-256color, LANG=C.UTF-8, an empty "
               "HOME; less as `less -z23 document.txt`, LESS unset, LESSHISTFILE=-")
    out.append("- runs: %d of each program, alternating; the whole run took %s s" % (
        rep.get("runs", 0), rep.get("seconds", "?")))
    out.append("- command: `%s`" % rep["command"])
    return out


def render(rep):
    f = Figures(rep)
    main_t, alone_t, kinds_t = side_by_side(f), lisero_alone(f), kinds_table(f)
    out = header(rep, "lisero and less side by side")
    met = [c for c in f.checks if c[3]]
    out.append("")
    out.append("Goals met: %d of %d%s." % (len(met), len(f.checks), "" if len(met) == len(
        f.checks) else " (not met: %s)" % "; ".join(c[0] for c in f.checks if not c[3])))
    out += ["", "Side by side:", ""] + main_t.lines()
    out += ["", "lisero alone:", ""] + alone_t.lines()
    out += ["", "Bytes to the terminal by kind (first run of each); the glyph text changed is the "
            "least that any presenter sending each changed glyph must send:", ""]
    out += kinds_t.lines()
    unknown = rep.get("model_unknown") or {}
    if any(unknown.values()):
        out += ["", "Controls the screen model did not act on (they did not keep a screen from "
                "being complete, but check bench/vt.py if a figure looks wrong):"]
        for name, seen in sorted(unknown.items()):
            if seen:
                out.append("- %s: %s" % (name, ", ".join(
                    "%s (%d)" % kv for kv in sorted(seen.items()))))
    if f.errors:
        out += ["", "Not measured, or to read with care:"]
        out += ["- " + e for e in sorted(set(f.errors))]
    return "\n".join(out)


def render_headline(rep):
    """The ratios that the README's Performance section keeps."""
    f = Figures(rep)
    side_by_side(f)
    lisero_alone(f)
    out = ["Measured %s (%s, commit %s) by `%s`; lisero / less in one run:" % (
        rep["machine"].get("date", ""), rep["machine"].get("build", "?"),
        rep["machine"].get("commit", "?"), rep["command"]), ""]
    t = Table(["figure", "measured", "goal", "met"])
    for figure, value, goal, met in f.checks:
        t.row(figure, value, goal, "yes" if met else "**no**")
    return "\n".join(out + t.lines())


MARKS = {"table": ("<!-- bench: the last table -->", "<!-- bench: end of the table -->"),
         "headline": ("<!-- bench: the headline -->", "<!-- bench: end of the headline -->")}


def paste(rep):
    """Puts the table into bench/README.md and the headline into README.md,
    between their marks."""
    for path, key, text in ((os.path.join(HERE, "README.md"), "table", render(rep)),
                            (os.path.join(ROOT, "README.md"), "headline", render_headline(rep))):
        begin, end = MARKS[key]
        with open(path, encoding="utf-8") as fh:
            content = fh.read()
        i, j = content.find(begin), content.find(end)
        if i < 0 or j < i:
            print("bench: no marks for the %s in %s" % (key, rel(path)), file=sys.stderr)
            continue
        content = content[:i + len(begin)] + "\n\n" + text + "\n\n" + content[j:]
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(content)
        print("bench: pasted the %s into %s" % (key, rel(path)), file=sys.stderr)


if __name__ == "__main__":
    main()
