// The presenter's output: from the frame the terminal shows now to the next
// one, the bytes that bring it there. No I/O: the caller writes the bytes in
// one write(2).
//
// A frame is the program's 80x25 screen placed in a terminal of any size:
// centred in a larger one, rows 2 to 25 at 80x24, and a short notice instead
// on a smaller one. Only what changed is sent.
#pragma once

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

class FrameOutput {
 public:
  // The output works on `caps` as they are, without a copy of its own: they
  // must outlive it (the terminal's description does). `program` is the
  // name the notice gives the program.
  FrameOutput(const TerminalCaps& caps, Glyphs glyphs, Display display,
              std::string program = "lisero");
  FrameOutput(TerminalCaps&&, Glyphs, Display, std::string = {}) = delete;

  // The bytes that change the terminal from the last frame to `next`. The
  // first update, and the first after forget(), repaints everything.
  std::string update(const Frame& next);

  // What the terminal shows is unknown now (after a stop, a resize, or the
  // user's screen in between): the next update repaints everything. A
  // scroll region that the frames kept is not forgotten, since a stop or a
  // resize may not have reset it: the repaint gives it back first.
  void forget() { known_ = false; }

 private:
  std::string notice();
  // The changed rows of `next` into want_: those that a shift moved from
  // the old want_, the others looked up.
  void look_up(const Frame& next, RowSet changed, const RowShifts& shifts);
  // The rows to paint after the frame's scroll, or after a clear; only the
  // changed ones where neither pays.
  RowSet scroll_or_clear(RowSet changed, const RowShifts& shifts);

  const TerminalCaps& caps_;
  CellLooks looks_;
  std::string program_;
  FramePainter painter_;
  // What the terminal shows is known: the screen (or the notice) in this
  // layout, as the painter holds it. Else nothing is known of it.
  bool known_ = false;
  FrameLayout layout_{};
  // The last frame's screen, as the video buffer held it, and its cursor.
  VideoBuffer last_{};
  int last_cursor_col_ = 0;
  int last_cursor_row_ = 0;
  // The next frame as the terminal must show it, kept from frame to frame:
  // only the rows whose bytes changed are looked up again, and the first
  // update looks up every row.
  ShownGrid want_;
};

}  // namespace console
