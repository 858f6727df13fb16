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
  start       exec to the chunk that completes the first screen (<= 0.5), and
              against the floor: a static C program, built by the bench,
              that writes lisero's first screen in one write (<= 1.2)
  bytes       to the terminal for the first screen, PgDn, one Down, End and
              Home (less: space, j, G, g), up to the point where the program
              has gone quiet (each <= 1; the first screen also <= 1.15 times
              the glyph text it shows)
  memory      peak resident set, VmHWM, after the keys (<= 0.6)
  Ir          instructions to the first screen (<= 0.5), per PgDn, per Down
              (<= 1) and per Down on the last page, which changes nothing
              (lisero under 20,000; callgrind, dumped at each settled screen)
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
import json
import os
import shutil
import sys
import time

from session import ScreenTimeout
from common import Bench, Floor, HERE, Less, Lisero, ROOT, dump_document, rel, source_document
from wire import scroll_command
from measure import (first_screen_bytes, idle_runs, instructions, loader_run, quit_runs,
                     timed_runs, write_counts)
from files import NO_ESC_WAIT, exchange_runs, exchange_syscalls
from report import machine, paste, render, render_headline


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
                    help="also put the goals and the table into bench/README.md and the "
                    "summary into README.md")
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
        timed = list(progs)
        try:
            floor_path, why = Floor.build(bench.root, first_screen_bytes(bench, lisero))
        except (ScreenTimeout, RuntimeError) as e:
            floor_path, why = None, "lisero's first screen: %s" % e
        if floor_path:
            timed.append(Floor(floor_path, lisero.screens()["start"]))
        else:
            notes.append("the floor program: %s" % why)

        print("measuring: %d timed runs of each, alternating ..." % args.runs, file=sys.stderr)
        report["timed"] = timed_runs(bench, timed, args.runs)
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


if __name__ == "__main__":
    main()
