#!/usr/bin/env python3
"""Turns a tmux pane captured with escapes (capture-pane -p -e -N) back into
a PC text screen: 80x25 cells of a code page 437 byte and an attribute byte,
the BIN layout that ansilove renders with the IBM PC font.

    pane_to_bin.py CAPTURE SCREEN.BIN

The capture holds the pane's text as UTF-8 and its colours as SGR sequences;
each cell gets the glyph's code page 437 byte and the PC attribute of its
colours (foreground in the low nibble, background in bits 4 to 6). Colours
that are not among the sixteen PC colours take the nearest of them.
"""
import re
import sys

COLUMNS, ROWS = 80, 25
DEFAULT_FG, DEFAULT_BG = 7, 0

# The sixteen colours in terminal (ANSI) order and in PC order: ANSI 1 is
# red, PC 1 is blue.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
PC_RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
          (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
          (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def nearest_pc(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(PC_RGB[i], rgb)))


def xterm_rgb(n):
    """The RGB value of xterm colour n, 16 to 255."""
    if n >= 232:
        v = 8 + (n - 232) * 10
        return (v, v, v)
    n -= 16
    steps = [0, 95, 135, 175, 215, 255]
    return (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])


def palette(n):
    """PC colour of terminal palette entry n."""
    if n < 8:
        return ANSI_TO_PC[n]
    if n < 16:
        return ANSI_TO_PC[n - 8] + 8
    return nearest_pc(xterm_rgb(n))


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # None: the terminal's default colour
        self.bg = None
        self.bold = False
        self.reverse = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = ANSI_TO_PC[c - 30]
            elif 90 <= c <= 97:
                self.fg = ANSI_TO_PC[c - 90] + 8
            elif 40 <= c <= 47:
                self.bg = ANSI_TO_PC[c - 40]
            elif 100 <= c <= 107:
                self.bg = ANSI_TO_PC[c - 100] + 8
            elif c == 39:
                self.fg = None
            elif c == 49:
                self.bg = None
            elif c in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    colour = palette(codes[i + 2])
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    colour = nearest_pc(tuple(codes[i + 2:i + 5]))
                    i += 4
                else:
                    colour = None
                if c == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            # Other attributes (underline, blink, italics) have no place in
            # the picture and are left out.
            i += 1

    def attribute(self):
        fg = DEFAULT_FG if self.fg is None else self.fg
        bg = DEFAULT_BG if self.bg is None else self.bg
        if self.bold and fg < 8:
            fg += 8
        if self.reverse:
            fg, bg = bg, fg
        # The picture has no blink: a bright background keeps its hue.
        return (bg & 7) << 4 | (fg & 15)


def glyph(ch):
    try:
        return ch.encode("cp437")[0]
    except UnicodeEncodeError:
        return ord("?")


def convert(text):
    cells = bytearray()
    for _ in range(COLUMNS * ROWS):
        cells += bytes((0x20, DEFAULT_BG << 4 | DEFAULT_FG))
    pen = Pen()
    token = re.compile(r"\x1b\[([0-9;]*)([A-Za-z])|\x1b[()][0-9A-Za-z]|\x1b.|(.)", re.S)
    for row, line in enumerate(text.split("\n")[:ROWS]):
        col = 0
        for m in token.finditer(line):
            if m.group(2) == "m":
                pen.apply(m.group(1))
            elif m.group(3) is not None and m.group(3) not in "\r\x0e\x0f":
                if col < COLUMNS:
                    at = (row * COLUMNS + col) * 2
                    cells[at] = glyph(m.group(3))
                    cells[at + 1] = pen.attribute()
                col += 1
    return bytes(cells)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pane_to_bin.py CAPTURE SCREEN.BIN")
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        screen = convert(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(screen)


if __name__ == "__main__":
    main()
