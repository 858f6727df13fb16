#!/usr/bin/env python3
"""Measures lisero against the system's less on the same document.

Both programs run in the same invocation, one after the other and run by
run, each on a fresh 80x25 pseudo-terminal with TERM=xterm-256color in a
UTF-8 locale.  The document that less shows is lisero's own default
document, dumped by lisero (F1 then F6) and turned into UTF-8 text, so both
show the same lines.  Every run works in a temporary directory on a copy of
the program, because a run that loads a document rewrites the program file.

The figures, and how each is taken:
  start       exec to the moment the first screen is complete (a screen
              model fed with the terminal's bytes shows all of it)
  bytes       counted on the pseudo-terminal for the first screen and for
              PgDn, Down, End and Home, up to the point where the program
              has gone quiet
  writes      write(2) calls per key, from strace -ttt, split at the moments
              the keys were sent
  idle        CPU time and scheduler time slices over 3 s without a key
              (/proc/PID/schedstat)
  Ir          instructions per PgDn and per Down: callgrind runs with N keys
              minus a run without, divided by N
  memory      maximum resident set (wait4)
  write-back  Esc after a load until the process has ended, against writing
              and fsyncing one file of the program's size
  exchange    load and dump of a 277-line document: time, and system calls
              by kind

This is a measurement, not a test: it checks nothing about time and its exit
status says only whether it could measure.  Medians come with min-max.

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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PGDN, DOWN, END, HOME = b"\x1b[6~", b"\x1bOB", b"\x1bOF", b"\x1bOH"
ESC = b"\x1b"
KEYS = [("PgDn", PGDN), ("Down", DOWN), ("End", END), ("Home", HOME)]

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


# ---------------------------------------------------------------- programs

class Program:
    """How to start one of the two programs and what its screens look like."""

    name = ""
    quit_key = b""

    def __init__(self, doc):
        self.doc = doc  # lines, the title first

    def argv(self, workdir):
        raise NotImplementedError

    def prepare(self, workdir):
        pass


class Lisero(Program):
    name = "lisero"
    quit_key = ESC

    def __init__(self, doc, program):
        super().__init__(doc)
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

    def status_has(self, text):
        return lambda screen: text in screen.row(24)


class Less(Program):
    name = "less"
    quit_key = b"q"

    def __init__(self, doc, less):
        super().__init__(doc)
        self.less = less

    def prepare(self, workdir):
        with open(os.path.join(workdir, "document.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(self.doc) + "\n")

    def argv(self, workdir):
        return [self.less, "document.txt"]

    def window(self, top):
        rows = [self.doc[top + i].rstrip() for i in range(24)]

        def test(screen):
            for r, want in enumerate(rows):
                if screen.row(r) != want:
                    return False
            return screen.row(24) != ""  # its prompt
        return test

    def screens(self):
        last = len(self.doc) - 24
        return [self.window(0), self.window(24), self.window(25),
                self.window(last), self.window(0)]


def environment(home):
    env = {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "HOME": home,
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "LESSHISTFILE": "-",
    }
    return env


# ---------------------------------------------------------------- helpers

class Bench:
    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="lisero-bench-")
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.env = environment(self.home)
        self.count = 0
        self.notes = []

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


# ---------------------------------------------------------------- the figures

def timed_runs(bench, progs, runs):
    """Start, PgDn, Down, End, Home, quit; every run on a fresh copy."""
    results = {p.name: [] for p in progs}
    for i in range(runs):
        for p in progs if i % 2 == 0 else list(reversed(progs)):
            screens = p.screens()
            s, _ = bench.start(p)
            run = {}
            try:
                step = s.expect("the first screen", screens[0])
                run["start"] = (step.latency_ns, step.bytes, step.chunks)
                run["start_cpu_ns"] = s.cpu_since_exec_ns()
                for (name, key), shown in zip(KEYS, screens[1:]):
                    step = s.send(key)
                    s.expect("the screen after " + name, shown)
                    run[name] = (step.latency_ns, step.bytes, step.chunks)
                run["peak_rss_kib"] = s.peak_rss_kib()
                run["keys_cpu_ns"] = s.cpu_since_exec_ns() - run["start_cpu_ns"]
                quit_step = s.send(p.quit_key)
                s.wait_exit()
                run["exit"] = (s.exited_at - quit_step.sent_at, quit_step.bytes,
                               quit_step.chunks)
                run["status"] = s.exit_status
            except (ScreenTimeout, RuntimeError) as e:
                s.kill()
                run["error"] = str(e)
            results[p.name].append(run)
    return results


def idle_runs(bench, progs, runs, seconds=3.0):
    out = {p.name: [] for p in progs}
    for _ in range(runs):
        for p in progs:
            s, _ = bench.start(p)
            try:
                s.expect("the first screen", p.screens()[0], quiet=0.3)
                cpu0, slices0, sw0 = s.sched()
                before = s.current.bytes
                time.sleep(seconds)
                s.drain(0.01)
                cpu1, slices1, sw1 = s.sched()
                out[p.name].append({"cpu_ms": (cpu1 - cpu0) / 1e6,
                                    "slices": slices1 - slices0,
                                    "wakeups": sw1 - sw0,
                                    "bytes": s.current.bytes - before})
                s.send(p.quit_key)
                s.wait_exit()
            except (ScreenTimeout, RuntimeError) as e:
                s.kill()
                out[p.name].append({"error": str(e)})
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
    wrapper = ["/usr/bin/strace", "-f", "-ttt", "-s", "0"]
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


def write_counts(bench, progs):
    out = {}
    for p in progs:
        screens = p.screens()
        steps = [("start", None, screens[0], 20)]
        steps += [(name, key, shown, 20) for (name, key), shown in zip(KEYS, screens[1:])]
        try:
            per, _ = traced_session(bench, p, steps, "write,writev,pwrite64,pwritev")
        except (ScreenTimeout, RuntimeError) as e:
            out[p.name] = {"error": str(e)}
            continue
        out[p.name] = {name: len(calls) for name, calls in per.items()}
    return out


def callgrind_total(bench, p, keys, shown_list):
    wd = bench.workdir()
    outfile = os.path.join(bench.root, "callgrind-%d.out" % bench.count)
    logfile = os.path.join(bench.root, "callgrind-%d.log" % bench.count)
    wrapper = ["/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=" + outfile,
               "--log-file=" + logfile]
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


def instructions(bench, progs, n=6):
    out = {}
    for p in progs:
        if isinstance(p, Lisero):
            pages = [p.shows(p.page(1 + 23 * i, STATPGDN if i == 0 else STATDFLT))
                     for i in range(n + 1)]
            lines = [p.shows(p.page(1 + i, STATPGDN)) for i in range(n + 1)]
        else:
            pages = [p.window(24 * i) for i in range(n + 1)]
            lines = [p.window(i) for i in range(n + 1)]
        try:
            base = callgrind_total(bench, p, [], pages[:1])
            pgdn = callgrind_total(bench, p, [PGDN] * n, pages)
            down = callgrind_total(bench, p, [DOWN] * n, lines)
        except (ScreenTimeout, RuntimeError) as e:
            out[p.name] = {"error": str(e)}
            continue
        out[p.name] = {"base": base, "PgDn": (pgdn - base) / n, "Down": (down - base) / n,
                       "n": n}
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
    info["work directory"] = "%s (%s)" % (os.path.dirname(bench.root), fs or "?")
    info["less"] = subprocess.run([less_path, "--version"], capture_output=True,
                                  text=True).stdout.splitlines()[0]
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


def fmt_ms(stat):
    if not stat:
        return "n/a"
    return "%.2f ms (%.2f-%.2f)" % (stat["median"], stat["min"], stat["max"])


def fmt_num(stat, unit=""):
    if not stat:
        return "n/a"
    med, lo, hi = stat["median"], stat["min"], stat["max"]
    if lo == hi:
        return "%d%s" % (med, unit)
    return "%g%s (%g-%g)" % (med, unit, lo, hi)


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "n/a"
    return "%.2f" % (a / b)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "lisero"))
    ap.add_argument("--less", default=shutil.which("less") or "/usr/bin/less")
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
            saved = json.load(f)
        print(render(saved, saved.get("runs", 0)))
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
    try:
        report["machine"] = machine(bench, lisero_path, args.less)
        doc, why = dump_document(bench, lisero_path)
        if doc is None:
            doc = source_document()
            report["document"] = ("record/default_document.txt (%s)" % why)
        else:
            report["document"] = "lisero's dump (F1, F6), CP437 to UTF-8, %d lines" % len(doc)
            if doc != source_document():
                report["document"] += "; differs from record/default_document.txt"
        lisero = Lisero(doc, lisero_path)
        less = Less(doc, args.less)
        progs = [lisero, less]

        print("measuring: %d timed runs each ..." % args.runs, file=sys.stderr)
        report["timed"] = timed_runs(bench, progs, args.runs)
        print("measuring: idle CPU ...", file=sys.stderr)
        report["idle"] = idle_runs(bench, progs, 3 if args.runs >= 10 else 1)
        if have_strace:
            print("measuring: write(2) calls per key ...", file=sys.stderr)
            report["writes"] = write_counts(bench, progs)
        if have_valgrind:
            print("measuring: instructions (callgrind) ...", file=sys.stderr)
            report["instructions"] = instructions(bench, progs)
        print("measuring: load, dump and write-back ...", file=sys.stderr)
        runs_x = max(5, args.runs)
        report["fsync"] = {}
        report["exchange"], data = exchange_runs(bench, lisero, runs_x, report["fsync"])
        if have_strace and all("error" not in r for r in report["exchange"]):
            try:
                report["exchange_syscalls"] = exchange_syscalls(bench, lisero, data)
            except (ScreenTimeout, RuntimeError) as e:
                report["exchange_syscalls"] = {"error": str(e)}
        report["document_lines"] = len(doc)
        report["down_line_bytes"] = {
            "lisero": len(doc[24 + 23].encode("utf-8")),
            "less": len(doc[24 + 24].encode("utf-8"))}
        report["exchange_bytes"] = len(data)
    finally:
        if args.keep:
            print("kept: " + bench.root, file=sys.stderr)
        else:
            bench.cleanup()
    os.makedirs(os.path.dirname(args.json), exist_ok=True)
    with open(args.json, "w") as f:
        json.dump(report, f, indent=1, default=str)
    table = render(report, args.runs)
    print(table)
    with open(os.path.splitext(args.json)[0] + ".md", "w") as f:
        f.write(table + "\n")


def render(rep, runs):
    out = []
    w = out.append
    w("lisero against less, %s" % rep["machine"].get("date", ""))
    w("")
    for k, v in rep["machine"].items():
        if k != "date":
            w("- %s: %s" % (k, v))
    w("- document: %s" % rep["document"])
    w("- terminal: pseudo-terminal 80x25, TERM=xterm-256color, LANG=C.UTF-8; less as "
      "`less document.txt`, LESS unset, LESSHISTFILE=-")
    w("- command: `%s`" % rep["command"])
    w("")
    errors = []
    timed = rep["timed"]

    def col(name, idx, step):
        vals = [r[step][idx] for r in timed[name] if step in r]
        for r in timed[name]:
            if "error" in r:
                errors.append("%s: %s" % (name, r["error"].splitlines()[0]))
        return median_range(vals)

    w("| figure | lisero | less | lisero / less | goal |")
    w("|---|---|---|---|---|")
    a = col("lisero", 0, "start")
    b = col("less", 0, "start")
    w("| start to first full screen, median of %d | %s | %s | %s | at most 0.5 |" % (
        a["n"] if a else 0, fmt_ms(a and {k: (ms(v) if k != "n" else v) for k, v in a.items()}),
        fmt_ms(b and {k: (ms(v) if k != "n" else v) for k, v in b.items()}),
        ratio(a and a["median"], b and b["median"])))
    conv = (lambda s: s and {k: (ms(v) if k != "n" else v) for k, v in s.items()})
    a = median_range([r["start_cpu_ns"] for r in timed["lisero"] if "start_cpu_ns" in r])
    b = median_range([r["start_cpu_ns"] for r in timed["less"] if "start_cpu_ns" in r])
    w("| CPU time from exec to the settled first screen | %s | %s | %s | reported |" % (
        fmt_ms(conv(a)), fmt_ms(conv(b)), ratio(a and a["median"], b and b["median"])))
    a = median_range([r["keys_cpu_ns"] for r in timed["lisero"] if "keys_cpu_ns" in r])
    b = median_range([r["keys_cpu_ns"] for r in timed["less"] if "keys_cpu_ns" in r])
    w("| CPU time for the four keys | %s | %s | %s | reported |" % (
        fmt_ms(conv(a)), fmt_ms(conv(b)), ratio(a and a["median"], b and b["median"])))
    for step, label in [("start", "first screen"), ("PgDn", "PgDn"), ("Down", "one Down"),
                        ("End", "End"), ("Home", "Home")]:
        a, b = col("lisero", 1, step), col("less", 1, step)
        goal = "at most 1"
        if step == "Down":
            lb = rep.get("down_line_bytes", {})
            goal += "; the new line itself is %s / %s bytes" % (lb.get("lisero", "?"),
                                                                  lb.get("less", "?"))
        w("| bytes to the terminal: %s | %s | %s | %s | %s |" % (
            label, fmt_num(a), fmt_num(b), ratio(a and a["median"], b and b["median"]), goal))
    lb = rep.get("down_line_bytes", {})
    if "lisero" in lb:
        a = col("lisero", 1, "Down")
        b = col("less", 1, "Down")
        a = a and a["median"] - lb["lisero"]
        b = b and b["median"] - lb["less"]
        w("| bytes to the terminal: one Down, beyond the new line's own text | %s | %s | %s |"
          " a scroll command |" % ("n/a" if a is None else "%d" % a,
                                   "n/a" if b is None else "%d" % b, ratio(a, b)))
    for step, label in [("PgDn", "PgDn"), ("Down", "one Down"), ("End", "End"),
                        ("Home", "Home")]:
        a, b = col("lisero", 0, step), col("less", 0, step)
        conv = (lambda s: s and {k: (ms(v) if k != "n" else v) for k, v in s.items()})
        w("| key to full screen: %s | %s | %s | %s | reported |" % (
            label, fmt_ms(conv(a)), fmt_ms(conv(b)), ratio(a and a["median"],
                                                             b and b["median"])))
    if "writes" in rep:
        wr = rep["writes"]
        for step in ("start", "PgDn", "Down", "End", "Home", "exit"):
            a = wr.get("lisero", {}).get(step, "n/a")
            b = wr.get("less", {}).get(step, "n/a")
            label = {"start": "first screen", "exit": "quit key to the end"}.get(step, step)
            goal = "exactly 1" if step in ("PgDn", "Down", "End", "Home") else "reported"
            w("| write(2) calls: %s | %s | %s | %s | %s |" % (
                label, a, b, ratio(a if isinstance(a, int) else None,
                                   b if isinstance(b, int) else None), goal))
        for name in ("lisero", "less"):
            if "error" in wr.get(name, {}):
                errors.append("%s under strace: %s" % (name, wr[name]["error"].splitlines()[0]))
    idle = rep["idle"]
    ia = median_range([r["cpu_ms"] for r in idle["lisero"] if "cpu_ms" in r])
    ib = median_range([r["cpu_ms"] for r in idle["less"] if "cpu_ms" in r])
    wa = median_range([r["slices"] for r in idle["lisero"] if "slices" in r])
    wb = median_range([r["slices"] for r in idle["less"] if "slices" in r])
    w("| CPU while idle, 3 s (runs: %d) | %s | %s | | 0 ms |" % (
        ia["n"] if ia else 0,
        "%.3f ms" % ia["median"] if ia else "n/a", "%.3f ms" % ib["median"] if ib else "n/a"))
    w("| scheduler time slices while idle, 3 s | %s | %s | | 0 (no wake-ups) |" % (
        fmt_num(wa), fmt_num(wb)))
    if "instructions" in rep:
        ins = rep["instructions"]
        for what in ("PgDn", "Down"):
            a = ins.get("lisero", {}).get(what)
            b = ins.get("less", {}).get(what)
            w("| instructions per %s (callgrind, %s keys less none) | %s | %s | %s | %s |" % (
                what, ins.get("lisero", {}).get("n", "?"),
                "{:,.0f}".format(a) if a is not None else "n/a",
                "{:,.0f}".format(b) if b is not None else "n/a", ratio(a, b),
                "at most 1" if what == "PgDn" else "reported"))
        a = ins.get("lisero", {}).get("base")
        b = ins.get("less", {}).get("base")
        w("| instructions, start and quit | %s | %s | %s | reported |" % (
            "{:,}".format(a) if a else "n/a", "{:,}".format(b) if b else "n/a", ratio(a, b)))
        for name in ("lisero", "less"):
            if "error" in ins.get(name, {}):
                errors.append("%s under callgrind: %s" % (
                    name, ins[name]["error"].splitlines()[0]))
    ma = median_range([r["peak_rss_kib"] for r in timed["lisero"] if "peak_rss_kib" in r])
    mb = median_range([r["peak_rss_kib"] for r in timed["less"] if "peak_rss_kib" in r])
    w("| peak memory (VmHWM, after the keys) | %s | %s | %s | at most 1 |" % (
        fmt_num(ma, " KiB"), fmt_num(mb, " KiB"), ratio(ma and ma["median"],
                                                       mb and mb["median"])))
    ea = col("lisero", 0, "exit")
    eb = col("less", 0, "exit")
    conv = (lambda s: s and {k: (ms(v) if k != "n" else v) for k, v in s.items()})
    w("| quit key (Esc / q) to the end, no load | %s | %s | %s | reported |" % (
        fmt_ms(conv(ea)), fmt_ms(conv(eb)), ratio(ea and ea["median"], eb and eb["median"])))
    ex = rep.get("exchange", [])
    good = [r for r in ex if "error" not in r]
    for r in ex:
        if "error" in r:
            errors.append("load/dump/write-back: %s" % r["error"].splitlines()[0])
    fs = median_range(rep.get("fsync", {}).get("write_fsync", []))
    fr = median_range(rep.get("fsync", {}).get("replace", []))
    if good:
        wb = median_range([r["exit_ns"] for r in good])
        net = wb["median"] - ea["median"] if ea else None
        w("| write-back: Esc after a load (F1 F9), to the end of the process (runs: %d) | %s | | | |" % (
            wb["n"], fmt_ms(conv(wb))))
        w("| limit: writing and fsyncing one file of the program's size | %s | | | |"
          % fmt_ms(conv(fs)))
        w("| the same, then a rename over the file and an fsync of the directory | %s | | | |"
          % fmt_ms(conv(fr)))
        w("| write-back / limit: as measured / without the quit time of Esc without a load | %s / %s |"
          " | | within 1.5 |" % (ratio(wb["median"], fs["median"]),
                                 ratio(net, fs["median"]) if net is not None else "n/a"))
        w("| write-back without that quit time / write, fsync, rename, fsync directory | %s | | |"
          " reported |" % (ratio(net, fr["median"]) if net is not None else "n/a"))
        statuses = sorted(set(r["status"] for r in good))
        changed = all(r.get("program_changed") for r in good)
        same = all(r.get("dump_same") for r in good)
        w("| exit status after write-back; program file rewritten; dump equal to the loaded "
          "file | %s; %s; %s | | | |" % (statuses, "yes" if changed else "NO",
                                         "yes" if same else "NO"))
        la = median_range([r["load_ns"] for r in good])
        da = median_range([r["dump_ns"] for r in good])
        w("| load of %d lines (%d bytes), key to its first page | %s | | | reported |" % (
            277, rep.get("exchange_bytes", 0), fmt_ms(conv(la))))
        w("| dump of %d lines, key to the page again | %s | | | reported |" % (
            277, fmt_ms(conv(da))))
    else:
        w("| write-back, load, dump | not measured | | | |")
        w("| writing and fsyncing one file of the program's size | %s | | | |" % fmt_ms(conv(fs)))
    xs = rep.get("exchange_syscalls")
    if xs and "error" not in xs:
        blocks = -(-rep.get("exchange_bytes", 0) // 128)
        for name in ("load", "dump", "exit"):
            c = xs[name]
            files = ", ".join("%s %d" % kv for kv in sorted(c["files"].items()))
            label = {"exit": "write-back (Esc to the end)"}.get(name, name)
            extra = ""
            if name == "load":
                extra = "; file reads %d (%d bytes in blocks of 128 = %d blocks)" % (
                    len(c["reads"]), rep.get("exchange_bytes", 0), blocks)
            if name == "dump":
                extra = "; file writes %d, largest %d bytes (%d blocks)" % (
                    len(c["writes"]), max(c["writes"] or [0]), blocks)
            w("| system calls, %s | %d in all: files %d (%s); terminal: %d writes, %d reads, "
              "%d waits%s | | | %s |" % (
                  label, c["total"], c["file_total"], files, c["terminal"]["write"],
                  c["terminal"]["read"], c["terminal"]["wait"], extra,
                  "no more than the blocks" if name != "exit" else "reported"))
    elif xs:
        errors.append("system calls of load and dump: %s" % xs["error"].splitlines()[0])
    if errors:
        w("")
        w("Not measured:")
        for e in sorted(set(errors)):
            w("- " + e)
    return "\n".join(out)


if __name__ == "__main__":
    main()
