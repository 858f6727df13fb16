"""The machine's description, and the tables made from a saved run."""

import datetime
import os
import platform
import subprocess
import sys
import textwrap

from common import (BLOCK, BYTES_GOAL, DOWN_IR_GOAL, FIRST_IR_GOAL, FIRST_TEXT_GOAL,
                    HERE, LABELS, MEMORY_GOAL, ROOT, SAME_IR_GOAL, START_GOAL, STEPS,
                    WRITEBACK_GOAL, first_line, median_range, ms, rel)
from wire import KINDS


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
    floor = f.stat("floor", "start", "ns")
    if floor:
        a, b = f.stat("lisero", "start", "ns"), f.stat("less", "start", "ns")
        t.row("exec to the full first screen: the floor program (static C, lisero's first screen "
              "in one write) in the lisero column", fmt_ms(floor), fmt_ms(b),
              fmt_ratio(med(floor), med(b)), "reported", "")
        # What lisero takes above the floor (its own start, libtinfo's
        # description, a position-independent program) is accepted: shown,
        # not held to a goal.
        t.row("exec to the full first screen: lisero / the floor program", fmt_ms(a),
              fmt_ms(floor), fmt_ratio(med(a), med(floor)), "reported", "")
    times("CPU time from exec to the settled first screen", "start_cpu_ns")
    ins = rep.get("instructions", {})
    ia, ib = ins.get("lisero", {}), ins.get("less", {})
    if ia or ib:
        a, b = median_range(ia.get("start", [])), median_range(ib.get("start", []))
        label = "instructions to the first screen"
        r, met = f.ratio_check(label, med(a), med(b), FIRST_IR_GOAL)
        t.row("%s (callgrind, runs: %d)" % (label, a["n"] if a else 0), fmt_num(a), fmt_num(b), r,
              "at most %g" % FIRST_IR_GOAL, met)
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
            "PgDn": "space", "Down": "j", "Up": "k", "End": "G", "Home": "g"}[step]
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
    times("CPU time for the keys", "keys_cpu_ns")
    if ia or ib:
        for what in ("PgDn", "Down"):
            a, b = median_range(ia.get(what, [])), median_range(ib.get(what, []))
            label = "instructions per %s" % LABELS[what]
            if what == "Down":
                r, met = f.ratio_check(label, med(a), med(b), DOWN_IR_GOAL)
                goal = "at most %g" % DOWN_IR_GOAL
            else:
                r, met, goal = fmt_ratio(med(a), med(b)), "", "reported"
            t.row("%s (callgrind, %s keys)" % (label, ia.get("n", "?")), fmt_num(a), fmt_num(b),
                  r, goal, met)
        a, b = median_range(ia.get("same", [])), median_range(ib.get("same", []))
        if a:
            label = "instructions per key that changes nothing (Down on the last page; less: j)"
            met = f.check("instructions per key that changes nothing", fmt_num(a),
                          "under {:,}".format(SAME_IR_GOAL), med(a) < SAME_IR_GOAL)
            t.row(label, fmt_num(a), fmt_num(b), fmt_ratio(med(a), med(b)),
                  "lisero under {:,}".format(SAME_IR_GOAL), met)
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
    """The goals alone, as measured, for bench/README.md."""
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


def render_summary(rep):
    """A few sentences for the README's Performance section: the figures a
    user cares about, with their units, against less."""
    f = Figures(rep)
    side_by_side(f)
    lisero_alone(f)

    def m(name, key, field=None):
        return med(f.stat(name, key, field))

    def about_ms(ns):
        return "%.1f ms" % ms(ns) if ns >= 1e6 else "%.2f ms" % ms(ns)

    def ratio(a, b):
        return "%.2f" % (a / b) if a is not None and b else "n/a"

    out = []
    start, start_less, floor = m("lisero", "start", "ns"), m("less", "start", "ns"), m(
        "floor", "start", "ns")
    if start and start_less:
        text = ("lisero shows its first screen about %s after it is started, %s of the time "
                "less takes to show the same text (%s)" % (about_ms(start),
                                                         ratio(start, start_less),
                                                         about_ms(start_less)))
        if floor:
            text += ("; a static C program that does nothing but write that screen takes %s"
                     % about_ms(floor))
        out.append(text + ".")
    rss, rss_less = m("lisero", "peak_rss_kib"), m("less", "peak_rss_kib")
    if rss and rss_less:
        out.append("It needs about %.1f MB of memory at most, %s of less's." % (
            rss / 1024, ratio(rss, rss_less)))
    steps = [(s, m("lisero", s, "bytes"), m("less", s, "bytes")) for s in STEPS]
    if all(a is not None and b is not None for _, a, b in steps):
        first = steps[0]
        keys = steps[1:]
        more = [LABELS[s] for s, a, b in keys if a > b]
        text = ("It sends %s bytes for the first screen (less: %s) and %s to %s bytes for a key "
                "(one line down to a page), each in one write" % (
                    "{:,.0f}".format(first[1]), "{:,.0f}".format(first[2]),
                    "{:,.0f}".format(min(a for _, a, _ in keys)),
                    "{:,.0f}".format(max(a for _, a, _ in keys))))
        if more:
            text += "; more than less only for %s (%s)" % (", ".join(more), ", ".join(
                "{:,.0f} against {:,.0f}".format(a, b) for s, a, b in keys if a > b))
        out.append(text + ".")
    ins = rep.get("instructions", {})
    ia, ib = ins.get("lisero", {}), ins.get("less", {})
    down, down_less = med(median_range(ia.get("Down", []))), med(median_range(ib.get("Down", [])))
    same = med(median_range(ia.get("same", [])))
    if down and down_less:
        text = "One line down costs about {:,.0f} instructions (less: {:,.0f})".format(
            round(down, -3), round(down_less, -3))
        if same:
            text += ", a key that changes nothing about {:,.0f}".format(round(same, -2))
        out.append(text + ".")
    idle = [r for r in rep.get("idle", []) if "error" not in r]
    if idle and max(r["cpu_ms"] for r in idle) == 0:
        out.append("While it waits for a key it uses no CPU at all.")
    good = [r for r in rep.get("exchange", []) if "error" not in r]
    base = median_range(rep.get("replace", []))
    if good and base:
        wb = median_range([r["exit_ns"] for r in good])
        out.append("Storing a loaded text at Esc takes about %s, %s times a plain durable "
                   "replace of a file of its size." % (about_ms(med(wb)),
                                                       ratio(med(wb), med(base))))
    out.append("Measured %s (%s, commit %s) by `%s`; bench/README.md has the goals, the whole "
               "table and how each figure is taken." % (
                   rep["machine"].get("date", ""), rep["machine"].get("build", "?"),
                   rep["machine"].get("commit", "?"), rep["command"]))
    return textwrap.fill(" ".join(out), width=100, break_on_hyphens=False)


MARKS = {"table": ("<!-- bench: the last table -->", "<!-- bench: end of the table -->"),
         "goals": ("<!-- bench: the goals -->", "<!-- bench: end of the goals -->"),
         "summary": ("<!-- bench: the summary -->", "<!-- bench: end of the summary -->")}


def paste(rep):
    """Puts the goals and the table into bench/README.md and the summary
    into README.md, between their marks."""
    for path, key, text in ((os.path.join(HERE, "README.md"), "goals", render_headline(rep)),
                            (os.path.join(HERE, "README.md"), "table", render(rep)),
                            (os.path.join(ROOT, "README.md"), "summary", render_summary(rep))):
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
