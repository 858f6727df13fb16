#include "frame/frame_output.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "frame/row_shift.h"

namespace console {

FrameOutput::FrameOutput(const TerminalCaps& caps, Glyphs glyphs, Display display)
    : caps_(caps), looks_(caps.colours, glyphs, display) {}

void FrameOutput::forget() { known_ = false; }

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
  const RowSet changed = fresh ? kAllRows : changed_rows(next);
  if (!fresh && changed == 0) {
    const bool cursor_moved =
        next.cursor_col != last_cursor_col_ || next.cursor_row != last_cursor_row_;
    if (!caps_.cursor_invisible.empty() || !cursor_moved) return {};
  }
  const RowShifts shifts = fresh || changed == 0
                               ? RowShifts{}
                               : find_row_shifts(last_, next.screen, layout_.first_row, changed);
  look_up(next, changed, shifts);

  // Rows that moved by one may go out as a scroll; the plain paint is kept
  // unless one is shorter. The scrolls are tried first, so that each try,
  // the plain one last, gives up as soon as it can no longer win.
  std::optional<FramePainter> best;
  for (const RowShift& shift : shifts) try_scroll(shift, next, changed, best);
  // The plain paint, over what the terminal shows, wins a tie. It is not
  // tried when the glyphs it would send alone are longer than the best.
  // A page that changes the bottom row too is painted in order, and with
  // the bottom row first, which leaves the pen and the cursor with the
  // page's rows for the scroll that may follow: the first wins a tie.
  // A new page ends by setting the page rows' scroll region where none is
  // set, ahead of the line scrolls that reading on by a line or back takes:
  // the first of them is then the shorter by the region and by the whole
  // address that must follow it, and the later ones find it kept as before.
  // The first screen does without, so as to start with the fewest bytes.
  const RowSet page_rows = kAllRows & ~row_bit(1) & ~row_bit(ROWS);
  const bool new_page = !fresh && !region_.set() && layout_.first_row <= kPageTop &&
                        2 * std::popcount(changed & page_rows) > std::popcount(page_rows);
  const bool both_orders =
      !fresh && (changed & row_bit(ROWS)) != 0 && (changed & ~row_bit(ROWS) & ~row_bit(1)) != 0;
  for (const bool last_row_first : {false, true}) {
    if (last_row_first && !both_orders) break;
    FramePainter plain(caps_, layout_, want_.grid, shown_.grid, strings_);
    if (fresh) {
      // The only painter of a fresh frame: no scroll is tried.
      plain.start_cleared(region_.set());
      plain.paint_into(shown_.grid);
    } else {
      plain.start(pen_, cursor_, region_);
    }
    const std::size_t stop_at = best ? best->bytes().size() + 1 : FramePainter::kNoLimit;
    if ((!best || plain.least_bytes(changed, stop_at) < stop_at) &&
        plain.paint(changed, stop_at, last_row_first)) {
      if (new_page) plain.set_region_ahead(kPageTop, kPageBottom);
      plain.place_cursor(next.cursor_col, next.cursor_row);
      const bool wins = !best || (last_row_first ? plain.bytes().size() < best->bytes().size()
                                                 : plain.bytes().size() <= best->bytes().size());
      if (wins) best = std::move(plain);
    }
  }
  last_ = next.screen;
  last_cursor_col_ = next.cursor_col;
  last_cursor_row_ = next.cursor_row;
  best->commit(shown_.grid);
  pen_ = best->pen();
  cursor_ = best->cursor();
  region_ = best->kept_region();
  return best->bytes();
}

RowSet FrameOutput::changed_rows(const Frame& next) const {
  RowSet changed = 0;
  for (int row = layout_.first_row; row <= ROWS; ++row) {
    if (!same_row(next.screen, row, last_, row)) changed |= row_bit(row);
  }
  return changed;
}

void FrameOutput::look_up(const Frame& next, RowSet changed, const RowShifts& shifts) {
  RowSet to_fill = changed;
  if (shifts.count == 1) {
    // The rows that moved show what they showed one row up or down (the
    // rows of the block show their rows before, as the shift was found; one
    // that did not change shows the same cells either way): the rows are
    // renumbered, and the one that moved out becomes the new row, looked up.
    const RowShift& shift = shifts.found[0];
    std::array<std::uint8_t, ShownGrid::kRows>& at = want_.grid.at;
    const auto top = static_cast<std::size_t>(shift.top - 1);
    const auto bottom = static_cast<std::size_t>(shift.bottom - 1);
    const int new_row = shift.shift > 0 ? shift.bottom : shift.top;
    if (shift.shift > 0) {
      const std::uint8_t out = at[top];
      for (std::size_t i = top; i < bottom; ++i) at[i] = at[i + 1];
      at[bottom] = out;
    } else {
      const std::uint8_t out = at[bottom];
      for (std::size_t i = bottom; i > top; --i) at[i] = at[i - 1];
      at[top] = out;
    }
    for (int row = shift.top; row <= shift.bottom; ++row) to_fill &= ~row_bit(row);
    to_fill |= row_bit(new_row);
  }
  for (int row = 1; row <= ROWS; ++row) {
    if ((to_fill & row_bit(row)) != 0) looks_.fill_row(want_.grid, next.screen.bytes.data(), row);
  }
}

