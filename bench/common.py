"""What every part of the bench shares: the constants and goals, the two
programs (how to start them, their keys, what their screens look like),
the runs' temporary directories, small statistics, and the document both
show."""

import os
import shutil
import statistics
import subprocess
import tempfile

from session import Session, ScreenTimeout


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ESC = b"\x1b"
STEPS = ["start", "PgDn", "Down", "Up", "End", "Home"]
LABELS = {"start": "first screen", "PgDn": "PgDn", "Down": "one Down", "Up": "one Up",
          "End": "End",
          "Home": "Home", "exit": "quit key to the end"}
BLOCK = 128  # the text stream's buffer

# The goals, as ratios.
START_GOAL = 0.6        # exec to the first screen, times less's
FIRST_IR_GOAL = 0.5     # instructions to the first screen, times less's
DOWN_IR_GOAL = 1.0      # instructions per Down, times less's
SAME_IR_GOAL = 20000    # instructions for a key that changes nothing
MEMORY_GOAL = 0.6       # peak resident memory, times less's
BYTES_GOAL = 1.05       # bytes of each step, times less's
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
    keys = {"PgDn": b"\x1b[6~", "Down": b"\x1bOB", "Up": b"\x1bOA", "End": b"\x1bOF",
            "Home": b"\x1bOH"}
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
                "Up": self.page(24, STATDFLT),  # and back: the line scrolled in again
                "End": self.page(last, STATPGUP), "Home": self.page(1, STATPGDN)}

    def before_step(self, name):
        """The keys, and the screens after them, that go uncounted before a step."""
        return []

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
    keys = {"PgDn": b" ", "Down": b"j", "Up": b"k", "End": b"G", "Home": b"g"}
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
                "Up": self.window(24),
                "End": self.window(last), "Home": self.window(0)}

    def before_step(self, name):
        """less shows one line more than lisero's page above the same last
        line, so its top line is one line up from lisero's: one more line
        down before the Up, uncounted, brings in the same line at the top."""
        return [(self.keys["Down"], self.window(25))] if name == "Up" else []

    def pages(self, n):
        pg = [self.window(23 * i) for i in range(n + 1)]
        dn = [self.window(23 * n + i) for i in range(1, n + 1)]
        return pg, dn


class Floor:
    """The floor: a static C program, built by the bench, that writes the
    bytes of lisero's first screen in one write(2) and waits.  Exec to its
    first screen is the least any program built with this C library can
    take; it is timed at the start only, in the same alternation."""

    name = "floor"
    start_only = True
    env = {}

    def __init__(self, program, screen):
        self.program = program
        self.screen = screen  # lisero's first screen, which the floor's bytes show

    @staticmethod
    def build(directory, data):
        """Builds the floor program in directory from the bytes; None and
        the reason when there is no C compiler or the build fails."""
        cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
        if not cc:
            return None, "no C compiler"
        literal = "".join("\\x%02x" % b for b in data)
        source = os.path.join(directory, "floor.c")
        with open(source, "w") as f:
            f.write("#include <unistd.h>\n"
                    "static const char screen[] = \"%s\";\n"
                    "int main(void) {\n"
                    "  if (write(1, screen, sizeof screen - 1) < 0) return 1;\n"
                    "  pause();\n"
                    "  return 0;\n"
                    "}\n" % literal)
        program = os.path.join(directory, "floor")
        r = subprocess.run([cc, "-O2", "-static", "-o", program, source], capture_output=True,
                           text=True)
        if r.returncode != 0:
            return None, "the floor program did not build: %s" % (
                (r.stderr.strip().splitlines() or ["?"])[-1])
        return program, None

    def prepare(self, workdir):
        pass

    def argv(self, workdir):
        return [self.program]

    def screens(self):
        return {"start": self.screen}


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
