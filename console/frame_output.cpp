/*
 * Turns a frame into one string of terminal output that clears the screen and draws everything
 * again. The layout is worked out anew from the frame's terminal size on each update, and it
 * decides between a short notice and the cell picture, whose rows may start below row 1.
 */
#include "console/frame_output.h"

#include <algorithm>

#include "console/sgr.h"

namespace console {

FrameOutput::FrameOutput(const TerminalCaps& caps, bool utf8, bool monochrome)
    : caps_(caps), looks_(caps.colours, utf8, monochrome) {}

void FrameOutput::forget() { known_ = false; }

std::string FrameOutput::update(const Frame& next) {
  std::string out;
  repaint(next, out);
  known_ = true;
  return out;
}

void FrameOutput::repaint(const Frame& next, std::string& out) {
  layout_ = FrameLayout::of(next.term_rows, next.term_cols);
  const auto cup = [this](int row, int col) {
    return caps_.cursor_address ? caps_.cursor_address(row, col) : std::string();
  };
  out += caps_.exit_attribute_mode;
  out += caps_.clear_screen;
  if (layout_.notice) {
    for (const NoticeLine& line : notice_lines(layout_.term_rows, layout_.term_cols)) {
      out += cup(line.row, line.col);
      out += line.text;
    }
    return;
  }
  // The attributes were reset above, so the pen starts plain; from here it must follow what was
  // sent, as sgr_change works from it.
  Look pen = kPlainLook;
  for (int row = layout_.first_row; row <= ROWS; ++row) {
    const int trow = layout_.terminal_row(row);
    out += cup(trow, layout_.col_offset);
    for (int col = 1; col <= COLS; ++col) {
      const bool last_cell = trow == layout_.term_rows - 1 && layout_.terminal_col(col) == layout_.term_cols - 1;
      // A terminal that wraps at once would scroll the picture when its bottom-right cell is
      // written, so that cell stays cleared.
      if (last_cell && caps_.auto_right_margin && !caps_.eat_newline_glitch) break;
      const ShownCell cell = looks_.cell(next.screen.ch(col, row), next.screen.attr(col, row));
      out += sgr_change(caps_, pen, cell.look);
      pen = cell.look;
      const CellLooks::Text text = CellLooks::encode(cell.glyph);
      out.append(text.bytes, text.len);
    }
  }
  // A cursor that cannot be hidden is put at the program's position, unless that row is cut off.
  if (caps_.cursor_invisible.empty()) {
    const int row = std::clamp(next.cursor_row, 1, ROWS);
    const int col = std::clamp(next.cursor_col, 1, COLS);
    if (row >= layout_.first_row) out += cup(layout_.terminal_row(row), layout_.terminal_col(col));
  }
}

}  // namespace console
