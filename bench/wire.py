"""The bytes a step sends to the terminal: the glyph text it changed, and
its bytes by what they do."""

import os

from vt import Screen


def cells_of(screen):
    return [list(screen.cells[r]) for r in range(screen.rows)]


def glyph_text_bytes(before, after, scrolled=None):
    """The UTF-8 bytes of the glyphs that a step changed on the screen: every
    cell up to the last glyph of its row that does not show what it showed
    before (a blank that replaces a glyph counts as one byte; the first
    screen is drawn over a blank one).  A presenter that sends each glyph it
    changes must send at least these bytes; what it sends beyond them are
    escape sequences, moves and blanks.  With scrolled (first, last row,
    shift), those rows moved up (shift 1) or down (-1) by one line, which a
    scroll command does without sending a glyph, so each of them is compared
    with the row it came from, and the row scrolled in with a blank row."""
    blank = [" "] * len(after[0])
    total = 0
    for r, row in enumerate(after):
        if before is None:
            old = blank
        elif scrolled and scrolled[0] <= r <= scrolled[1]:
            first, last, shift = scrolled
            came = r + shift
            old = before[came] if first <= came <= last else blank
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
