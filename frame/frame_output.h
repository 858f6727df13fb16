// The presenter's output: from the frame the terminal shows now to the next
// one, the bytes that bring it there. No I/O: the caller writes the bytes in
// one write(2).
//
// A frame is the program's 80x25 screen placed in a terminal of any size:
// centred in a larger one, rows 2 to 25 at 80x24, and a short notice instead
// on a smaller one. Only what changed is sent.
#pragma once

#include <optional>
#include <string>

#include "frame/cell_look.h"
#include "frame/frame_layout.h"
#include "frame/frame_painter.h"
#include "frame/row_shift.h"
#include "frame/terminal_caps.h"
#include "video/video_buffer.h"

namespace console {

struct Frame {
  VideoBuffer screen{};
  // The terminal's size, as the kernel tells it (any value, 0 included).
  int term_rows = 25;
  int term_cols = 80;
  // Where the console's cursor is, 1-based on the 80x25 screen. The
  // terminal's cursor is hidden; one that cannot be hidden is left here.
  int cursor_col = 80;
  int cursor_row = 25;
};

// A grid that the first update writes whole before anything reads it: it
// is left unfilled until then, so that making the output costs no pass over
// its cells.
struct UnfilledGrid {
  // NOLINTNEXTLINE: the cells are left as they are on purpose.
  UnfilledGrid() { grid.number_rows(); }
  union {
    ShownGrid grid;
  };
};

// The rows of the screen that scroll as a page, between the title row and
// the status row.
constexpr int kPageTop = 2;
constexpr int kPageBottom = ROWS - 1;

class FrameOutput {
 public:
  // The output works on `caps` as they are, without a copy of its own: they
  // must outlive it (the terminal's description does).
  FrameOutput(const TerminalCaps& caps, Glyphs glyphs, Display display);
  FrameOutput(TerminalCaps&&, Glyphs, Display) = delete;

  // The bytes that change the terminal from the last frame to `next`. The
  // first update, and the first after forget(), repaints everything.
  std::string update(const Frame& next);

  // What the terminal shows is unknown now (after a stop, a resize, or the
  // user's screen in between): the next update repaints everything.
  void forget();

 private:
  std::string notice();
  // The rows of `next` whose bytes differ from the last frame's.
  RowSet changed_rows(const Frame& next) const;
  // The changed rows of `next` into want_: those that a shift moved from
  // the old want_, the others looked up.
  void look_up(const Frame& next, RowSet changed, const RowShifts& shifts);
  void try_scroll(const RowShift& shift, const Frame& next, RowSet changed,
                  std::optional<FramePainter>& best);
  KeptRegion region_of(const RowShift& shift) const;

  const TerminalCaps& caps_;
  CellLooks looks_;
  MoveStrings strings_;
  // What the terminal shows is known: the screen (or the notice) in this
  // layout, with this pen and cursor. Else nothing is known of it.
  bool known_ = false;
  FrameLayout layout_{};
  // Unfilled until the first update, which paints every row of a cleared
  // terminal and so writes every row of shown_.
  UnfilledGrid shown_;
  Look pen_{};
  TerminalCursor cursor_{};
  // The scroll region that a scroll or a new page left set, kept while the
  // page scrolls; forget() leaves it, since a stop or a resize may not have
  // reset it: the next full repaint gives it back to the whole screen first.
  KeptRegion region_{};
  // The last frame's screen, as the video buffer held it, and its cursor.
  VideoBuffer last_{};
  int last_cursor_col_ = 0;
  int last_cursor_row_ = 0;
  // The next frame as the terminal would show it, kept from frame to frame:
  // only the rows whose bytes changed are looked up again. Unfilled until
  // the first update, which looks up every row.
  UnfilledGrid want_;
};

}  // namespace console
