"""A small model of an xterm screen, enough to tell what a program has shown.

The benchmark feeds it every byte that lisero or less writes to its
pseudo-terminal and asks it, after each chunk, whether the screen it
expects is complete.  It knows the controls of terminfo's xterm-256color
entry: cursor moves, erases, insert and delete of lines and characters,
scroll regions, repeat, autowrap, the alternate screen and the
line-drawing character set.  Colours and other renditions do not change
the text, so they are read and dropped.
"""

import codecs

# The DEC special graphics set, as a program selects it with ESC ( 0.
_DEC_GRAPHICS = {
    "`": "◆", "a": "▒", "f": "°", "g": "±", "j": "┘", "k": "┐", "l": "┌",
    "m": "└", "n": "┼", "o": "⎺", "p": "⎻", "q": "─", "r": "⎼", "s": "⎽",
    "t": "├", "u": "┤", "v": "┴", "w": "┬", "x": "│", "y": "≤", "z": "≥",
    "{": "π", "|": "≠", "}": "£", "~": "·",
}


class Screen:
    """The text of a rows x cols terminal, fed with the bytes sent to it."""

    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self._decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self._main = self._blank()
        self._alt = self._blank()
        self.cells = self._main
        self.y = self.x = 0
        self.top, self.bottom = 0, rows - 1
        self.wrap_pending = False
        self.autowrap = True  # DECAWM, ESC [ ? 7 h / l
        self.last_char = " "
        self.g0_graphics = False
        self.saved = (0, 0)
        self.unknown = {}  # controls this model does not act on, with counts
        self._pending = ""  # an escape sequence cut between two chunks

    def _blank(self):
        return [[" "] * self.cols for _ in range(self.rows)]

    # What the tests of a screen look at.
    def row(self, n):
        """Row n (0-based) as text, trailing blanks removed."""
        return "".join(self.cells[n]).rstrip()

    def text(self):
        return "\n".join(self.row(n) for n in range(self.rows))

    # Feeding.
    def feed(self, data: bytes):
        text = self._pending + self._decoder.decode(data)
        self._pending = ""
        i, n = 0, len(text)
        while i < n:
            ch = text[i]
            if ch == "\x1b":
                end = self._escape_end(text, i)
                if end is None:  # the rest arrives with the next chunk
                    self._pending = text[i:]
                    return
                self._escape(text[i:end])
                i = end
                continue
            if ch < " " or ch == "\x7f":
                self._control(ch)
            else:
                self._put(ch)
            i += 1

    @staticmethod
    def _escape_end(text, i):
        """Index just past the escape sequence that starts at text[i]."""
        n = len(text)
        if i + 1 >= n:
            return None
        kind = text[i + 1]
        if kind == "[":
            j = i + 2
            while j < n and not ("\x40" <= text[j] <= "\x7e"):
                j += 1
            return j + 1 if j < n else None
        if kind == "]":  # operating system command, up to BEL or ST
            j = i + 2
            while j < n:
                if text[j] == "\x07":
                    return j + 1
                if text[j] == "\x1b" and j + 1 < n and text[j + 1] == "\\":
                    return j + 2
                j += 1
            return None
        if kind in "()*+#%":
            return i + 3 if i + 2 < n else None
        return i + 2

    def _control(self, ch):
        if ch == "\r":
            self.x = 0
            self.wrap_pending = False
        elif ch in "\n\x0b\x0c":
            self._line_feed()
        elif ch == "\b":
            if self.wrap_pending:
                self.wrap_pending = False
            elif self.x > 0:
                self.x -= 1
        elif ch == "\t":
            self.x = min(self.cols - 1, (self.x // 8 + 1) * 8)
        elif ch == "\x0e" or ch == "\x0f" or ch == "\x07":
            pass
        else:
            self._note("C0 %02x" % ord(ch))

    def _note(self, what):
        self.unknown[what] = self.unknown.get(what, 0) + 1

    def _put(self, ch):
        if self.g0_graphics:
            ch = _DEC_GRAPHICS.get(ch, ch)
        if self.wrap_pending:
            self.x = 0
            self._line_feed()
            self.wrap_pending = False
        self.cells[self.y][self.x] = ch
        self.last_char = ch
        if self.x == self.cols - 1:
            # Without autowrap the next glyph overwrites the last column.
            self.wrap_pending = self.autowrap
        else:
            self.x += 1

    def _line_feed(self):
        self.wrap_pending = False
        if self.y == self.bottom:
            self._scroll_up(self.top, self.bottom, 1)
        elif self.y < self.rows - 1:
            self.y += 1

    def _reverse_index(self):
        self.wrap_pending = False
        if self.y == self.top:
            self._scroll_down(self.top, self.bottom, 1)
        elif self.y > 0:
            self.y -= 1

    def _scroll_up(self, top, bottom, n):
        for _ in range(min(n, bottom - top + 1)):
            del self.cells[top]
            self.cells.insert(bottom, [" "] * self.cols)

    def _scroll_down(self, top, bottom, n):
        for _ in range(min(n, bottom - top + 1)):
            del self.cells[bottom]
            self.cells.insert(top, [" "] * self.cols)

    def _move(self, y, x):
        self.y = max(0, min(self.rows - 1, y))
        self.x = max(0, min(self.cols - 1, x))
        self.wrap_pending = False

    def _escape(self, seq):
        kind = seq[1]
        if kind == "[":
            self._csi(seq[2:-1], seq[-1])
        elif kind == "]":
            pass
        elif kind == "(":
            self.g0_graphics = seq[2] == "0"
        elif kind in ")*+#%":
            pass
        elif kind == "7":
            self.saved = (self.y, self.x)
        elif kind == "8":
            self._move(*self.saved)
        elif kind == "M":
            self._reverse_index()
        elif kind == "D":
            self._line_feed()
        elif kind == "E":
            self.x = 0
            self._line_feed()
        elif kind in "=>":
            pass
        elif kind == "c":
            self.__init__(self.rows, self.cols)
        else:
            self._note("ESC " + kind)

    def _csi(self, body, final):
        private = body[:1] if body[:1] in "?>=<" else ""
        body = body[len(private):]
        try:
            params = [int(p) if p else 0 for p in body.split(";")] if body else []
        except ValueError:
            self._note("CSI %s%s" % (body, final))
            return

        def arg(i=0, default=1):
            v = params[i] if i < len(params) else 0
            return v if v else default

        if private:
            if final in "hl" and any(p in (47, 1047, 1049) for p in params):
                self._alternate(final == "h", 1049 in params)
            if final in "hl" and 7 in params:
                self.autowrap = final == "h"
                self.wrap_pending = False
            return
        if final == "m" or final == "t" or final == "n" or final == "c":
            return
        if final in "hl":
            return
        if final == "A":
            self._move(self.y - arg(), self.x)
        elif final == "B":
            self._move(self.y + arg(), self.x)
        elif final == "C":
            self._move(self.y, self.x + arg())
        elif final == "D":
            self._move(self.y, self.x - arg())
        elif final == "E":
            self._move(self.y + arg(), 0)
        elif final == "F":
            self._move(self.y - arg(), 0)
        elif final in "G`":
            self._move(self.y, arg() - 1)
        elif final in "Hf":
            self._move(arg(0) - 1, arg(1) - 1)
        elif final == "d":
            self._move(arg() - 1, self.x)
        elif final == "J":
            self._erase_display(arg(default=0))
        elif final == "K":
            self._erase_line(arg(default=0))
        elif final == "X":
            n = arg()
            row = self.cells[self.y]
            for c in range(self.x, min(self.cols, self.x + n)):
                row[c] = " "
            self.wrap_pending = False
        elif final == "b":
            for _ in range(arg()):
                self._put(self.last_char)
        elif final == "@":
            row = self.cells[self.y]
            n = min(arg(), self.cols - self.x)
            row[self.x:] = [" "] * n + row[self.x:self.cols - n]
            self.wrap_pending = False
        elif final == "P":
            row = self.cells[self.y]
            n = min(arg(), self.cols - self.x)
            row[self.x:] = row[self.x + n:] + [" "] * n
            self.wrap_pending = False
        elif final == "L":
            if self.top <= self.y <= self.bottom:
                self._scroll_down(self.y, self.bottom, arg())
                self._move(self.y, 0)
        elif final == "M":
            if self.top <= self.y <= self.bottom:
                self._scroll_up(self.y, self.bottom, arg())
                self._move(self.y, 0)
        elif final == "S":
            self._scroll_up(self.top, self.bottom, arg())
        elif final == "T":
            self._scroll_down(self.top, self.bottom, arg())
        elif final == "r":
            top = arg(0) - 1
            bottom = arg(1, self.rows) - 1
            if 0 <= top < bottom < self.rows:
                self.top, self.bottom = top, bottom
            else:
                self.top, self.bottom = 0, self.rows - 1
            self._move(0, 0)
        elif final == "s":
            self.saved = (self.y, self.x)
        elif final == "u":
            self._move(*self.saved)
        else:
            self._note("CSI %s%s" % (body, final))

    def _erase_display(self, how):
        if how == 0:
            self._erase_line(0)
            for r in range(self.y + 1, self.rows):
                self.cells[r] = [" "] * self.cols
        elif how == 1:
            self._erase_line(1)
            for r in range(0, self.y):
                self.cells[r] = [" "] * self.cols
        elif how in (2, 3):
            for r in range(self.rows):
                self.cells[r] = [" "] * self.cols
        self.wrap_pending = False

    def _erase_line(self, how):
        row = self.cells[self.y]
        start, end = {0: (self.x, self.cols), 1: (0, self.x + 1), 2: (0, self.cols)}.get(
            how, (0, 0))
        for c in range(start, end):
            row[c] = " "
        self.wrap_pending = False

    def _alternate(self, on, save_cursor):
        if on:
            if save_cursor:
                self.saved = (self.y, self.x)
            self._alt = self._blank()
            self.cells = self._alt
        else:
            self.cells = self._main
            if save_cursor:
                self._move(*self.saved)