// The scroll by either means and with the pen that leaves the new row
// nearest to what it must show, each try painting only the rows that its
// scroll leaves different from the frame; a try shorter than `best` takes
// its place.
void FrameOutput::try_scroll(const RowShift& shift, const Frame& next, RowSet changed,
                             std::optional<FramePainter>& best) {
  const int new_row = shift.shift > 0 ? shift.bottom : shift.top;
  RowSet rows = row_bit(new_row);
  for (int row = layout_.first_row; row <= ROWS; ++row) {
    const bool moved = row >= shift.top && row <= shift.bottom && row != new_row;
    const int from = moved ? row + shift.shift : row;
    // A row of the block shows what its row showed before, as the shift was
    // found; a row outside it is painted if it changed.
    if (!moved && row != new_row && (changed & row_bit(row)) != 0) rows |= row_bit(row);
    // The bottom right cell that could not be written is not what last_
    // says; moved off the corner, it must be painted.
    if (moved && shown_.grid[static_cast<std::size_t>(from - 1)][COLS - 1].glyph == kUnknownGlyph)
      rows |= row_bit(row);
  }
  // The new row's own look first: it is the likeliest to win, and the later
  // tries give up as soon as they are no shorter.
  const Look pens[] = {want_.grid[static_cast<std::size_t>(new_row - 1)][COLS - 1].look, pen_,
                       kPlainLook};
  for (std::size_t i = 0; i < std::size(pens); ++i) {
    if (i > 0 && (pens[i] == pens[0] || (i == 2 && pens[2] == pens[1]))) continue;
    // The line operations leave the cursor on a known row, a scroll region
    // nowhere known: after a region the first move is a whole address,
    // which the line operations never exceed. So the region is painted
    // only when its scroll alone is shorter.
    std::size_t lines_scroll = FramePainter::kNoLimit;
    for (const ScrollBy by : {ScrollBy::kLines, ScrollBy::kRegion}) {
      // With the region of this scroll kept, the line operations, which
      // must give it back first, cannot be shorter.
      if (by == ScrollBy::kLines && region_.set() && region_ == region_of(shift)) continue;
      FramePainter trial(caps_, layout_, want_.grid, shown_.grid, strings_);
      trial.start(pen_, cursor_, region_);
      if (!trial.scroll(shift, by, pens[i])) continue;
      if (by == ScrollBy::kLines) {
        lines_scroll = trial.bytes().size();
      } else if (trial.bytes().size() >= lines_scroll) {
        continue;
      }
      // Only a shorter one replaces the best so far.
      const std::size_t stop_at = best ? best->bytes().size() : FramePainter::kNoLimit;
      // A later pen pays at least the change to the look of the first glyph.
      if (best && trial.least_bytes(rows, stop_at) + (i > 0 ? trial.first_pen_change(rows) : 0) >=
                      stop_at) {
        continue;
      }
      if (!trial.paint(rows, stop_at)) continue;
      trial.place_cursor(next.cursor_col, next.cursor_row);
      if (!best || trial.bytes().size() < best->bytes().size()) best = std::move(trial);
    }
  }
}

// The region that a scroll of the shift's rows sets.
KeptRegion FrameOutput::region_of(const RowShift& shift) const {
  return {layout_.terminal_row(shift.top), layout_.terminal_row(shift.bottom)};
}

// The notice on a terminal too small for the screen, in the default colours.
std::string FrameOutput::notice() {
  std::string out;
  // A scroll region kept for the screen is given back to the whole terminal;
  // on a terminal that tells no rows, at the next repaint.
  if (region_.set() && caps_.change_scroll_region && layout_.term_rows > 1) {
    out += caps_.change_scroll_region(0, layout_.term_rows - 1);
    region_ = {};
  }
  out += caps_.exit_attribute_mode + caps_.clear_screen;
  const bool wraps_at_once = caps_.auto_right_margin && !caps_.eat_newline_glitch;
  for (NoticeLine& line : notice_lines(layout_.term_rows, layout_.term_cols)) {
    // A glyph in the bottom right cell of such a terminal would scroll it:
    // it goes there by the terminal's own way, or not at all.
    const bool to_corner = line.row == layout_.term_rows - 1 &&
                           line.col + static_cast<int>(line.text.size()) == layout_.term_cols;
    char corner = 0;
    if (wraps_at_once && to_corner) {
      corner = line.text.back();
      line.text.pop_back();
    }
    if (caps_.cursor_address) out += caps_.cursor_address(line.row, line.col);
    out += line.text;
    if (corner != 0 && caps_.cursor_address) {
      const int last = layout_.term_cols - 1;
      if (!caps_.exit_am_mode.empty() && !caps_.enter_am_mode.empty()) {
        out += caps_.cursor_address(line.row, last) + caps_.exit_am_mode + corner +
               caps_.enter_am_mode;
      } else if (last > 0 && fills_corner(caps_)) {
        // The glyph one cell to the left, then pushed on by an insert there
        // of what that cell shows.
        const char before = line.text.empty() ? ' ' : line.text.back();
        const std::string back = caps_.cursor_address(line.row, last - 1);
        out += back + corner + back;
        if (!caps_.insert_character.empty()) {
          out += caps_.insert_character + before;
        } else {
          out += caps_.enter_insert_mode + before + caps_.exit_insert_mode;
        }
      }
    }
  }
  pen_ = kPlainLook;
  cursor_ = {};
  return out;
}

}  // namespace console
