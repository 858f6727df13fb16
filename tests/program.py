"""What the program shows and stores, as the end-to-end tests expect it.

The texts of its status line and its messages, the screen a document makes,
the record as the program file holds it and what a write-back leaves in it,
and the code page 437 bytes of a document text file. The default document
comes from record/default_document.txt, the text the program is built with.
The tests import these from here so that every module checks the same
bytes.

Python standard library only.
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile

import sandbox

DOC = sandbox.document_lines()
MAXENT = len(DOC) - 1
PAGE = 23
# The block in the last cell of the status line, where the hidden cursor
# is parked.
BLOCK = "\u2588"

# -- the status line ----------------------------------------------------------

STATPGDN = " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit "
STATDFLT = " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit "
STATPGUP = " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit "
# The F1 prompt of a program file named lisero: filled to column 59.
PROMPT = " lisero.TXT: F6:Dump Text, F9:Load Text (79 X 276),".ljust(59) + "F1:Switch, Esc:Exit "


def not_found(name):
    """The message for a document text file name.TXT that is not there."""
    return ' \u00bb\u00bb\u2550\u2550\u00bb File Not Found: %s.TXT, Press "ENTER".' % name


def dumping(name):
    """The message while F6 writes name.TXT."""
    return " \u00bb\u00bb\u2550\u2550\u00bb Dumping Text To: %s.TXT" % name


def unable(name):
    """The message for a name.TXT that F6 cannot make."""
    return " \u00bb\u00bb\u2550\u2550\u00bb Error: Unable to open: %s.TXT" % name


def loading(name):
    """The message while F9 reads name.TXT."""
    return " \u00bb\u00bb\u2550\u2550\u00bb Loading Text From: %s.TXT" % name


NOT_FOUND = not_found("lisero")
UNABLE = unable("lisero")
TEXT_LOST = ' \u00bb\u00bb\u2550\u2550\u00bb Warning: Text may be lost!  Press "ENTER".'
UPDATING = "\u00bb\u00bb\u2550\u2550\u00bb Updating Configuration \u00ab\u2550\u2550\u00ab\u00ab"
WRITE_ERROR = "\u00bb\u00bb\u2550\u2550\u00bb Write Error: Re-load from distribution disk! \u00ab"
# The line in the shell after a record that cannot be found.
CORRUPTED = "File corrupted: Re-load from distribution disk!"
# The usage of a copy named guide, and the line that points to its --help
# behind a wrong command line.
USAGE = ("Usage: guide [--print | --help | --version | --license | --source]\n"
         "       guide --load FILE [--encoding utf-8|cp437|cp1252|latin1] [--translit]\n")
TRY = "Try 'guide --help'.\n"


def page(lines, sex, status, maxent=None):
    """The whole 80x25 screen of a document (title first) with line sex at
    the top of the page; lines past maxent (the document's last line unless
    given) are blank."""
    maxent = len(lines) - 1 if maxent is None else maxent
    rows = [lines[0]]
    rows += [lines[i] if i <= maxent and i < len(lines) else "" for i in range(sex, sex + PAGE)]
    rows.append(status + BLOCK)
    return [row.ljust(80) for row in rows]


def first_page(lines):
    """The first screen of a document of at least 23 body lines."""
    return page(lines, 1, STATPGDN)


def load(session, name, lines):
    """F1 F9 on the first page of a program named name, until the first page
    of the loaded document (lines) shows."""
    session.send("F1")
    session.wait_for("%s.TXT: F6:Dump Text" % name)
    session.send("F9")
    session.wait_for_screen(page(lines, 1, STATPGDN))


# -- the record in the program file ------------------------------------------

# Its tag (length byte 30, then the text in code page 437, where AEh is
# "\u00ab" and AFh is "\u00bb"), its length and the offsets of its fields:
# the 277 line slots of 80 bytes (a length byte and 79 characters), the
# colour tables, the stored offset of the record minus 1, and MAXENT.
TAG = bytes([30]) + "Lisero \u00ab\u00bb V1.20 \u00ab\u00bb 11 Nov 1988".encode("cp437")
RECLEN = 22225
LINES_AT = 31
SLOT = 80
TABLES_AT = 22191
OFFCNFG_AT = 22219
MAXENT_AT = 22223


def tag_copies(data):
    """The offsets of every copy of the tag in a program file's bytes."""
    found, at = [], data.find(TAG)
    while at >= 0:
        found.append(at)
        at = data.find(TAG, at + 1)
    return found


def record_at(data):
    """The offset of the record: the first copy of the tag."""
    at = data.find(TAG)
    if at < 0:
        raise AssertionError("no record in the program file")
    return at


class Record:
    """The record in a program file's bytes: the first copy of the tag."""

    def __init__(self, data):
        self.at = record_at(data)
        self.bytes = data[self.at:self.at + RECLEN]
        self.offcnfg = struct.unpack_from("<i", self.bytes, OFFCNFG_AT)[0]
        self.maxent = struct.unpack_from("<h", self.bytes, MAXENT_AT)[0]
        self.tables = self.bytes[TABLES_AT:OFFCNFG_AT]

    def slot(self, i):
        return self.bytes[LINES_AT + SLOT * i:LINES_AT + SLOT * (i + 1)]

    def value(self, i):
        """The bytes of line i, as its length byte counts them."""
        s = self.slot(i)
        return s[1:1 + s[0]]

    def line(self, i):
        return self.value(i).decode("cp437")

    def document(self):
        return [self.line(i) for i in range(self.maxent + 1)]


def stored(data):
    """The document a program file's bytes hold."""
    return Record(data).document()


