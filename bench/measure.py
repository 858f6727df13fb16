"""The side-by-side measurements: timed runs, the loader, system calls and
instructions."""

import os
import re
import shutil
import subprocess
import time

from session import ScreenTimeout
from common import STEPS
from wire import byte_kinds, cells_of, glyph_text_bytes, line_text_bytes


def step_record(step, before, after, scrolled=None):
    record = {"ns": step.latency_ns, "bytes": step.bytes, "chunks": step.chunks,
              "glyph_text": glyph_text_bytes(before, after, scrolled),
              "kinds": byte_kinds(step.data)}
    if scrolled:
        record["new_line"] = line_text_bytes(after[scrolled[1] if scrolled[2] > 0 else scrolled[0]])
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
        if getattr(p, "start_only", False):
            s.kill()
            return run
        for name in STEPS[1:]:
            for key, screen in p.before_step(name):
                s.send(key)
                s.expect("the screen before " + name, screen)
                shown = cells_of(s.screen)
            before = shown
            step = s.send(p.keys[name])
            s.expect("the screen after " + name, screens[name])
            shown = cells_of(s.screen)
            scroll = {"Down": 1, "Up": -1}.get(name)
            run[name] = step_record(step, before, shown,
                                    (*p.scrolled, scroll) if scroll else None)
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


def first_screen_bytes(bench, p):
    """The bytes of p's first screen, as they came."""
    s, _ = bench.start(p, keep_data=True)
    try:
        step = s.expect("the first screen", p.screens()["start"])
        data = step.data
        s.send(p.quit_key)
        s.wait_exit()
    except (ScreenTimeout, RuntimeError):
        s.kill()
        raise
    return data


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
    for name in STEPS[1:]:
        steps += [(name + " (before)", key, screen, 20) for key, screen in p.before_step(name)]
        steps.append((name, p.keys[name], screens[name], 20))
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
    settled first screen, after n PgDn, after n Down, after End and after n
    Down on the last page, which change nothing: the instructions to the
    first screen and per key."""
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
        # The last page, then Down there: keys that change nothing.
        s.send(p.keys["End"])
        s.expect("the last page", p.screens()["End"], timeout=120, quiet=0.3)
        dump()
        for _ in range(n):
            # It may send nothing at all: the screen is read once it is quiet.
            s.send(p.keys["Down"])
            s.drain(quiet=0.3)
            if not p.screens()["End"](s.screen):
                raise ScreenTimeout("the last page after Down", s.screen, s.eof)
        dump()
        s.send(p.quit_key)
        s.wait_exit(timeout=120)
    except (ScreenTimeout, RuntimeError, subprocess.SubprocessError, OSError):
        s.kill()
        raise
    return {"start": dumps[0], "PgDn": dumps[1] / n, "Down": dumps[2] / n,
            "same": dumps[4] / n}


def instructions(bench, progs, reps, n=6):
    out = {}
    for p in progs:
        got = {"n": n, "start": [], "PgDn": [], "Down": [], "same": []}
        try:
            for _ in range(reps):
                for k, v in callgrind_run(bench, p, n).items():
                    got[k].append(v)
        except (ScreenTimeout, RuntimeError, subprocess.SubprocessError, OSError) as e:
            got["error"] = str(e)
        out[p.name] = got
    return out
