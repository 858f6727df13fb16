#include "frame/frame_output.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace console {

FrameOutput::FrameOutput(const TerminalCaps& caps, Glyphs glyphs, Display display,
                         std::string program)
    : caps_(caps),
      looks_(caps.colours, glyphs, display),
      program_(std::move(program)),
      painter_(caps) {}

std::string FrameOutput::update(const Frame& next) {
  const FrameLayout layout = FrameLayout::of(next.term_rows, next.term_cols);
  const bool fresh = !known_ || !(layout == layout_);
  layout_ = layout;
  known_ = true;
  if (layout_.notice) return fresh ? notice() : std::string();

  // Only the rows whose bytes changed since the last frame are looked up
  // again, and only they (or, after a scroll, the rows it leaves wrong) are
  // painted. A frame that changes nothing the terminal shows costs these
  // compares and nothing more.
  const RowSet changed = fresh ? kAllRows : differing_rows(next.screen, last_, layout_.first_row);
  const bool cursor_moved =
      next.cursor_col != last_cursor_col_ || next.cursor_row != last_cursor_row_;
  if (!fresh && changed == 0 && (!caps_.cursor_invisible.empty() || !cursor_moved)) return {};
  const RowShifts shifts = fresh || changed == 0
                               ? RowShifts{}
                               : find_row_shifts(last_, next.screen, layout_.first_row, changed);
  look_up(next, changed, shifts);
  last_ = next.screen;
  last_cursor_col_ = next.cursor_col;
  last_cursor_row_ = next.cursor_row;

  std::string out;
  // Room for a few rows, or a whole screen: a glyph a cell and its moves.
  const bool many = fresh || 2 * std::popcount(changed) > ROWS;
  out.reserve(many ? static_cast<std::size_t>(ROWS * COLS) + 512 : 512);
  painter_.begin(layout_, want_, out);
  RowSet paint = changed;
  if (fresh) {
    painter_.start_unknown();
  } else {
    paint = scroll_or_clear(changed, shifts);
  }
  // The bottom row (the status line) first where rows above it change too:
  // that leaves the pen and the cursor with the page, where the next key's
  // line scroll needs them.
  if (!fresh && (paint & row_bit(ROWS)) != 0 && (paint & ~row_bit(ROWS)) != 0) {
    painter_.paint_row(ROWS);
    paint &= ~row_bit(ROWS);
  }
  for (int row = layout_.first_row; row <= ROWS; ++row) {
    if ((paint & row_bit(row)) != 0) painter_.paint_row(row);
  }
  painter_.place_cursor(next.cursor_col, next.cursor_row);
  return out;
}

RowSet FrameOutput::scroll_or_clear(RowSet changed, const RowShifts& shifts) {
  const RowSet shown_rows = rows_from(layout_.first_row, ROWS);
  if (shifts.count == 1) {
    // Rows that moved by one go out as a scroll where three or more of them
    // changed in place: the rows the scroll leaves wrong are painted, the
    // row it brings in among them.
    const RowShift& shift = shifts.found[0];
    const RowSet block = rows_from(shift.top, shift.bottom);
    if (std::popcount(changed & block) >= 3 && painter_.scroll(shift)) {
      RowSet paint = (changed & ~block) | row_bit(shift.incoming());
      // A row moved off the bottom right cell that could not be written.
      for (int row = shift.top; row <= shift.bottom; ++row) {
        if (painter_.shown()[static_cast<std::size_t>(row - 1)][COLS - 1].glyph == kUnknownGlyph)
          paint |= row_bit(row);
      }
      return paint;
    }
  }
  // A frame that keeps no row: a new page, after a clear. Where rows stay
  // (the bars over a new page of text), painting over the rows that change
  // sends fewer bytes than a clear and the kept rows again.
  if (changed == shown_rows && !caps_.clear_screen.empty()) {
    painter_.clear();
    return shown_rows;
  }
  return changed;
}

void FrameOutput::look_up(const Frame& next, RowSet changed, const RowShifts& shifts) {
  RowSet to_fill = changed;
  if (shifts.count == 1) {
    // The rows that moved show what they showed one row up or down (one
    // that did not change shows the same cells either way): the rows are
    // renumbered, and the one that moved out becomes the new row, looked up.
    const RowShift& shift = shifts.found[0];
    want_.shift_rows(shift.top, shift.bottom, shift.shift);
    to_fill &= ~rows_from(shift.top, shift.bottom);
    to_fill |= row_bit(shift.incoming());
  }
  for (int row = 1; row <= ROWS; ++row) {
    if ((to_fill & row_bit(row)) != 0) looks_.fill_row(want_, next.screen.bytes.data(), row);
  }
}

// The notice on a terminal too small for the screen. A scroll region kept
// for the screen is given back to the whole terminal first; on a terminal
// that tells no rows, at the next repaint.
std::string FrameOutput::notice() {
  std::string out;
  if (painter_.region().set() && layout_.term_rows > 1) {
    out += caps_.change_scroll_region(0, layout_.term_rows - 1);
    painter_.forget_region();
  }
  return out + notice_bytes(caps_, layout_, program_);
}

}  // namespace console