def written_back(program, lines):
    """The bytes a write-back of a loaded document (24 to 277 lines of text)
    makes of the program file's bytes: each line's length byte and
    characters go into its slot, 00h fill the rest of it; every slot after
    the last line is empty, all its bytes 00h; MAXENT is the index of the
    last line. The stored offset is right already."""
    data = bytearray(program)
    at = record_at(data)
    for i in range(277):
        chars = cp437(lines[i])[:79] if i < len(lines) else b""
        slot = at + LINES_AT + SLOT * i
        data[slot:slot + SLOT] = bytes([len(chars)]) + chars + bytes(79 - len(chars))
    struct.pack_into("<h", data, at + MAXENT_AT, len(lines) - 1)
    return bytes(data)


def written_back_by_run(program_bytes, lines):
    """The program file that a write-back of lines leaves: what a run of
    the program itself writes (--load into a scratch copy)."""
    scratch = tempfile.mkdtemp(prefix="lisero-expected-")
    try:
        copy = os.path.join(scratch, "guide")
        sandbox.write(copy, program_bytes, 0o755)
        text = os.path.join(scratch, "doc.txt")
        sandbox.write(text, "".join(line + "\n" for line in lines).encode("utf-8"))
        subprocess.run([copy, "--load", text], check=True, capture_output=True, timeout=sandbox.scaled(30))
        return sandbox.read(copy)
    finally:
        shutil.rmtree(scratch)


# -- code page 437 ------------------------------------------------------------

# The glyphs of code page 437 for 01h to 1Fh and 7Fh; the rest is Python's
# cp437 codec.
C0_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b"
             "\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f"
             "\u2194\u25b2\u25bc")
DEL_GLYPH = "\u2302"


def glyph(byte):
    """What a cell of this byte shows in a UTF-8 terminal."""
    if byte in (0x00, 0x20):
        return " "
    if byte < 0x20:
        return C0_GLYPHS[byte - 1]
    if byte == 0x7F:
        return DEL_GLYPH
    return bytes([byte]).decode("cp437")


def cp437(text):
    """The code page 437 bytes of a text as the program stores it."""
    out = bytearray()
    for ch in text:
        if ch in C0_GLYPHS:
            out.append(C0_GLYPHS.index(ch) + 1)
        elif ch == DEL_GLYPH:
            out.append(0x7F)
        else:
            out += ch.encode("cp437")
    return bytes(out)


def document_file(lines):
    """A document text file: each line (text or bytes) ended by CR LF."""
    return b"".join((line if isinstance(line, bytes) else cp437(line)) + b"\r\n" for line in lines)


# The parts that a static program carries, each with the name of its own
# Debian source package and the archives that the compiler links for it:
# the Linux program's, and the Windows program's.
GCC_RUNTIME = ("The GCC runtime", r"gcc-\d+", ["libstdc++.a", "libgcc.a", "libgcc_eh.a"])
LINKED_PARTS = [
    ("The GNU C Library", r"glibc", ["libc.a"]),
    ("ncurses' terminal library", r"ncurses", ["libtinfo.a"]),
    GCC_RUNTIME,
]
WINDOWS_LINKED_PARTS = [
    ("The mingw-w64 runtime", r"mingw-w64", ["crt2u.o", "libmingw32.a", "libmingwex.a", "libmsvcrt.a"]),
    ("winpthreads", r"mingw-w64", ["libpthread.a"]),
    GCC_RUNTIME,
]


def _dpkg(*args):
    return subprocess.run(["dpkg-query", *args], capture_output=True, text=True, check=True).stdout


def built_with(compiler, parts=LINKED_PARTS):
    """What NOTICE says a build with this compiler (g++, aarch64-linux-gnu-g++)
    linked, and the Built-Using field of its package, from this machine's
    Debian packages: the package that holds each archive the compiler finds,
    its source, and the part's own source that a cross package names in its
    Built-Using."""
    lines, using = [], set()
    for title, upstream, names in parts:
        packages, sources = [], []
        for name in names:
            found = subprocess.run([compiler, "-print-file-name=" + name], capture_output=True, text=True,
                                   check=True).stdout.strip()
            package = _dpkg("-S", os.path.realpath(found)).split(": ")[0]
            binary, version, source, built = _dpkg(
                "-W", "-f=${binary:Package}\t${Version}\t${source:Package} (= ${source:Version})\t${Built-Using}",
                package).split("\t")
            entries = [source] + [e for e in built.split(", ") if re.match(upstream + r" \(", e)]
            packages += ["%s %s" % (binary, version)] if "%s %s" % (binary, version) not in packages else []
            sources += [e for e in entries if e not in sources]
        lines.append("- " + title)
        lines += ["    package " + p for p in packages]
        lines += ["    source  " + re.sub(r" \(= (.*)\)$", r" \1", s) for s in sources]
        using.update(sources)
    return "".join(line + "\n" for line in lines), ", ".join(sorted(using))


def notice_for(platform, text):
    """The source tree's NOTICE as the programs of a platform (Linux,
    Windows) carry it: the lines that begin with %% left out, and the text
    after "%% for OTHER" up to the next "%% for" line as well."""
    kept, keep = [], True
    for line in text.splitlines(keepends=True):
        mark = re.match(r"%% for (.*)\n", line)
        if mark:
            keep = mark.group(1) in ("all", platform)
        elif keep and not line.startswith("%%"):
            kept.append(line)
    return "".join(kept)


def notice_as_built(compiler, platform="Linux"):
    """NOTICE as a program built with the compiler carries it."""
    with open(os.path.join(sandbox.REPO, "NOTICE"), encoding="utf-8") as f:
        text = notice_for(platform, f.read())
    parts = WINDOWS_LINKED_PARTS if platform == "Windows" else LINKED_PARTS
    return text.replace("@BUILT_WITH@\n", built_with(compiler, parts)[0])
